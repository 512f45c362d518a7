// The STATIC class: text labels (left, centred, right) and bitmaps.
#include "ControlSupport.h"

#include <cwctype>

namespace ce::controls {
namespace {

// Extends the shared control state (PaintText uses its font) with the bitmap that SS_BITMAP
// statics draw.
struct StaticState : ControlState {
  HBITMAP bitmap = nullptr;
  bool ownsBitmap = false;  // loaded from the window text; deleted with the control
};

// A resource ordinal in a window text: "#184", or 0xFFFF followed by the ordinal.
UINT OrdinalOf(LPCWSTR name) {
  if (!name || !name[0]) return 0;
  // In the 0xFFFF form the next character is taken as the ordinal itself, with no digits to parse.
  if (name[0] == 0xFFFF) return name[1];
  if (name[0] != L'#') return 0;
  UINT id = 0;
  for (LPCWSTR p = name + 1; *p; ++p) {
    if (!std::iswdigit(*p) || id > 0xFFFF) return 0;
    id = id * 10 + static_cast<UINT>(*p - L'0');
  }
  return id <= 0xFFFF ? id : 0;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

void LoadFromText(HWND hwnd, StaticState* st, const CREATESTRUCTW* cs) {
  UINT id = OrdinalOf(cs->lpszName);
  // An ordinal loads through MAKEINTRESOURCEW. Otherwise a non-empty text is used as the resource
  // name, and an empty or null text loads nothing.
  HBITMAP bitmap = id ? LoadBitmapW(cs->hInstance, MAKEINTRESOURCEW(id))
                      : (cs->lpszName && cs->lpszName[0] ? LoadBitmapW(cs->hInstance, cs->lpszName) : nullptr);
  if (!bitmap) return;
  st->bitmap = bitmap;
  st->ownsBitmap = true;
  // Without SS_CENTERIMAGE the control resizes to the bitmap. With it the control keeps its size
  // and PaintBitmap centres the image instead.
  if (!(cs->style & SS_CENTERIMAGE)) {
    SIZE size = BitmapSize(bitmap);
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Only a bitmap this control loaded from its text is deleted; one set with STM_SETIMAGE stays with
// the caller. Both fields are reset so a second call does nothing.
void ReleaseBitmap(StaticState* st) {
  if (st->ownsBitmap && st->bitmap) DeleteObject(st->bitmap);
  st->bitmap = nullptr;
  st->ownsBitmap = false;
}

void PaintBitmap(HWND hwnd, const StaticState& st, HDC hdc, DWORD style, const RECT& rc) {
  if (!st.bitmap) return;
  SIZE size = BitmapSize(st.bitmap);
  int x = 0, y = 0;
  if (style & SS_CENTERIMAGE) {
    // Centring can give negative offsets when the bitmap is larger than the client area; a
    // 120-pixel bitmap in a 100-pixel control gets x = -10 and loses 10 pixels on each side.
    x = (rc.right - size.cx) / 2;
    y = (rc.bottom - size.cy) / 2;
  }
  HDC mem = CreateCompatibleDC(hdc);
  // The previous object is reselected before DeleteDC so the bitmap does not stay selected into a
  // device context that is being deleted.
  HGDIOBJ old = SelectObject(mem, st.bitmap);
  BitBlt(hdc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void PaintText(HWND hwnd, const StaticState& st, HDC hdc, DWORD style, const RECT& rc) {
  std::wstring text = TextOf(hwnd);
  if (text.empty()) return;
  UINT type = style & SS_TYPEMASK;
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  // SS_CENTERIMAGE forces a single vertically centred line, SS_LEFTNOWORDWRAP gives a single line
  // at the top, and every other text type word-wraps.
  if (type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE))
    format |= DT_SINGLELINE | ((style & SS_CENTERIMAGE) ? DT_VCENTER : 0);
  else
    format |= DT_WORDBREAK;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  SetBkMode(hdc, TRANSPARENT);
  // Greying a disabled label overrides the window-text colour that Paint set, and any colour the
  // parent chose in WM_CTLCOLORSTATIC.
  if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, SysColor(COLOR_GRAYTEXT));
  RECT area = rc;
  DrawTextW(hdc, text.c_str(), -1, &area, format);
  SelectObject(hdc, oldFont);
}

void Paint(HWND hwnd, const StaticState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  // These defaults are set before WM_CTLCOLORSTATIC so the parent can override them on the same
  // hdc. A null brush from the parent falls back to the button-face fill.
  SetTextColor(hdc, SysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, SysColor(COLOR_BTNFACE));
  HBRUSH brush = ParentColor(hwnd, WM_CTLCOLORSTATIC, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(COLOR_BTNFACE));
  if ((style & SS_TYPEMASK) == SS_BITMAP)
    PaintBitmap(hwnd, st, hdc, style, rc);
  else
    PaintText(hwnd, st, hdc, style, rc);
}

// A static without SS_NOTIFY lets taps through to its parent, as if it were not there.
LRESULT PassToParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  // The tap point is mapped from this control's client coordinates into the parent's, so the
  // parent sees the tap where it actually landed.
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  MapWindowPoints(hwnd, parent, &p, 1);
  return SendMessageW(parent, message, wParam, MAKELPARAM(p.x, p.y));
}

LRESULT Handle(HWND hwnd, StaticState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // Only SS_BITMAP statics treat the creation text as a bitmap resource name; text statics
      // just display it.
      if (cs && (cs->style & SS_TYPEMASK) == SS_BITMAP) LoadFromText(hwnd, &st, cs);
      return 0;
    }
    case WM_NCDESTROY:
      ReleaseBitmap(&st);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETTEXT: {
      // The default procedure stores the new text first, so the repaint draws the updated string.
      LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP) return 0;
      HBITMAP old = st.bitmap;
      st.bitmap = reinterpret_cast<HBITMAP>(lParam);
      st.ownsBitmap = false;  // the old one, if it was ours, now belongs to the caller
      InvalidateRect(hwnd, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(st.bitmap) : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      // Without SS_NOTIFY, all four mouse messages are forwarded to the parent. With SS_NOTIFY
      // they are consumed here, and only a button press sends STN_CLICKED.
      if (!(StyleOf(hwnd) & SS_NOTIFY)) return PassToParent(hwnd, message, wParam, lParam);
      if (message == WM_LBUTTONDOWN) NotifyCommand(hwnd, STN_CLICKED);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<StaticState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
