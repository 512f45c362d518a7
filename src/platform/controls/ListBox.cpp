// The LISTBOX class: a single-selection list of texts with item data, sorted or in insertion
// order, scrolled to keep the selection in view.
#include "ControlSupport.h"
#include "ItemList.h"

#include <algorithm>

namespace ce::controls {
namespace {

constexpr int kBarWidth = 6;  // the scroll indicator of WS_VSCROLL

struct ListBoxState {
  HFONT font = nullptr;
  ItemList list;
  bool focused = false;
  bool redraw = true;  // WM_SETREDRAW
};

int RowHeight(const ListBoxState& st) { return FontHeight(st.font) + 2; }

RECT RowsArea(HWND hwnd) {
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  if (style & WS_BORDER) rc = RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  if (style & WS_VSCROLL) rc.right -= kBarWidth;
  return rc;
}

int RowsShown(HWND hwnd, const ListBoxState& st) {
  RECT area = RowsArea(hwnd);
  return std::max(1, static_cast<int>(area.bottom - area.top) / RowHeight(st));
}

void Refresh(HWND hwnd, const ListBoxState& st) {
  if (st.redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd, const ListBoxState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  SetTextColor(hdc, SysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, SysColor(COLOR_WINDOW));
  HBRUSH brush = ParentColor(hwnd, WM_CTLCOLORLISTBOX, hdc);
  if (brush)
    FillRect(hdc, &rc, brush);
  else
    FillSolid(hdc, rc, SysColor(COLOR_WINDOW));
  if (style & WS_BORDER) FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  RECT area = RowsArea(hwnd);
  PaintRows(hdc, area, st.list, RowHeight(st), st.list.selection, st.font, IsWindowEnabled(hwnd));
  if ((style & WS_VSCROLL) && st.list.Count() > RowsShown(hwnd, st)) {
    RECT bar{area.right, area.top, area.right + kBarWidth, area.bottom};
    FillSolid(hdc, bar, SysColor(COLOR_BTNFACE));
    int count = st.list.Count(), shown = RowsShown(hwnd, st);
    int height = area.bottom - area.top;
    RECT thumb{bar.left + 1, area.top + height * st.list.top / count, bar.right - 1,
               area.top + height * std::min(count, st.list.top + shown) / count};
    FillSolid(hdc, thumb, SysColor(COLOR_BTNSHADOW));
  }
  if (st.focused && st.list.selection >= st.list.top) {
    int y = area.top + (st.list.selection - st.list.top) * RowHeight(st);
    RECT focus{area.left, y, area.right, y + RowHeight(st)};
    if (focus.bottom <= area.bottom) DrawFocusRect(hdc, &focus);
  }
}

// A change of the selection by the user: LBN_SELCHANGE with LBS_NOTIFY.
void UserSelect(HWND hwnd, ListBoxState& st, int index) {
  index = std::clamp(index, 0, st.list.Count() - 1);
  if (st.list.Count() == 0 || index == st.list.selection) return;
  st.list.selection = index;
  st.list.ScrollTo(index, RowsShown(hwnd, st));
  Refresh(hwnd, st);
  if (StyleOf(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, LBN_SELCHANGE);
}

void Tap(HWND hwnd, ListBoxState& st, int x, int y) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  RECT area = RowsArea(hwnd);
  if ((StyleOf(hwnd) & WS_VSCROLL) && x >= area.right) {  // the bar pages up or down
    int shown = RowsShown(hwnd, st);
    int mid = (area.top + area.bottom) / 2;
    st.list.top = std::clamp(st.list.top + (y < mid ? -shown : shown), 0, std::max(0, st.list.Count() - shown));
    Refresh(hwnd, st);
    return;
  }
  int row = RowAt(st.list, area, RowHeight(st), y);
  if (row >= 0) UserSelect(hwnd, st, row);
}

void KeyDown(HWND hwnd, ListBoxState& st, WPARAM key) {
  int sel = st.list.selection;
  int page = RowsShown(hwnd, st);
  switch (key) {
    case VK_UP:
      UserSelect(hwnd, st, sel < 0 ? 0 : sel - 1);
      break;
    case VK_DOWN:
      UserSelect(hwnd, st, sel + 1);
      break;
    case VK_PRIOR:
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

LRESULT CopyText(const ItemList& list, WPARAM index, LPARAM buffer) {
  const ListItem* item = list.At(static_cast<int>(index));
  if (!item) return LB_ERR;
  if (buffer) {
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    std::copy(item->text.begin(), item->text.end(), out);
    out[item->text.size()] = 0;
  }
  return static_cast<LRESULT>(item->text.size());
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListBoxState* st = StateOf<ListBoxState>(hwnd);
  LRESULT handled = 0;
  if (HandleFont(hwnd, st, message, wParam, lParam, &handled)) return handled;
  if (!st && message != WM_CREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
  auto text = [lParam] { return std::wstring(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""); };
  switch (message) {
    case WM_CREATE:
      CreateState<ListBoxState>(hwnd);
      return 0;
    case WM_NCDESTROY:
      DestroyState<ListBoxState>(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) {
        Paint(hwnd, *st, hdc);
        EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETREDRAW:
      st->redraw = wParam != 0;
      Refresh(hwnd, *st);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
      Refresh(hwnd, *st);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      st->focused = message == WM_SETFOCUS;
      Refresh(hwnd, *st);
      if (StyleOf(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, st->focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Tap(hwnd, *st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, *st, wParam);
      return 0;
    case LB_ADDSTRING: {
      int i = st->list.Add(text(), (StyleOf(hwnd) & LBS_SORT) != 0);
      Refresh(hwnd, *st);
      return i;
    }
    case LB_INSERTSTRING: {
      int i = st->list.Insert(static_cast<int>(wParam), text());
      Refresh(hwnd, *st);
      return i < 0 ? LB_ERR : i;
    }
    case LB_DELETESTRING: {
      int left = st->list.Delete(static_cast<int>(wParam));
      Refresh(hwnd, *st);
      return left < 0 ? LB_ERR : left;
    }
    case LB_RESETCONTENT:
      st->list.Clear();
      Refresh(hwnd, *st);
      return 0;
    case LB_SETCURSEL: {
      int i = static_cast<int>(wParam);
      if (i == -1) st->list.selection = -1;
      Refresh(hwnd, *st);
      if (!st->list.At(i)) return LB_ERR;
      st->list.selection = i;
      st->list.ScrollTo(i, RowsShown(hwnd, *st));
      return i;
    }
    case LB_GETCURSEL:
      return st->list.selection;
    case LB_GETTEXT:
      return CopyText(st->list, wParam, lParam);
    case LB_GETTEXTLEN: {
      const ListItem* item = st->list.At(static_cast<int>(wParam));
      return item ? static_cast<LRESULT>(item->text.size()) : LB_ERR;
    }
    case LB_GETCOUNT:
      return st->list.Count();
    case LB_GETITEMDATA: {
      const ListItem* item = st->list.At(static_cast<int>(wParam));
      return item ? item->data : LB_ERR;
    }
    case LB_SETITEMDATA: {
      ListItem* item = st->list.At(static_cast<int>(wParam));
      if (!item) return LB_ERR;
      item->data = lParam;
      return TRUE;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return st->list.Find(static_cast<int>(wParam), text(), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = st->list.Find(static_cast<int>(wParam), text(), false);
      if (i < 0) return LB_ERR;
      st->list.selection = i;
      st->list.ScrollTo(i, RowsShown(hwnd, *st));
      Refresh(hwnd, *st);
      return i;
    }
    case LB_GETTOPINDEX:
      return st->list.top;
    case LB_SETTOPINDEX:
      if (!st->list.At(static_cast<int>(wParam))) return LB_ERR;
      st->list.top = static_cast<int>(wParam);
      Refresh(hwnd, *st);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace ce::controls
