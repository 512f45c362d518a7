// The COMBOBOX class as a drop-down list: the selected text with an arrow, and a pop-up list
// (class ComboLBox) that a tap or F4 opens below the box (above it when the screen ends).
// The box is one line high; the height it is made or sized with is that of the box with its list
// dropped, so the list shows as many rows as that height holds. A box of WS_VSCROLL gives its list
// a scroll bar that a tap pages and whose thumb a finger drags.
#include "ControlSupport.h"
#include "ItemList.h"

#include <ce/screen.h>

#include <algorithm>

namespace ce::controls {
namespace {

constexpr int kMaxRowsShown = 8;  // a box given no room for its list below its own line

struct ComboState : RowsState {
  ItemList list;
  HWND popup = nullptr;  // made at the first opening, destroyed with the box
  bool dropped = false;
  bool closing = false;  // the list is being closed; its capture loss is no cancel
  int hot = -1;          // the highlighted row of the open list
  int droppedHeight = 0;  // the box with its list dropped; 0 until the box is first sized
  int openRows = 1;       // the rows the open list shows
  ThumbDrag drag;         // a finger on the open list's scroll bar
};

// The pop-up list keeps the combo box it belongs to.
struct PopupState {
  HWND combo = nullptr;
};

int RowHeight(const ComboState& st) { return FontHeight(st.font) + Scaled(4); }

// The closed box: one line of the font with the frame and a margin, as an edit has.
int ClosedHeight(const ComboState& st) { return FontHeight(st.font) + Scaled(8); }

// The arrow button at the closed box's right end: square, up to a finger's width.
int ButtonWidth(const RECT& box) { return std::min<int>(box.bottom - box.top, Scaled(16)); }

// The rows the open list shows: what the dropped height holds below the box, at least one.
int RowsShown(const ComboState& st) {
  int room = (st.droppedHeight - ClosedHeight(st) - 2) / RowHeight(st);
  return std::clamp(st.list.Count(), 1, room >= 1 ? room : kMaxRowsShown);
}

// A size other than the closed height is the dropped height; the box itself keeps one line.
void KeepClosedHeight(HWND hwnd, ComboState& st) {
  RECT rc = ClientRectOf(hwnd);
  int height = rc.bottom - rc.top;
  if (height == ClosedHeight(st)) return;
  st.droppedHeight = height;
  SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, ClosedHeight(st), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box's window text is the selected item's text (GetWindowText works from any thread).
void SyncText(HWND hwnd, const ComboState& st) {
  const ListItem* item = st.list.At(st.list.selection);
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(item ? item->text.c_str() : L""));
  InvalidateRect(hwnd, nullptr, FALSE);
}

void PaintArrow(HDC hdc, const RECT& button, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(hdc, pen);
  const int half = Scaled(4) - 1;  // the top row reaches half pixels either side of the centre
  int cx = (button.left + button.right) / 2;
  int cy = (button.top + button.bottom) / 2 - (half + 1) / 2;
  for (int i = 0; i <= half; ++i) {  // a triangle pointing down
    MoveToEx(hdc, cx - half + i, cy + i, nullptr);
    LineTo(hdc, cx + half + 1 - i, cy + i);
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void Paint(HWND hwnd, const ComboState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd);
  SetTextColor(hdc, SysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(hdc, SysColor(COLOR_WINDOW));
  HBRUSH brush = ParentColor(hwnd, WM_CTLCOLORLISTBOX, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  RECT button{rc.right - ButtonWidth(rc), rc.top + 1, rc.right - 1, rc.bottom - 1};
  FillSolid(hdc, button, SysColor(st.dropped ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  PaintArrow(hdc, button, SysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  RECT text{rc.left + 2, rc.top + 2, button.left - 1, rc.bottom - 2};
  const ListItem* item = st.list.At(st.list.selection);
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  SetBkMode(hdc, TRANSPARENT);
  if (st.focused && !st.dropped) {
    FillSolid(hdc, text, SysColor(COLOR_HIGHLIGHT));
    SetTextColor(hdc, SysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (item) {
    RECT inner{text.left + 1, text.top, text.right, text.bottom};
    DrawTextW(hdc, item->text.c_str(), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, oldFont);
}

// ---- Opening and closing -------------------------------------------------------------------

void Open(HWND hwnd, ComboState& st) {
  if (st.dropped || !IsWindowEnabled(hwnd)) return;
  NotifyCommand(hwnd, CBN_DROPDOWN);  // the owner may fill the list now
  if (!st.popup || !IsWindow(st.popup)) {
    st.popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_COMBOLBOXW, L"",
                               WS_POPUP | WS_BORDER | (StyleOf(hwnd) & WS_VSCROLL), 0, 0, 1, 1, hwnd, nullptr,
                               nullptr, hwnd);
    if (!st.popup) return;
  }
  RECT box{};
  GetWindowRect(hwnd, &box);
  // Below the box; above it when only there the rows fit; else on the roomier side, shortened.
  SIZE screen = ce::screen::GetSize();
  int rowHeight = RowHeight(st);
  int rows = RowsShown(st);
  int below = std::max(1, static_cast<int>(screen.cy - box.bottom - 2) / rowHeight);
  int above = std::max(1, static_cast<int>(box.top - 2) / rowHeight);
  bool up = rows > below && (above >= rows || above > below);
  rows = std::min(rows, up ? above : below);
  int height = rows * rowHeight + 2;
  int top = up ? box.top - height : box.bottom;
  st.openRows = rows;
  st.hot = st.list.selection;
  st.list.ScrollTo(st.hot, rows);
  st.dropped = true;
  SetWindowPos(st.popup, HWND_TOP, box.left, top, box.right - box.left, height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  InvalidateRect(st.popup, nullptr, FALSE);
  SetCapture(st.popup);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the open list. Chosen: the highlighted row becomes the selection, then CBN_SELENDOK,
// CBN_CLOSEUP and, when the selection changed, CBN_SELCHANGE. Otherwise CBN_SELENDCANCEL and
// CBN_CLOSEUP.
void Close(HWND hwnd, ComboState& st, bool chosen) {
  if (!st.dropped) return;
  st.dropped = false;
  st.drag = ThumbDrag{};
  st.closing = true;
  if (GetCapture() == st.popup) ReleaseCapture();
  ShowWindow(st.popup, SW_HIDE);
  st.closing = false;
  bool changed = false;
  if (chosen && st.hot >= 0 && st.hot != st.list.selection) {
    st.list.selection = st.hot;
    changed = true;
    SyncText(hwnd, st);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyCommand(hwnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyCommand(hwnd, CBN_CLOSEUP);
  if (changed) NotifyCommand(hwnd, CBN_SELCHANGE);
}

void UserSelect(HWND hwnd, ComboState& st, int index) {
  if (st.list.Count() == 0) return;
  index = std::clamp(index, 0, st.list.Count() - 1);
  if (index == st.list.selection) return;
  st.list.selection = index;
  SyncText(hwnd, st);
  NotifyCommand(hwnd, CBN_SELCHANGE);
}

void MoveHot(ComboState& st, int index) {
  if (st.list.Count() == 0) return;
  st.hot = std::clamp(index, 0, st.list.Count() - 1);
  st.list.ScrollTo(st.hot, st.openRows);
  InvalidateRect(st.popup, nullptr, FALSE);
}

void KeyDown(HWND hwnd, ComboState& st, WPARAM key) {
  if (st.dropped) {
    switch (key) {
      case VK_UP:
        MoveHot(st, st.hot - 1);
        break;
      case VK_DOWN:
        MoveHot(st, st.hot + 1);
        break;
      case VK_RETURN:
      case VK_F4:
        Close(hwnd, st, true);
        break;
      case VK_ESCAPE:
        Close(hwnd, st, false);
        break;
    }
    return;
  }
  int sel = st.list.selection;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      UserSelect(hwnd, st, sel < 0 ? 0 : sel - 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      UserSelect(hwnd, st, sel + 1);
      break;
    case VK_HOME:
      UserSelect(hwnd, st, 0);
      break;
    case VK_END:
      UserSelect(hwnd, st, st.list.Count() - 1);
      break;
    case VK_F4:
      Open(hwnd, st);
      break;
  }
}

const std::wstring* ItemText(const ItemList& list, WPARAM index) {
  const ListItem* item = list.At(static_cast<int>(index));
  return item ? &item->text : nullptr;
}

// ---- The pop-up list -----------------------------------------------------------------------

// The state of the combo box an open list belongs to; null once the box is gone.
ComboState* BoxOf(const PopupState& ps) { return IsWindow(ps.combo) ? StateOf<ComboState>(ps.combo) : nullptr; }

void PaintPopup(HWND popup, const PopupState& ps, HDC hdc) {
  const ComboState* box = BoxOf(ps);
  if (!box) return;
  const ComboState& st = *box;
  RECT rc = ClientRectOf(popup);
  FillSolid(hdc, rc, SysColor(COLOR_WINDOW));
  FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  SetTextColor(hdc, SysColor(COLOR_WINDOWTEXT));
  PaintRows(hdc, RowsArea(popup, st.list.Count(), st.openRows), st.list, RowHeight(st), st.hot, st.font, true);
  PaintScrollBar(popup, hdc, st.list.top, st.list.Count(), st.openRows);
}

// Pointer input of the open list, which holds the capture: a press outside closes it, a press on
// its scroll bar pages it or catches the thumb (which then follows the finger until it lifts), a
// release on a row chooses that row, a release elsewhere (the end of the tap that opened it) keeps
// it.
void PopupPointer(HWND popup, HWND combo, ComboState& st, UINT message, LPARAM lParam) {
  int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  RECT rc = ClientRectOf(popup);
  RECT rows = RowsArea(popup, st.list.Count(), st.openRows);
  bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
  int row = inside && x < rows.right ? RowAt(st.list, rows, RowHeight(st), y) : -1;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!inside) {
        Close(combo, st, false);
        break;
      }
      switch (PressScrollBar(popup, x, y, &st.list.top, st.list.Count(), st.openRows, &st.drag)) {
        case BarPress::Paged:
          InvalidateRect(popup, nullptr, FALSE);
          break;
        case BarPress::Caught:
          break;
        case BarPress::Missed:
          if (row >= 0) MoveHot(st, row);
          break;
      }
      break;
    case WM_MOUSEMOVE:
      if (st.drag.caught) {
        if (DragThumb(popup, y, &st.list.top, st.list.Count(), st.openRows, &st.drag))
          InvalidateRect(popup, nullptr, FALSE);
      } else if (row >= 0 && row != st.hot) {
        MoveHot(st, row);
      }
      break;
    case WM_LBUTTONUP:
      if (ReleaseThumb(popup, y, &st.list.top, st.list.Count(), st.openRows, &st.drag)) {
        InvalidateRect(popup, nullptr, FALSE);
      } else if (row >= 0) {
        st.hot = row;
        Close(combo, st, true);
      }
      break;
  }
}

LRESULT HandlePopup(HWND hwnd, PopupState& ps, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    ps.combo = static_cast<HWND>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    return 0;
  }
  ComboState* st = BoxOf(ps);
  if (!st) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      PopupPointer(hwnd, ps.combo, *st, message, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      if (st->dropped && !st->closing) Close(ps.combo, *st, false);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Handle(HWND hwnd, ComboState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  auto text = [lParam] { return std::wstring(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""); };
  switch (message) {
    case WM_DESTROY:
      if (st.popup && IsWindow(st.popup)) DestroyWindow(st.popup);
      st.popup = nullptr;
      st.dropped = false;
      return 0;
    case WM_SETFONT: {  // the line height follows the font; the dropped height stays
      RECT rc = ClientRectOf(hwnd);
      SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, ClosedHeight(st), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETDLGCODE:
      // While the list is open, Enter and Escape close it instead of reaching the dialog.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (st.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SIZE:
      KeepClosedHeight(hwnd, st);
      return 0;
    case WM_SETTEXT:
      return CB_ERR;  // a drop-down list shows only its items
    case WM_ENABLE:
      if (!wParam) Close(hwnd, st, false);
      Refresh(hwnd, st);
      return 0;
    case WM_SETFOCUS:
      NotifyCommand(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Close(hwnd, st, false);
      NotifyCommand(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (st.dropped)
        Close(hwnd, st, false);
      else
        Open(hwnd, st);
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, st, wParam);
      return 0;
    case CB_ADDSTRING: {
      int i = st.list.Add(text(), (StyleOf(hwnd) & CBS_SORT) != 0);
      if (st.dropped) InvalidateRect(st.popup, nullptr, FALSE);
      return i;
    }
    case CB_INSERTSTRING: {
      int i = st.list.Insert(static_cast<int>(wParam), text());
      return i < 0 ? CB_ERR : i;
    }
    case CB_DELETESTRING: {
      int before = st.list.selection;
      int left = st.list.Delete(static_cast<int>(wParam));
      if (st.list.selection != before) SyncText(hwnd, st);
      return left < 0 ? CB_ERR : left;
    }
    case CB_RESETCONTENT:
      Close(hwnd, st, false);
      st.list.Clear();
      SyncText(hwnd, st);
      return CB_OKAY;
    case CB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      st.list.selection = st.list.At(i) ? i : -1;  // out of range clears the selection
      SyncText(hwnd, st);
      return st.list.selection < 0 ? CB_ERR : i;
    }
    case CB_GETCURSEL:
      return st.list.selection;
    case CB_GETCOUNT:
      return st.list.Count();
    case CB_GETLBTEXT:
      return CopyItemText(ItemText(st.list, wParam), lParam, CB_ERR);
    case CB_GETLBTEXTLEN: {
      const std::wstring* item = ItemText(st.list, wParam);
      return item ? static_cast<LRESULT>(item->size()) : CB_ERR;
    }
    case CB_GETITEMDATA: {
      const ListItem* item = st.list.At(static_cast<int>(wParam));
      return item ? item->data : CB_ERR;
    }
    case CB_SETITEMDATA: {
      ListItem* item = st.list.At(static_cast<int>(wParam));
      if (!item) return CB_ERR;
      item->data = lParam;
      return CB_OKAY;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return st.list.Find(static_cast<int>(wParam), text(), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int i = st.list.Find(static_cast<int>(wParam), text(), false);
      if (i < 0) return CB_ERR;
      st.list.selection = i;
      SyncText(hwnd, st);
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Open(hwnd, st);
      else
        Close(hwnd, st, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return st.dropped ? TRUE : FALSE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<PopupState>(hwnd, message, wParam, lParam, &PaintPopup, &HandlePopup);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ComboState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
