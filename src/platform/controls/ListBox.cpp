// The LISTBOX class: a single-selection list of texts with item data, sorted or in insertion
// order, scrolled to keep the selection in view.
#include "ControlSupport.h"
#include "ItemList.h"

#include <algorithm>

namespace ce::controls {
namespace {

// Adds the items and the thumb drag to RowsState. The font and focused members used below come
// from that base.
struct ListBoxState : RowsState {
  ItemList list;
  ThumbDrag drag;
};

// A row is the font's height plus two scaled pixels.
int RowHeight(const ListBoxState& st) { return FontHeight(st.font) + Scaled(2); }

// These overloads bind the list box's row height and item count, so each call site passes only the
// state.
int RowsShown(HWND hwnd, const ListBoxState& st) { return ce::controls::RowsShown(hwnd, RowHeight(st)); }

RECT RowsArea(HWND hwnd, const ListBoxState& st) {
  return ce::controls::RowsArea(hwnd, st.list.Count(), RowsShown(hwnd, st));
}

void Paint(HWND hwnd, const ListBoxState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  // The colours are set before the parent is asked, so its WM_CTLCOLORLISTBOX handler can change
  // them. PaintRows later reads the text colour from this DC.
  SetTextColor(hdc, SysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, SysColor(COLOR_WINDOW));
  HBRUSH brush = ParentColor(hwnd, WM_CTLCOLORLISTBOX, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(COLOR_WINDOW));
  if (style & WS_BORDER) FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  RECT area = RowsArea(hwnd, st);
  PaintRows(hdc, area, st.list, RowHeight(st), st.list.selection, st.font, IsWindowEnabled(hwnd));
  PaintScrollBar(hwnd, hdc, st.list.top, st.list.Count(), RowsShown(hwnd, st));
  // A selection of -1 never passes, because top is at least 0. The focus rectangle is drawn only
  // when the whole selected row lies inside the area.
  if (st.focused && st.list.selection >= st.list.top) {
    int y = area.top + (st.list.selection - st.list.top) * RowHeight(st);
    RECT focus{area.left, y, area.right, y + RowHeight(st)};
    if (focus.bottom <= area.bottom) DrawFocusRect(hdc, &focus);
  }
}

// A change of the selection by the user: LBN_SELCHANGE with LBS_NOTIFY.
void UserSelect(HWND hwnd, ListBoxState& st, int index) {
  index = std::clamp(index, 0, st.list.Count() - 1);
  // Pressing a key at either end selects the same item again, so nothing is redrawn or sent.
  if (st.list.Count() == 0 || index == st.list.selection) return;
  st.list.selection = index;
  // The selection is scrolled into view and redrawn before LBN_SELCHANGE, so the parent sees the
  // new state.
  st.list.ScrollTo(index, RowsShown(hwnd, st));
  Refresh(hwnd, st);
  if (StyleOf(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, LBN_SELCHANGE);
}

void Tap(HWND hwnd, ListBoxState& st, int x, int y) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  // The scroll bar gets the first look at a press; only a press that misses it can select a row.
  switch (PressScrollBar(hwnd, x, y, &st.list.top, st.list.Count(), RowsShown(hwnd, st), &st.drag)) {
    case BarPress::Paged:
      Refresh(hwnd, st);
      return;
    case BarPress::Caught:
      SetCapture(hwnd);  // until the finger lifts, wherever it goes
      return;
    case BarPress::Missed:
      break;
  }
  int row = RowAt(st.list, RowsArea(hwnd, st), RowHeight(st), y);
  // A tap below the last item selects nothing.
  if (row >= 0) UserSelect(hwnd, st, row);
}

void KeyDown(HWND hwnd, ListBoxState& st, WPARAM key) {
  int sel = st.list.selection;
  int page = RowsShown(hwnd, st);
  switch (key) {
    case VK_UP:
      // With no selection, both VK_UP and VK_DOWN (-1 + 1) select the first item.
      UserSelect(hwnd, st, sel < 0 ? 0 : sel - 1);
      break;
    case VK_DOWN:
      UserSelect(hwnd, st, sel + 1);
      break;
    case VK_PRIOR:
      // A page moves by one row less than are shown, so one row stays in view. With 5 rows shown
      // and selection 12, PageUp selects 8.
      UserSelect(hwnd, st, sel - page + 1);
      break;
    case VK_NEXT:
      UserSelect(hwnd, st, sel + page - 1);
      break;
    case VK_HOME:
      UserSelect(hwnd, st, 0);
      break;
    case VK_END:
      UserSelect(hwnd, st, st.list.Count() - 1);
      break;
  }
}

const std::wstring* ItemText(const ItemList& list, WPARAM index) {
  const ListItem* item = list.At(static_cast<int>(index));
  return item ? &item->text : nullptr;
}

LRESULT Handle(HWND hwnd, ListBoxState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null lParam is read as an empty text.
  auto text = [lParam] { return std::wstring(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""); };
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ENABLE:
    case WM_SIZE:
      Refresh(hwnd, st);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The notification is chosen from st.focused, so this relies on that flag already matching
      // the message.
      if (StyleOf(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, st.focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A double tap is handled as a single tap.
      Tap(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE:
      // The list is redrawn only when the first row shown changed.
      if (DragThumb(hwnd, GET_Y_LPARAM(lParam), &st.list.top, st.list.Count(), RowsShown(hwnd, st), &st.drag))
        Refresh(hwnd, st);
      return 0;
    case WM_LBUTTONUP:
      if (ReleaseThumb(hwnd, GET_Y_LPARAM(lParam), &st.list.top, st.list.Count(), RowsShown(hwnd, st), &st.drag)) {
        Refresh(hwnd, st);
        // The capture is let go only after a drag that ReleaseThumb ended.
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      st.drag = ThumbDrag{};  // the thumb stays where the finger left it
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, st, wParam);
      return 0;
    case LB_ADDSTRING: {
      int i = st.list.Add(text(), (StyleOf(hwnd) & LBS_SORT) != 0);
      Refresh(hwnd, st);
      return i;
    }
    case LB_INSERTSTRING: {
      // A wParam of -1 appends. A failed insert changes nothing but still redraws.
      int i = st.list.Insert(static_cast<int>(wParam), text());
      Refresh(hwnd, st);
      return i < 0 ? LB_ERR : i;
    }
    case LB_DELETESTRING: {
      int left = st.list.Delete(static_cast<int>(wParam));
      Refresh(hwnd, st);
      return left < 0 ? LB_ERR : left;
    }
    case LB_RESETCONTENT:
      st.list.Clear();
      Refresh(hwnd, st);
      return 0;
    case LB_SETCURSEL: {
      // A -1 clears the selection, then returns LB_ERR because At(-1) finds no item. Any other bad
      // index keeps the selection and also returns LB_ERR.
      int i = static_cast<int>(wParam);
      if (i == -1) st.list.selection = -1;
      Refresh(hwnd, st);
      if (!st.list.At(i)) return LB_ERR;
      // A change made by a message sends no LBN_SELCHANGE.
      st.list.selection = i;
      st.list.ScrollTo(i, RowsShown(hwnd, st));
      return i;
    }
    case LB_GETCURSEL:
      return st.list.selection;
    case LB_GETTEXT:
      return CopyItemText(ItemText(st.list, wParam), lParam, LB_ERR);
    case LB_GETTEXTLEN: {
      const std::wstring* item = ItemText(st.list, wParam);
      return item ? static_cast<LRESULT>(item->size()) : LB_ERR;
    }
    case LB_GETCOUNT:
      return st.list.Count();
    case LB_GETITEMDATA: {
      const ListItem* item = st.list.At(static_cast<int>(wParam));
      return item ? item->data : LB_ERR;
    }
    case LB_SETITEMDATA: {
      ListItem* item = st.list.At(static_cast<int>(wParam));
      if (!item) return LB_ERR;
      item->data = lParam;
      return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      // A start of -1 searches from the first item, and the search wraps around.
      return st.list.Find(static_cast<int>(wParam), text(), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      // Selects the first item whose text starts with the given one, scrolls it into view, and
      // sends no notification.
      int i = st.list.Find(static_cast<int>(wParam), text(), false);
      if (i < 0) return LB_ERR;
      st.list.selection = i;
      st.list.ScrollTo(i, RowsShown(hwnd, st));
      Refresh(hwnd, st);
      return i;
    }
    case LB_GETTOPINDEX:
      return st.list.top;
    case LB_SETTOPINDEX:
      // Only an existing item's index is accepted as the first row shown.
      if (!st.list.At(static_cast<int>(wParam))) return LB_ERR;
      st.list.top = static_cast<int>(wParam);
      Refresh(hwnd, st);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Hands each message to ControlProc with this class's state type, painter and handler.
  return ControlProc<ListBoxState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
