// The BUTTON class: push buttons (normal, default, owner-drawn), check boxes, radio buttons and
// group boxes.
#include "ControlSupport.h"

#include <algorithm>

namespace ce::controls {
namespace {

// The state of one button window, read by Paint and changed by Handle.
struct ButtonState : ControlState {
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; SetCheck keeps it within 0 to 2.
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // the highlight of a press (BM_SETSTATE)
  bool focused = false;
  bool tracking = false;  // a press of the pointer is held; the button has the capture
  bool spaceDown = false;  // the space key is held
};

UINT TypeOf(DWORD style) { return style & BS_TYPEMASK; }

bool IsCheckType(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The dialog manager learns here whether a push button is the default. A group box answers
// DLGC_STATIC, like a label.
UINT DialogCode(UINT type) {
  switch (type) {
    case BS_PUSHBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

// ---- Drawing -------------------------------------------------------------------------------

void SendDrawItem(HWND hwnd, const ButtonState& st, UINT action, HDC hdc) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  // itemID is always 0, and itemState is built from the pushed, focused and enabled state.
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemID = 0;
  dis.itemAction = action;
  dis.itemState = (st.pushed ? ODS_SELECTED : 0) | (st.focused ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = hdc;
  dis.rcItem = ClientRectOf(hwnd);
  HWND parent = GetParent(hwnd);
  // Without a parent, an owner-drawn button draws nothing.
  if (parent) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Background brush: the parent's answer to WM_CTLCOLOR*, else the face colour. The DC's text
// colour is the button text colour unless the parent set another.
void PaintBackground(HWND hwnd, HDC hdc, UINT ctlColor, const RECT& rc) {
  // The colours are set before asking the parent, so any colours the parent sets on hdc win.
  SetTextColor(hdc, SysColor(COLOR_BTNTEXT));
  SetBkColor(hdc, SysColor(COLOR_BTNFACE));
  HBRUSH brush = ParentColor(hwnd, ctlColor, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(COLOR_BTNFACE));
}

void DrawLabel(HWND hwnd, HDC hdc, RECT area, UINT format, bool enabled) {
  std::wstring text = TextOf(hwnd);
  if (text.empty()) return;
  SetBkMode(hdc, TRANSPARENT);
  if (!enabled) SetTextColor(hdc, SysColor(COLOR_GRAYTEXT));
  DrawTextW(hdc, text.c_str(), -1, &area, format);
}

void PaintPush(HWND hwnd, const ButtonState& st, HDC hdc, DWORD style) {
  RECT rc = ClientRectOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  PaintBackground(hwnd, hdc, WM_CTLCOLORBTN, rc);
  // The highlight replaces whatever background the parent chose, and the label switches to the
  // highlight text colour.
  if (st.pushed) {
    FillSolid(hdc, rc, SysColor(COLOR_HIGHLIGHT));
    SetTextColor(hdc, SysColor(COLOR_HIGHLIGHTTEXT));
  }
  COLORREF frame = SysColor(COLOR_WINDOWFRAME);
  FrameSolid(hdc, rc, frame);
  RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  if (TypeOf(style) == BS_DEFPUSHBUTTON) {
    FrameSolid(hdc, inner, frame);  // the default button's frame is two pixels wide
    inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
  }
  // BS_MULTILINE word-wraps from the top; otherwise one line is centred both ways.
  UINT format = DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  DrawLabel(hwnd, hdc, inner, format, enabled);
  SelectObject(hdc, oldFont);
  if (st.focused) {
    RECT focus{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
    DrawFocusRect(hdc, &focus);
  }
}

bool FitsOneLine(HDC hdc, const std::wstring& text, const RECT& room) {
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx <= room.right - room.left;
}

// A filled disc of the given radius around the centre pixel, one span a row.
void FillDisc(HDC hdc, int cx, int cy, int radius, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  for (int dy = -radius; dy <= radius; ++dy) {
    int dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius) ++dx;
    RECT span{cx - dx, cy + dy, cx + dx + 1, cy + dy + 1};
    FillRect(hdc, &span, brush);
  }
  DeleteObject(brush);
}

void PaintCheck(HWND hwnd, const ButtonState& st, HDC hdc, DWORD style) {
  RECT rc = ClientRectOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  PaintBackground(hwnd, hdc, WM_CTLCOLORSTATIC, rc);
  const int box = Scaled(13), stroke = Scaled(1), gap = Scaled(4);
  bool leftText = (style & BS_LEFTTEXT) != 0;
  // The box is centred vertically; with BS_LEFTTEXT it sits at the right edge.
  int top = (rc.top + rc.bottom - box) / 2;
  int left = leftText ? rc.right - box : rc.left;
  RECT boxRect{left, top, left + box, top + box};
  COLORREF inside = st.pushed ? SysColor(COLOR_BTNFACE) : SysColor(COLOR_WINDOW);
  COLORREF ink = enabled ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_GRAYTEXT);
  if (IsRadioType(TypeOf(style))) {  // a ring, with a dot when checked
    // Example: a box of 13 gives radius 6. The ring is an ink disc covered by an inner disc
    // smaller by one stroke.
    const int radius = (box - 1) / 2;
    int cx = left + radius, cy = top + radius;
    FillDisc(hdc, cx, cy, radius, ink);
    FillDisc(hdc, cx, cy, radius - stroke, inside);
    if (st.check != BST_UNCHECKED) FillDisc(hdc, cx, cy, Scaled(2), ink);
  } else {
    // An ink square under an inner square leaves a frame one stroke wide.
    FillSolid(hdc, boxRect, ink);
    RECT inner{left + stroke, top + stroke, left + box - stroke, top + box - stroke};
    FillSolid(hdc, inner, inside);
    if (st.check == BST_INDETERMINATE) {
      // The indeterminate state is a grey square inset by Scaled(3).
      RECT mid{left + Scaled(3), top + Scaled(3), left + box - Scaled(3), top + box - Scaled(3)};
      FillSolid(hdc, mid, SysColor(COLOR_GRAYTEXT));
    } else if (st.check != BST_UNCHECKED) {
      HPEN pen = CreatePen(PS_SOLID, 1, ink);
      HGDIOBJ oldPen = SelectObject(hdc, pen);
      // The same three-point line is drawn 2*stroke times, each one pixel lower.
      for (int d = 0; d < 2 * stroke; ++d) {  // a tick two pixels thick on a 240-pixel screen
        MoveToEx(hdc, left + Scaled(3), top + Scaled(6) + d, nullptr);
        LineTo(hdc, left + Scaled(5), top + Scaled(8) + d);
        LineTo(hdc, left + Scaled(10), top + Scaled(3) + d);
      }
      SelectObject(hdc, oldPen);
      DeleteObject(pen);
    }
  }
  RECT textRect = leftText ? RECT{rc.left, rc.top, left - gap, rc.bottom} : RECT{left + box + gap, rc.top, rc.right, rc.bottom};
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  UINT format = DT_SINGLELINE | DT_VCENTER;
  // DT_CALCRECT measures the wrapped lines, and the top moves down by half the spare height.
  // Example: 40 pixels of room and 26 of text move the top down 7.
  if ((style & BS_MULTILINE) || !FitsOneLine(hdc, TextOf(hwnd), textRect)) {
    // A label longer than its room wraps, its lines centred in the control's height.
    format = DT_WORDBREAK;
    RECT lines = textRect;
    DrawTextW(hdc, TextOf(hwnd).c_str(), -1, &lines, DT_WORDBREAK | DT_CALCRECT);
    textRect.top += std::max<LONG>(0, (textRect.bottom - textRect.top) - (lines.bottom - lines.top)) / 2;
  }
  DrawLabel(hwnd, hdc, textRect, format, enabled);
  SelectObject(hdc, oldFont);
  if (st.focused) {
    // The focus rectangle runs the full height around the text area and starts one pixel left of
    // it.
    RECT focus{textRect.left - 1, rc.top, textRect.right, rc.bottom};
    DrawFocusRect(hdc, &focus);
  }
}

void PaintGroup(HWND hwnd, const ButtonState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  // The frame starts half a font height down, so its top line runs through the caption's middle.
  int half = FontHeight(st.font) / 2;
  SetTextColor(hdc, SysColor(COLOR_BTNTEXT));
  SetBkColor(hdc, SysColor(COLOR_BTNFACE));
  HBRUSH brush = ParentColor(hwnd, WM_CTLCOLORSTATIC, hdc);
  RECT frame{rc.left, rc.top + half, rc.right, rc.bottom};
  FrameSolid(hdc, frame, SysColor(COLOR_BTNSHADOW));
  std::wstring text = TextOf(hwnd);
  if (!text.empty()) {
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    // The caption's background covers the frame line behind the text, from 6 to 10 pixels past the
    // left edge plus the text width.
    RECT label{rc.left + 6, rc.top, rc.left + 10 + size.cx, rc.top + 2 * half + 1};
    if (brush)
      FillRect(hdc, &label, brush);
    else
      FillSolid(hdc, label, SysColor(COLOR_BTNFACE));
    RECT textRect{label.left + 2, label.top, label.right, label.bottom};
    DrawLabel(hwnd, hdc, textRect, DT_SINGLELINE, IsWindowEnabled(hwnd));
  }
  SelectObject(hdc, oldFont);
}

void Paint(HWND hwnd, const ButtonState& st, HDC hdc) {
  DWORD style = StyleOf(hwnd);
  UINT type = TypeOf(style);
  if (type == BS_OWNERDRAW)
    SendDrawItem(hwnd, st, ODA_DRAWENTIRE, hdc);
  else if (type == BS_GROUPBOX)
    PaintGroup(hwnd, st, hdc);
  else if (IsCheckType(type) || IsRadioType(type))
    PaintCheck(hwnd, st, hdc, style);
  else
    PaintPush(hwnd, st, hdc, style);
}

// A state change shows at once: an owner-drawn button is asked to draw what changed, the
// others are repainted.
void Redraw(HWND hwnd, const ButtonState& st, UINT ownerDrawAction) {
  // Other buttons are only invalidated and painted later. An owner-drawn button draws the change
  // at once with the given action, but only while visible.
  if (TypeOf(StyleOf(hwnd)) != BS_OWNERDRAW) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  if (!IsWindowVisible(hwnd)) return;
  HDC hdc = GetDC(hwnd);
  if (!hdc) return;
  SendDrawItem(hwnd, st, ownerDrawAction, hdc);
  ReleaseDC(hwnd, hdc);
}

void SetPushed(HWND hwnd, ButtonState& st, bool pushed) {
  // An unchanged state returns early, so nothing is redrawn.
  if (st.pushed == pushed) return;
  st.pushed = pushed;
  Redraw(hwnd, st, ODA_SELECT);
}

// ---- Behaviour -----------------------------------------------------------------------------

void SetCheck(HWND hwnd, ButtonState& st, WPARAM value) {
  DWORD style = StyleOf(hwnd);
  UINT type = TypeOf(style);
  if (!IsCheckType(type) && !IsRadioType(type)) return;
  // Three-state buttons clamp the value to 2; the others treat any nonzero value as checked.
  // Example: a value of 5 gives BST_INDETERMINATE on BS_3STATE and BST_CHECKED on a check box.
  UINT check = (type == BS_3STATE || type == BS_AUTO3STATE) ? (value > 2 ? 2u : static_cast<UINT>(value))
                                                              : (value ? BST_CHECKED : BST_UNCHECKED);
  if (IsRadioType(type)) {
    // The checked radio button of a group is the one Tab enters the group on.
    DWORD newStyle = check ? (style | WS_TABSTOP) : (style & ~static_cast<DWORD>(WS_TABSTOP));
    // The tab stop is adjusted even when the check is unchanged.
    if (newStyle != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(newStyle));
  }
  if (check == st.check) return;
  st.check = check;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The group of a control: from the nearest sibling at or before it with WS_GROUP up to the next
// sibling with WS_GROUP.
void UncheckGroupRadios(HWND hwnd) {
  HWND first = hwnd;
  // With no WS_GROUP sibling before it, the group starts at the first sibling.
  while (!(StyleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w != first && (StyleOf(w) & WS_GROUP)) break;
    if (w == hwnd) continue;
    // Only siblings that answer DLGC_RADIOBUTTON are unchecked; the clicked button itself is
    // skipped.
    if (SendMessageW(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// A completed press: the auto buttons change their check, then the parent hears BN_CLICKED.
void Click(HWND hwnd, ButtonState& st) {
  switch (TypeOf(StyleOf(hwnd))) {
    case BS_AUTOCHECKBOX:
      // An indeterminate check box also becomes checked.
      SendMessageW(hwnd, BM_SETCHECK, st.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // The states cycle 0, 1, 2, 0.
      SendMessageW(hwnd, BM_SETCHECK, (st.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      // The clicked button is checked before its group is cleared, so the group is never left
      // without a checked button.
      SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroupRadios(hwnd);
      break;
    default:
      break;
  }
  // Every button type reports BN_CLICKED, after any check change.
  NotifyCommand(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT rc = ClientRectOf(hwnd);
  int x = GET_X_LPARAM(lParam);
  int y = GET_Y_LPARAM(lParam);
  return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

LRESULT Handle(HWND hwnd, ButtonState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DialogCode(TypeOf(StyleOf(hwnd)));
    case WM_SETTEXT: {
      // The default procedure stores the text, then the button repaints with the new label.
      LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      st.focused = true;
      Redraw(hwnd, st, ODA_FOCUS);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyCommand(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st.focused = false;
      st.spaceDown = false;
      // Losing focus cancels a press held by the pointer or by space, and no click follows.
      if (st.tracking && GetCapture() == hwnd) ReleaseCapture();
      st.tracking = false;
      SetPushed(hwnd, st, false);
      Redraw(hwnd, st, ODA_FOCUS);
      if (StyleOf(hwnd) & BS_NOTIFY) NotifyCommand(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A group box takes neither focus nor presses.
      if (TypeOf(StyleOf(hwnd)) == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      SetCapture(hwnd);
      st.tracking = true;
      SetPushed(hwnd, st, true);
      return 0;
    case WM_MOUSEMOVE:
      // While held, the highlight follows the pointer in and out of the client area.
      if (st.tracking) SetPushed(hwnd, st, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (!st.tracking) return 0;
      // A click needs the release inside the button while it is still highlighted.
      bool clicked = st.pushed && Inside(hwnd, lParam);
      st.tracking = false;
      // tracking is cleared and the capture released before Click. The WM_CAPTURECHANGED that
      // follows then does nothing, and the parent's BN_CLICKED handler runs without the capture.
      SetPushed(hwnd, st, false);
      if (GetCapture() == hwnd) ReleaseCapture();
      if (clicked) Click(hwnd, st);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (st.tracking) {  // the press was taken away (another window took the capture)
        st.tracking = false;
        SetPushed(hwnd, st, false);
      }
      return 0;
    case WM_KEYDOWN:
      // spaceDown makes auto-repeated key-downs do nothing.
      if (wParam == VK_SPACE && !st.spaceDown && TypeOf(StyleOf(hwnd)) != BS_GROUPBOX) {
        st.spaceDown = true;
        SetPushed(hwnd, st, true);
      }
      return 0;
    case WM_KEYUP:
      // Releasing space always clicks; there is no position to check.
      if (wParam == VK_SPACE && st.spaceDown) {
        st.spaceDown = false;
        SetPushed(hwnd, st, false);
        Click(hwnd, st);
      }
      return 0;
    case BM_GETCHECK:
      return st.check;
    case BM_SETCHECK:
      SetCheck(hwnd, st, wParam);
      return 0;
    case BM_GETSTATE:
      return st.check | (st.pushed ? BST_PUSHED : 0) | (st.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(hwnd, st, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = StyleOf(hwnd);
      // Only the BS_TYPEMASK bits are replaced. A nonzero lParam asks for a repaint.
      DWORD newStyle = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(newStyle));
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd)) return 0;
      // The simulated press at (0,0) lies inside any non-empty client area, so it gives focus,
      // then clicks through the WM_LBUTTONUP path.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Every button message goes through the shared ControlProc, with this file's Paint and Handle.
  return ControlProc<ButtonState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
