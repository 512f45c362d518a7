// The EDIT class: a single-line edit field with a caret and a selection, digits-only and
// right-aligned variants.
#include "ControlSupport.h"

#include <ce/shell.h>

#include <algorithm>

namespace ce::controls {
namespace {

// selStart and selEnd may be in either order. Every reader orders them with min and max and clamps
// them to the text's current length.
struct EditState : ControlState {
  size_t selStart = 0;  // the anchor of the selection
  size_t selEnd = 0;    // the caret
  // This is used only when the text is wider than its area; LayoutOf ignores it otherwise.
  int scroll = 0;       // pixels of text scrolled out at the left
  bool focused = false;
};

// The text lives in the window (WM_SETTEXT through the default procedure), so GetWindowText
// from another thread reads it too.
void StoreText(HWND hwnd, const std::wstring& text) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Returns the pixel width of the first `count` characters in the font selected into hdc.
int TextWidth(HDC hdc, const std::wstring& text, size_t count) {
  if (count == 0) return 0;
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(count), &size);
  return size.cx;
}

struct Layout {
  RECT area;   // where the text goes
  int originX; // x of the text's first character
};

// With a border the text is inset 3 pixels, without one 1 pixel. Alignment applies only when the
// text fits: for example, in a 100-pixel area with 60 pixels of ES_RIGHT text, origin is
// area.right - 61. Wider text always starts at area.left - scroll, so it stays left-aligned and
// scrolled.
Layout LayoutOf(HWND hwnd, const EditState& st, HDC hdc, const std::wstring& text) {
  RECT rc = ClientRectOf(hwnd);
  int inset = (StyleOf(hwnd) & WS_BORDER) ? 3 : 1;
  RECT area{rc.left + inset, rc.top, rc.right - inset, rc.bottom};
  int width = TextWidth(hdc, text, text.size());
  int room = area.right - area.left;
  DWORD align = StyleOf(hwnd) & (ES_CENTER | ES_RIGHT);
  int origin = area.left - st.scroll;
  if (width <= room) {
    if (align == ES_RIGHT)
      origin = area.right - width - 1;
    else if (align == ES_CENTER)
      origin = area.left + (room - width) / 2;
  }
  return Layout{area, origin};
}

// Keeps the caret inside the text area by scrolling.
void ScrollToCaret(HWND hwnd, EditState& st) {
  // The room here is one pixel narrower than LayoutOf's area, so a caret at the end still shows.
  // Example: with room 100, text 150 wide, scroll 0 and the caret at 130, 130 - 0 > 100 gives
  // scroll 30, which puts the caret at x 100.
  std::wstring text = TextOf(hwnd);
  HDC hdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(hdc, st.font);
  RECT rc = ClientRectOf(hwnd);
  int inset = (StyleOf(hwnd) & WS_BORDER) ? 3 : 1;
  int room = std::max(1, static_cast<int>(rc.right - rc.left) - 2 * inset - 1);
  int width = TextWidth(hdc, text, text.size());
  int caret = TextWidth(hdc, text, std::min(st.selEnd, text.size()));
  // Text that fits drops any scroll, which hands its placement back to the alignment in LayoutOf.
  if (width <= room)
    st.scroll = 0;
  else if (caret - st.scroll > room)
    st.scroll = caret - room;
  else if (caret < st.scroll)
    st.scroll = caret;
  SelectObject(hdc, old);
  DeleteDC(hdc);
}

void Paint(HWND hwnd, const EditState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  bool readOnly = (style & ES_READONLY) || !enabled;
  SetTextColor(hdc, SysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, SysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
  // A read-only or disabled field asks the parent with WM_CTLCOLORSTATIC, any other with
  // WM_CTLCOLOREDIT. The same brush later fills the pads.
  HBRUSH brush = ParentColor(hwnd, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
  if (style & WS_BORDER) FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));

  std::wstring text = TextOf(hwnd);
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  Layout lay = LayoutOf(hwnd, st, hdc, text);
  int lineHeight = FontHeight(st.font);
  // Centres one line of the font vertically in the client area.
  int top = (rc.top + rc.bottom - lineHeight) / 2;
  size_t a = std::min(std::min(st.selStart, st.selEnd), text.size());
  size_t b = std::min(std::max(st.selStart, st.selEnd), text.size());
  SetBkMode(hdc, TRANSPARENT);
  RECT textRect{lay.originX, top, lay.area.right, top + lineHeight};
  // Clip by drawing into the text area only: the pieces left of the area are not drawn.
  DrawTextW(hdc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_NOPREFIX);
  // The selection is drawn over the text already painted: a highlight fill, then the selected part
  // drawn again in the highlight text colour. Both are measured from the start of the whole text,
  // so they line up with the first pass.
  if (st.focused && b > a) {
    RECT sel{lay.originX + TextWidth(hdc, text, a), top, lay.originX + TextWidth(hdc, text, b), top + lineHeight};
    FillSolid(hdc, sel, SysColor(COLOR_HIGHLIGHT));
    COLORREF old = SetTextColor(hdc, SysColor(COLOR_HIGHLIGHTTEXT));
    std::wstring part = text.substr(a, b - a);
    DrawTextW(hdc, part.c_str(), -1, &sel, DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(hdc, old);
  }
  // The caret is a one-pixel bar drawn here, only when the field has focus and no selection.
  if (st.focused && b == a) {
    int x = lay.originX + TextWidth(hdc, text, st.selEnd);
    RECT caret{x, top, x + 1, top + lineHeight};
    FillSolid(hdc, caret, SysColor(COLOR_WINDOWTEXT));
  }
  SelectObject(hdc, oldFont);
  // The border and the inset stay clean of scrolled text.
  int inset = (style & WS_BORDER) ? 3 : 1;
  // Both pads keep clear of the frame's one-pixel lines when WS_BORDER draws one.
  RECT leftPad{rc.left + ((style & WS_BORDER) ? 1 : 0), rc.top + 1, rc.left + inset, rc.bottom - 1};
  RECT rightPad{rc.right - inset, rc.top + 1, rc.right - ((style & WS_BORDER) ? 1 : 0), rc.bottom - 1};
  COLORREF pad = SysColor(readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
  if (brush) {
    FillRect(hdc, &leftPad, brush);
    FillRect(hdc, &rightPad, brush);
  } else {
    FillSolid(hdc, leftPad, pad);
    FillSolid(hdc, rightPad, pad);
  }
}

bool InputPanelShown() {
  HWND panel = FindWindowW(L"SipWndClass", nullptr);
  return panel && IsWindowVisible(panel);
}

// Scrolls before repainting and notifying, so the owner handling EN_CHANGE sees the caret already
// in view.
void Changed(HWND hwnd, EditState& st) {
  ScrollToCaret(hwnd, st);
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyCommand(hwnd, EN_CHANGE);
}

// Replaces the selection by `insert` (characters ES_NUMBER refuses are dropped); the caret
// goes after it. Returns false when nothing changed.
bool ReplaceSelection(HWND hwnd, EditState& st, std::wstring insert) {
  // ES_NUMBER keeps only the digits 0 to 9, and CR and LF are always dropped to keep one line. For
  // example, inserting "12a\r\n3" into an ES_NUMBER field stores "123".
  if (StyleOf(hwnd) & ES_NUMBER)
    insert.erase(std::remove_if(insert.begin(), insert.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }),
                 insert.end());
  insert.erase(std::remove_if(insert.begin(), insert.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
               insert.end());
  std::wstring text = TextOf(hwnd);
  size_t a = std::min(std::min(st.selStart, st.selEnd), text.size());
  size_t b = std::min(std::max(st.selStart, st.selEnd), text.size());
  // This reports no change only for an empty selection with nothing to insert. Replacing a
  // selection with identical text still counts as a change.
  if (a == b && insert.empty()) return false;
  text.replace(a, b - a, insert);
  StoreText(hwnd, text);
  // Example: in "abcd" with the selection 1..3, inserting "X" gives "aXd" with the caret at 2.
  st.selStart = st.selEnd = a + insert.size();
  return true;
}

void MoveCaret(HWND hwnd, EditState& st, size_t to) {
  st.selStart = st.selEnd = to;
  ScrollToCaret(hwnd, st);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Returns the character boundary, from 0 to size, nearest to x by measuring every prefix. On a tie
// the earlier boundary wins, because the comparison is strict.
size_t CharAt(HWND hwnd, const EditState& st, int x) {
  std::wstring text = TextOf(hwnd);
  HDC hdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(hdc, st.font);
  Layout lay = LayoutOf(hwnd, st, hdc, text);
  size_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i <= text.size(); ++i) {
    int d = std::abs(lay.originX + TextWidth(hdc, text, i) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return best;
}

// Left and Right collapse a selection to its start or end; otherwise they move the caret by one
// character. No key here extends a selection.
void KeyDown(HWND hwnd, EditState& st, WPARAM key) {
  size_t length = static_cast<size_t>(GetWindowTextLengthW(hwnd));
  size_t caret = std::min(st.selEnd, length);
  bool hasSelection = st.selStart != st.selEnd;
  switch (key) {
    case VK_LEFT:
      MoveCaret(hwnd, st, hasSelection ? std::min(st.selStart, st.selEnd) : (caret ? caret - 1 : 0));
      break;
    case VK_RIGHT:
      MoveCaret(hwnd, st, hasSelection ? std::max(st.selStart, st.selEnd) : std::min(caret + 1, length));
      break;
    case VK_HOME:
      MoveCaret(hwnd, st, 0);
      break;
    case VK_END:
      MoveCaret(hwnd, st, length);
      break;
    case VK_DELETE:
      if (StyleOf(hwnd) & ES_READONLY) break;
      // With no selection, the one character after the caret becomes the selection so
      // ReplaceSelection removes it. For example, in "abc" with the caret at 1, the selection
      // becomes 2..1 and "b" is removed, leaving the caret at 1.
      if (!hasSelection && caret < length) st.selStart = caret + 1, st.selEnd = caret;
      if (ReplaceSelection(hwnd, st, L"")) Changed(hwnd, st);
      break;
    default:
      break;
  }
}

void Char(HWND hwnd, EditState& st, wchar_t c) {
  if (StyleOf(hwnd) & ES_READONLY) return;
  // Backspace must be handled before the control-character check below, because its code is below
  // L' '. With no selection it selects the character before the caret.
  if (c == VK_BACK) {
    size_t caret = std::min(st.selEnd, static_cast<size_t>(GetWindowTextLengthW(hwnd)));
    if (st.selStart == st.selEnd && caret > 0) st.selStart = caret - 1, st.selEnd = caret;
    if (ReplaceSelection(hwnd, st, L"")) Changed(hwnd, st);
    return;
  }
  if (c < L' ') return;  // Enter, Tab, Escape and other controls are not text
  if (ReplaceSelection(hwnd, st, std::wstring(1, c))) Changed(hwnd, st);
}

LRESULT Handle(HWND hwnd, EditState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Setting the text resets the caret and scroll to the start and sends EN_CHANGE through
    // Changed.
    case WM_SETTEXT: {
      StoreText(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
      st.selStart = st.selEnd = 0;
      st.scroll = 0;
      Changed(hwnd, st);
      return TRUE;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      st.focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyCommand(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st.focused = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyCommand(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_SETTINGCHANGE:
      // The input panel was put away while this field was typed into: the typing ends as after a
      // tap elsewhere, so the owner hears EN_KILLFOCUS, and a tap on the field starts it again.
      if (wParam == SPI_SETSIPINFO && st.focused && !InputPanelShown()) SetFocus(nullptr);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Focus is taken first, so WM_SETFOCUS has marked the field focused before the caret moves.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      MoveCaret(hwnd, st, CharAt(hwnd, st, GET_X_LPARAM(lParam)));
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, st, wParam);
      return 0;
    case WM_CHAR:
      Char(hwnd, st, static_cast<wchar_t>(wParam));
      return 0;
    // The pointed-to DWORDs receive the full positions. In the return value each half is capped at
    // 0xFFFF.
    case EM_GETSEL: {
      DWORD a = static_cast<DWORD>(std::min(st.selStart, st.selEnd));
      DWORD b = static_cast<DWORD>(std::max(st.selStart, st.selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    // A negative position means the text's end, so (0, -1) selects all the text. When wParam is
    // -1, the selection collapses at the caret.
    case EM_SETSEL: {
      size_t length = static_cast<size_t>(GetWindowTextLengthW(hwnd));
      auto clamp = [length](LPARAM v) { return v < 0 ? length : std::min(static_cast<size_t>(v), length); };
      if (static_cast<int>(wParam) == -1) {
        st.selStart = st.selEnd = std::min(st.selEnd, length);  // no selection, the caret stays
      } else {
        st.selStart = clamp(static_cast<int>(wParam));
        st.selEnd = clamp(static_cast<int>(lParam));
      }
      ScrollToCaret(hwnd, st);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    // The inserted text goes through the same filtering as typed text, but ES_READONLY is checked
    // only by the Delete key and by Char.
    case EM_REPLACESEL:
      if (ReplaceSelection(hwnd, st, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"")) Changed(hwnd, st);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// EditState derives from ControlState but not RowsState, so ControlProc handles only the font for
// this control, and focus tracking happens in Handle.
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<EditState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
