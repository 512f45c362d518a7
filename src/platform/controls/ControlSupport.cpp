// Helpers the controls share: notifications, parent colours, fonts and solid fills.
#include "ControlSupport.h"

#include <ce/screen.h>

#include <algorithm>

namespace ce::controls {

// Repaints without erasing, and only while WM_SETREDRAW has left drawing on. ControlProc calls it
// when the focus comes or goes and when drawing is turned back on.
void Refresh(HWND hwnd, const RowsState& st) {
  if (st.redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

// The buffer is written without a size, so the caller must provide room for size()+1 characters.
// With a null buffer only the length is returned, so the caller can ask for the length first and
// then the text.
LRESULT CopyItemText(const std::wstring* text, LPARAM buffer, LRESULT error) {
  if (!text) return error;
  if (buffer) {
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    std::copy(text->begin(), text->end(), out);
    out[text->size()] = 0;
  }
  return static_cast<LRESULT>(text->size());
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

RECT ClientRectOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

// The string is sized for the reported length plus the terminator, then cut to the count
// GetWindowTextW actually copied, so a read that copies nothing yields an empty string.
std::wstring TextOf(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

void NotifyCommand(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// The header is filled in even when there is no parent, so the caller can still read it. In that
// case the result is 0.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header) {
  HWND parent = GetParent(control);
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// A parent that leaves the message to its default handling answers 0, which comes back as a null
// brush, so the caller falls back to its own solid fill.
HBRUSH ParentColor(HWND control, UINT message, HDC hdc) {
  HWND parent = GetParent(control);
  if (!parent) return nullptr;
  return reinterpret_cast<HBRUSH>(
      SendMessageW(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
}

// With a metric scale of 2, for example, Scaled(4) is 8 pixels.
int Scaled(int pixels) { return pixels * ce::screen::GetMetricScale(); }

HGDIOBJ SelectControlFont(HDC hdc, HFONT font) {
  return SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

// A memory DC measures the font without needing any window. The value 13 is used when the metrics
// fail or report a height that isn't positive.
int FontHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(dc, font);
  TEXTMETRICW tm{};
  int height = GetTextMetricsW(dc, &tm) ? tm.tmHeight : 13;
  SelectObject(dc, old);
  DeleteDC(dc);
  return height > 0 ? height : 13;
}

// Each call makes and deletes its own brush, so the caller keeps no GDI object.
void FillSolid(HDC hdc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}

void FrameSolid(HDC hdc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(hdc, &rect, brush);
  DeleteObject(brush);
}

COLORREF SysColor(int index) { return GetSysColor(index); }

}  // namespace ce::controls
