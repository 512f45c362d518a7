// The icons a message box shows for MB_ICON*: drawn from simple shapes at any size, so that they
// grow with the box on a larger screen.
#include "MessageBoxIcon.h"

#include <ce/gdi.h>

#include <algorithm>

namespace ce::dialog {
namespace {

constexpr COLORREF kBlue = RGB(0, 84, 190);
constexpr COLORREF kRed = RGB(200, 24, 24);
constexpr COLORREF kYellow = RGB(250, 200, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

void FillSpan(HDC dc, int left, int right, int y, HBRUSH brush) {
  RECT span{left, y, right, y + 1};
  FillRect(dc, &span, brush);
}

// A disc filling the square, one span a row.
void Disc(HDC dc, const RECT& square, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  const int size = square.right - square.left;
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y) {
    const double dy = y + 0.5 - r;
    int x = 0;
    while (x < size && (x + 0.5 - r) * (x + 0.5 - r) + dy * dy > r * r) ++x;
    if (x < size - x) FillSpan(dc, square.left + x, square.right - x, square.top + y, brush);
  }
  DeleteObject(brush);
}

// A triangle standing on the square's bottom edge with its point at the top middle.
void Triangle(HDC dc, const RECT& square, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  const int size = square.right - square.left, middle = square.left + size / 2;
  for (int y = 0; y < size; ++y) {
    const int reach = (y + 2) / 2;  // half as wide as it is high
    FillSpan(dc, middle - reach, middle + reach, square.top + y, brush);
  }
  DeleteObject(brush);
}

// A white cross over the disc: two strokes an eighth of the size thick.
void Cross(HDC dc, const RECT& square) {
  const int size = square.right - square.left;
  const int inset = size * 3 / 10, thick = std::max(1, size / 8);
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int d = -thick / 2; d < thick - thick / 2; ++d) {
    for (int e : {0, 1}) {
      const int a = square.left + inset + d + e, b = square.right - inset + d + e;
      MoveToEx(dc, a, square.top + inset, nullptr);
      LineTo(dc, b, square.bottom - inset);
      MoveToEx(dc, b - 1, square.top + inset, nullptr);
      LineTo(dc, a - 1, square.bottom - inset);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// One bold character in the middle of the square.
void Mark(HDC dc, RECT square, const wchar_t* mark, COLORREF color, int lift) {
  LOGFONTW lf{};
  lf.lfHeight = -((square.bottom - square.top) * 3 / 4);
  lf.lfWeight = FW_BOLD;
  lf.lfQuality = ANTIALIASED_QUALITY;
  const wchar_t face[] = L"Tahoma";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  square.top += lift;
  square.bottom += lift;
  DrawTextW(dc, mark, -1, &square, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

bool HasBoxIcon(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
    case MB_ICONQUESTION:
    case MB_ICONEXCLAMATION:
    case MB_ICONASTERISK:
      return true;
  }
  return false;
}

void DrawBoxIcon(HDC dc, UINT type, const RECT& square) {
  const int size = square.right - square.left;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      Disc(dc, square, kRed);
      Cross(dc, square);
      break;
    case MB_ICONQUESTION:
      Disc(dc, square, kBlue);
      Mark(dc, square, L"?", kWhite, 0);
      break;
    case MB_ICONEXCLAMATION:
      Triangle(dc, square, kYellow);
      Mark(dc, square, L"!", kBlack, size / 10);
      break;
    case MB_ICONASTERISK:
      Disc(dc, square, kBlue);
      Mark(dc, square, L"i", kWhite, 0);
      break;
  }
}

}  // namespace ce::dialog
