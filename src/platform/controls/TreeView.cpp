// The tree view (SysTreeView32): items with images from an image list, expanding and collapsing
// with TVN_ITEMEXPANDING/TVN_ITEMEXPANDED, one selected item with TVN_SELCHANGING/TVN_SELCHANGED.
//
// The parent's notification handlers may insert and delete items (a folder is listed while it
// expands), so after every notification the items are looked up again by handle.
#include "ControlSupport.h"
#include "ItemList.h"
#include "TreeModel.h"

#include <algorithm>

namespace ce::controls {
namespace {

// How far each level of the tree sits right of its parent; the expand button fills that cell.
int Indent() { return Scaled(16); }

// The selection is held as a handle rather than a pointer, so after any notification it can be
// checked with Find and found missing if the parent deleted it. The font and focus fields come
// from the shared RowsState.
struct TreeState : RowsState {
  TreeModel model;
  HTREEITEM selected = nullptr;
  HIMAGELIST images = nullptr;  // the caller's; not owned
  int top = 0;                  // first visible row shown
  ThumbDrag drag;
};

// The row is as tall as the larger of the icon and the font, plus Scaled(2); a 16-pixel icon with
// a 13-pixel font gives 16 + Scaled(2).
int RowHeight(const TreeState& st) {
  int cx = 0, cy = 0;
  if (st.images) ImageList_GetIconSize(st.images, &cx, &cy);
  return std::max(cy, FontHeight(st.font)) + Scaled(2);
}

int RowsShown(HWND hwnd, const TreeState& st) { return ce::controls::RowsShown(hwnd, RowHeight(st)); }

// The visible-row list is rebuilt on every call, so each call walks all expanded items.
int VisibleCount(const TreeState& st) { return static_cast<int>(st.model.VisibleRows().size()); }

// Keeps st.top within range for the current number of visible rows and the rows that fit. Call it
// after anything that changes either count.
void ClampTop(HWND hwnd, TreeState& st) { ce::controls::ClampTop(&st.top, VisibleCount(st), RowsShown(hwnd, st)); }

RECT RowsArea(HWND hwnd, const TreeState& st) {
  return ce::controls::RowsArea(hwnd, VisibleCount(st), RowsShown(hwnd, st));
}

// A tree has a scroll bar of its own while its rows do not fit (unless TVS_NOSCROLL), whether it
// was made with WS_VSCROLL or not; the style tells the shared row code. Looked at before the rows
// are drawn or hit.
void FitScrollBar(HWND hwnd, const TreeState& st) {
  DWORD style = StyleOf(hwnd);
  bool bar = !(style & TVS_NOSCROLL) && VisibleCount(st) > RowsShown(hwnd, st);
  // The style is written only when the bar's presence must change, whether adding or removing
  // WS_VSCROLL.
  if (bar != ((style & WS_VSCROLL) != 0))
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(bar ? style | WS_VSCROLL : style & ~WS_VSCROLL));
}

// Where the parts of a row lie: the expand button's cell, the image, the text.
struct RowLayout {
  RECT row;
  RECT button;
  int imageX;
  RECT text;
};

RowLayout LayoutRow(HWND hwnd, const TreeState& st, const TreeItem* item, int rowIndex) {
  RECT area = RowsArea(hwnd, st);
  int h = RowHeight(st);
  // Rows above st.top get a negative y, so the rectangles of rows scrolled out of view lie outside
  // the rows area.
  int y = area.top + (rowIndex - st.top) * h;
  DWORD style = StyleOf(hwnd);
  // Only when TVS_LINESATROOT and TVS_HASBUTTONS are both set do top-level items get an indent
  // cell for their button. Otherwise a depth-0 item has level 0 and no button cell.
  int level = item->Depth() + ((style & (TVS_LINESATROOT | TVS_HASBUTTONS)) == (TVS_LINESATROOT | TVS_HASBUTTONS) ? 1 : 0);
  int x = area.left + level * Indent();
  RowLayout lay{};
  lay.row = RECT{area.left, y, area.right, y + h};
  // At level 0 the button cell has zero width, which is how Paint and Tap know no button is drawn
  // or hit there.
  lay.button = level > 0 ? RECT{x - Indent(), y, x, y + h} : RECT{x, y, x, y + h};
  lay.imageX = x + 1;
  int cx = 0, cy = 0;
  // The image takes its width plus a 3-pixel gap, and the text starts after it.
  if (st.images && ImageList_GetIconSize(st.images, &cx, &cy)) x += cx + 3;
  // The text is measured in a memory device context with the control's font selected, so the width
  // matches what Paint draws. The 4 extra pixels allow for the 2-pixel offset Paint adds on the
  // left.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(dc, st.font);
  SIZE size{};
  GetTextExtentPoint32W(dc, item->text.c_str(), static_cast<int>(item->text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  lay.text = RECT{x, y, x + size.cx + 4, y + h};
  return lay;
}

// ---- Notifications -------------------------------------------------------------------------

LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, const TreeItem* oldItem, const TreeItem* newItem) {
  // action carries a TVC_ cause for selection or a TVE_ code for expansion. The parent's nonzero
  // reply to the -ING notifications vetoes the change.
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemOld = NotifyItem(oldItem);
  nm.itemNew = NotifyItem(newItem);
  return NotifyParent(hwnd, code, &nm.hdr);
}

// ---- Selection and expansion ---------------------------------------------------------------

void EnsureVisible(HWND hwnd, TreeState& st, HTREEITEM handle);

// Returns FALSE for an unknown handle, for a parent veto, or for an item deleted during
// TVN_SELCHANGING. A null handle clears the selection.
BOOL SelectItem(HWND hwnd, TreeState& st, HTREEITEM handle, UINT cause) {
  TreeItem* item = handle ? st.model.Find(handle) : nullptr;
  if (handle && !item) return FALSE;
  // Reselecting the current item sends no notifications, but it still scrolls the item into view.
  if (handle == st.selected) {
    if (item) EnsureVisible(hwnd, st, handle);
    return TRUE;
  }
  TreeItem* old = st.model.Find(st.selected);
  if (NotifyTree(hwnd, TVN_SELCHANGING, cause, old, item)) return FALSE;
  // Both items are looked up again because the TVN_SELCHANGING handler may have deleted items,
  // including the old selection.
  old = st.model.Find(st.selected);
  item = handle ? st.model.Find(handle) : nullptr;
  if (handle && !item) return FALSE;  // deleted by the parent meanwhile
  if (old) old->state &= ~static_cast<UINT>(TVIS_SELECTED);
  if (item) item->state |= TVIS_SELECTED;
  // st.selected is updated before the repaint and before TVN_SELCHANGED, so the parent's handler
  // sees the new selection in place.
  st.selected = handle;
  Refresh(hwnd, st);
  NotifyTree(hwnd, TVN_SELCHANGED, cause, old, item);
  // EnsureVisible may expand collapsed ancestors, which can send expansion notifications after
  // TVN_SELCHANGED.
  if (handle) EnsureVisible(hwnd, st, handle);
  return TRUE;
}

// Expands or collapses. `byUser` notifies always; TVM_EXPAND notifies the first expansion only.
BOOL Expand(HWND hwnd, TreeState& st, HTREEITEM handle, UINT code, bool byUser) {
  TreeItem* item = st.model.Find(handle);
  if (!item) return FALSE;
  // Masking with TVE_TOGGLE yields expand, collapse, both bits (meaning toggle) or neither. A
  // toggle resolves from the item's current state, and neither fails below.
  UINT what = code & TVE_TOGGLE;
  if (what == TVE_TOGGLE) what = item->Expanded() ? TVE_COLLAPSE : TVE_EXPAND;
  if (what == TVE_EXPAND) {
    // HasChildren follows cChildren when it has been set, so an item with cChildren = 1 and no
    // real children can expand, and the parent can fill it in while handling TVN_ITEMEXPANDING.
    if (item->Expanded() || !item->HasChildren()) return FALSE;
  } else if (what == TVE_COLLAPSE) {
    // TVE_COLLAPSERESET is accepted on an already collapsed item so that its children can still be
    // dropped.
    if (!item->Expanded() && !(code & TVE_COLLAPSERESET)) return FALSE;
  } else {
    return FALSE;
  }
  // Without byUser, only an expansion that has not happened before notifies; after a collapse, a
  // second TVM_EXPAND is silent because TVIS_EXPANDEDONCE stays set.
  bool notify = byUser || (what == TVE_EXPAND && !(item->state & TVIS_EXPANDEDONCE));
  if (notify && NotifyTree(hwnd, TVN_ITEMEXPANDING, what, nullptr, item)) return FALSE;
  item = st.model.Find(handle);
  if (!item) return FALSE;
  if (what == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~static_cast<UINT>(TVIS_EXPANDED);
    // A hidden selection moves up to the collapsed item.
    if (TreeModel::IsDescendant(item, st.model.Find(st.selected))) {
      // This selection change can itself be vetoed, leaving the selection inside the collapsed
      // subtree.
      SelectItem(hwnd, st, handle, TVC_UNKNOWN);
      item = st.model.Find(handle);
      if (!item) return FALSE;
    }
    if (code & TVE_COLLAPSERESET) {
      item->state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
      // If the parent refused to move the selection, the selected handle is about to be destroyed
      // with the children, so it is cleared without notification.
      if (TreeModel::IsDescendant(item, st.model.Find(st.selected))) st.selected = nullptr;  // the parent refused
      while (!item->children.empty()) st.model.Remove(item->children.back());
    }
  }
  // Collapsing or dropping children reduces the visible rows, so st.top is clamped again before
  // the repaint.
  ClampTop(hwnd, st);
  Refresh(hwnd, st);
  if (notify) {
    item = st.model.Find(handle);
    if (item) NotifyTree(hwnd, TVN_ITEMEXPANDED, what, nullptr, item);
  }
  return TRUE;
}

// Opens the item's ancestors and scrolls its row into view.
void EnsureVisible(HWND hwnd, TreeState& st, HTREEITEM handle) {
  TreeItem* item = st.model.Find(handle);
  if (!item) return;
  std::vector<HTREEITEM> ancestors;
  // Handles are collected first and the ancestors expanded from the outermost down, because each
  // expansion can notify the parent and invalidate item pointers.
  for (TreeItem* p = item->parent; p; p = p->parent) ancestors.push_back(p->handle);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    TreeItem* p = st.model.Find(*it);
    if (p && !p->Expanded()) Expand(hwnd, st, *it, TVE_EXPAND, false);
  }
  item = st.model.Find(handle);
  if (!item) return;
  std::vector<TreeItem*> rows = st.model.VisibleRows();
  auto at = std::find(rows.begin(), rows.end(), item);
  if (at == rows.end()) return;
  // ShowRow moves st.top so the item's index falls among the rows shown.
  ShowRow(&st.top, static_cast<int>(at - rows.begin()), static_cast<int>(rows.size()), RowsShown(hwnd, st));
  Refresh(hwnd, st);
}

void DeleteItem(HWND hwnd, TreeState& st, HTREEITEM handle) {
  // A null handle or TVI_ROOT deletes every item and resets the selection and scroll position,
  // without notifications.
  if (!handle || handle == TVI_ROOT) {
    st.model.Clear();
    st.selected = nullptr;
    st.top = 0;
    Refresh(hwnd, st);
    return;
  }
  TreeItem* item = st.model.Find(handle);
  if (!item) return;
  TreeItem* sel = st.model.Find(st.selected);
  // If the selection is the deleted item or lies inside its subtree, the parent gets
  // TVIS_SELECTED, so ReadItem reports it as selected.
  if (sel == item || TreeModel::IsDescendant(item, sel)) {
    // The selection moves to the parent (none for a top-level item), without notifications.
    st.selected = item->parent ? item->parent->handle : nullptr;
    if (item->parent) item->parent->state |= TVIS_SELECTED;
  }
  // Remove destroys the item and all its descendants, so neither item nor sel may be used after
  // this line.
  st.model.Remove(item);
  ClampTop(hwnd, st);
  Refresh(hwnd, st);
}

// Answers TVM_GETNEXTITEM relationships. An unknown code, or an unknown handle where one is
// needed, gives null.
HTREEITEM NextItem(const TreeState& st, HTREEITEM handle, UINT code) {
  TreeItem* item = st.model.Find(handle);
  auto sibling = [&](int step) -> HTREEITEM {
    if (!item) return nullptr;
    const std::vector<TreeItem*>& list = item->parent ? item->parent->children : st.model.Roots();
    auto it = std::find(list.begin(), list.end(), item);
    int i = static_cast<int>(it - list.begin()) + step;
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)]->handle : nullptr;
  };
  switch (code) {
    case TVGN_ROOT:
      return st.model.Roots().empty() ? nullptr : st.model.Roots().front()->handle;
    case TVGN_CARET:
      return st.selected;
    case TVGN_CHILD:
      // The child of a null handle or of TVI_ROOT is the first top-level item.
      if (!handle || handle == TVI_ROOT) return NextItem(st, nullptr, TVGN_ROOT);
      return item && !item->children.empty() ? item->children.front()->handle : nullptr;
    case TVGN_NEXT:
      return sibling(1);
    case TVGN_PREVIOUS:
      return sibling(-1);
    case TVGN_PARENT:
      return item && item->parent ? item->parent->handle : nullptr;
    case TVGN_FIRSTVISIBLE: {
      std::vector<TreeItem*> rows = st.model.VisibleRows();
      // st.top indexes the visible-row list, so the first visible item is the row at that index.
      return st.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(st.top)]->handle : nullptr;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      std::vector<TreeItem*> rows = st.model.VisibleRows();
      auto it = std::find(rows.begin(), rows.end(), item);
      if (!item || it == rows.end()) return nullptr;
      // For example, with visible rows [A, A1, B], the previous visible item from A1 is A and the
      // next is B.
      int i = static_cast<int>(it - rows.begin()) + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      return i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(i)]->handle : nullptr;
    }
  }
  return nullptr;
}

// ---- Painting ------------------------------------------------------------------------------

void PaintButton(HDC hdc, const RECT& cell, bool expanded) {
  // Draws a box of 2 * half + 1 pixels around the cell's centre with a horizontal stroke. The
  // vertical stroke is added only when collapsed, so a plus means the item can expand.
  int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  const int half = Scaled(4), arm = Scaled(2), stroke = Scaled(1);
  RECT box{cx - half, cy - half, cx + half + 1, cy + half + 1};
  FillSolid(hdc, box, SysColor(COLOR_WINDOW));
  for (int i = 0; i < stroke; ++i) {
    RECT frame{box.left + i, box.top + i, box.right - i, box.bottom - i};
    FrameSolid(hdc, frame, SysColor(COLOR_BTNSHADOW));
  }
  RECT minus{cx - arm, cy, cx + arm + 1, cy + stroke};
  FillSolid(hdc, minus, SysColor(COLOR_WINDOWTEXT));
  if (!expanded) {
    RECT bar{cx, cy - arm, cx + stroke, cy + arm + 1};
    FillSolid(hdc, bar, SysColor(COLOR_WINDOWTEXT));
  }
}

void Paint(HWND hwnd, const TreeState& st, HDC hdc) {
  // The scroll bar is settled first because RowsArea and RowsShown depend on whether WS_VSCROLL is
  // set.
  FitScrollBar(hwnd, st);
  RECT rc = ClientRectOf(hwnd);
  DWORD style = StyleOf(hwnd);
  FillSolid(hdc, rc, SysColor(COLOR_WINDOW));
  if (style & WS_BORDER) FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  RECT area = RowsArea(hwnd, st);
  std::vector<TreeItem*> rows = st.model.VisibleRows();
  HGDIOBJ oldFont = SelectControlFont(hdc, st.font);
  SetBkMode(hdc, TRANSPARENT);
  int cx = 0, cy = 0;
  bool images = st.images && ImageList_GetIconSize(st.images, &cx, &cy);
  int shown = RowsShown(hwnd, st);
  for (int i = st.top; i < static_cast<int>(rows.size()) && i < st.top + shown + 1; ++i) {
    const TreeItem* item = rows[static_cast<size_t>(i)];
    RowLayout lay = LayoutRow(hwnd, st, item, i);
    if (lay.row.top >= area.bottom) break;
    bool hasButton = (style & TVS_HASBUTTONS) && item->HasChildren() && lay.button.right > lay.button.left;
    if (hasButton) PaintButton(hdc, lay.button, item->Expanded());
    bool selected = item->handle == st.selected;
    if (images) {
      int index = selected ? item->selectedImage : item->image;
      ImageList_Draw(st.images, index, hdc, lay.imageX, lay.row.top + (lay.row.bottom - lay.row.top - cy) / 2, ILD_NORMAL);
    }
    // Only the text rectangle is highlighted, not the button cell or the image.
    if (selected) FillSolid(hdc, lay.text, SysColor(COLOR_HIGHLIGHT));
    SetTextColor(hdc, SysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text{lay.text.left + 2, lay.text.top, lay.text.right, lay.text.bottom};
    DrawTextW(hdc, item->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (selected && st.focused) DrawFocusRect(hdc, &lay.text);
  }
  SelectObject(hdc, oldFont);
  // The scroll bar is drawn after the rows so it sits over them.
  PaintScrollBar(hwnd, hdc, st.top, static_cast<int>(rows.size()), shown);
}

// ---- Input ---------------------------------------------------------------------------------

void Tap(HWND hwnd, TreeState& st, int x, int y, bool doubleTap) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  FitScrollBar(hwnd, st);
  // A press on the scroll bar is handled first: Paged has already moved st.top, and Caught starts
  // a thumb drag that needs mouse capture.
  switch (PressScrollBar(hwnd, x, y, &st.top, VisibleCount(st), RowsShown(hwnd, st), &st.drag)) {
    case BarPress::Paged:
      Refresh(hwnd, st);
      return;
    case BarPress::Caught:
      SetCapture(hwnd);  // until the finger lifts, wherever it goes
      return;
    case BarPress::Missed:
      break;
  }
  RECT area = RowsArea(hwnd, st);
  if (y < area.top) return;
  // With a row height of 20, area.top 0 and st.top 5, a tap at y = 47 hits row index 5 + 2 = 7.
  int index = st.top + (y - area.top) / RowHeight(st);
  std::vector<TreeItem*> rows = st.model.VisibleRows();
  if (index >= static_cast<int>(rows.size())) return;
  TreeItem* item = rows[static_cast<size_t>(index)];
  RowLayout lay = LayoutRow(hwnd, st, item, index);
  HTREEITEM handle = item->handle;
  // A tap inside the button cell of an item with children toggles it without changing the
  // selection.
  bool onButton = (StyleOf(hwnd) & TVS_HASBUTTONS) && item->HasChildren() && x >= lay.button.left && x < lay.button.right;
  if (onButton) {
    Expand(hwnd, st, handle, TVE_TOGGLE, true);
    return;
  }
  SelectItem(hwnd, st, handle, TVC_BYMOUSE);
  // A double tap first selects the item, then toggles it; the class's CS_DBLCLKS is what delivers
  // WM_LBUTTONDBLCLK.
  if (doubleTap) Expand(hwnd, st, handle, TVE_TOGGLE, true);
}

void KeyDown(HWND hwnd, TreeState& st, WPARAM key) {
  std::vector<TreeItem*> rows = st.model.VisibleRows();
  if (rows.empty()) return;
  TreeItem* sel = st.model.Find(st.selected);
  auto at = std::find(rows.begin(), rows.end(), sel);
  // With no visible selection the index is -1, so both Up and Down select row 0.
  int index = at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  int last = static_cast<int>(rows.size()) - 1;
  auto selectRow = [&](int i) {
    i = std::clamp(i, 0, last);
    SelectItem(hwnd, st, rows[static_cast<size_t>(i)]->handle, TVC_BYKEYBOARD);
  };
  int page = RowsShown(hwnd, st);
  switch (key) {
    case VK_UP:
      selectRow(index < 0 ? 0 : index - 1);
      break;
    case VK_DOWN:
      selectRow(index + 1);
      break;
    case VK_PRIOR:
      // Page moves go one row less than a page; with 10 rows shown, Page Up from row 25 selects
      // row 16. selectRow clamps the target to the list.
      selectRow(index - page + 1);
      break;
    case VK_NEXT:
      selectRow(index + page - 1);
      break;
    case VK_HOME:
      selectRow(0);
      break;
    case VK_END:
      selectRow(last);
      break;
    case VK_RIGHT:
      // Right expands a collapsed item that has children, and on an already expanded item moves to
      // its first child.
      if (!sel) break;
      if (!sel->Expanded() && sel->HasChildren())
        Expand(hwnd, st, sel->handle, TVE_EXPAND, true);
      else if (sel->Expanded() && !sel->children.empty())
        SelectItem(hwnd, st, sel->children.front()->handle, TVC_BYKEYBOARD);
      break;
    case VK_LEFT:
      if (!sel) break;
      // Left collapses an expanded item; on a collapsed item it moves to the parent.
      if (sel->Expanded())
        Expand(hwnd, st, sel->handle, TVE_COLLAPSE, true);
      else if (sel->parent)
        SelectItem(hwnd, st, sel->parent->handle, TVC_BYKEYBOARD);
      break;
  }
}

BOOL ItemRect(HWND hwnd, const TreeState& st, BOOL textOnly, RECT* rect) {
  if (!rect) return FALSE;
  FitScrollBar(hwnd, st);
  // By TVM_GETITEMRECT's convention the caller stores the item's handle at the start of the RECT,
  // so it is read here before the rectangle is overwritten.
  TreeItem* item = st.model.Find(*reinterpret_cast<HTREEITEM*>(rect));
  // An item under a collapsed ancestor has no row and gives FALSE. A row scrolled out of view
  // still gets a rectangle, lying outside the rows area.
  if (!item || !TreeModel::IsShown(item)) return FALSE;
  std::vector<TreeItem*> rows = st.model.VisibleRows();
  int index = static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
  RowLayout lay = LayoutRow(hwnd, st, item, index);
  *rect = textOnly ? lay.text : lay.row;
  return TRUE;
}

LRESULT Handle(HWND hwnd, TreeState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      // Asks a dialog to pass arrow keys and characters to the tree rather than using them for
      // dialog navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
      ClampTop(hwnd, st);
      Refresh(hwnd, st);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Tap(hwnd, st, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (DragThumb(hwnd, GET_Y_LPARAM(lParam), &st.top, VisibleCount(st), RowsShown(hwnd, st), &st.drag))
        Refresh(hwnd, st);
      return 0;
    case WM_LBUTTONUP:
      if (ReleaseThumb(hwnd, GET_Y_LPARAM(lParam), &st.top, VisibleCount(st), RowsShown(hwnd, st), &st.drag)) {
        Refresh(hwnd, st);
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      st.drag = ThumbDrag{};  // the thumb stays where the finger left it
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, st, wParam);
      return 0;
    case TVM_INSERTITEMW: {
      const auto* insert = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
      // Inserting sends no notifications; a null structure or an unknown parent returns a null
      // handle.
      TreeItem* item = insert ? st.model.Insert(*insert) : nullptr;
      if (item) Refresh(hwnd, st);
      return reinterpret_cast<LRESULT>(item ? item->handle : nullptr);
    }
    case TVM_DELETEITEM: {
      auto handle = reinterpret_cast<HTREEITEM>(lParam);
      // An unknown handle fails here; a null handle or TVI_ROOT goes on to clear the whole tree.
      if (handle && handle != TVI_ROOT && !st.model.Find(handle)) return FALSE;
      DeleteItem(hwnd, st, handle);
      return TRUE;
    }
    case TVM_EXPAND:
      // Programmatic expansion passes false, so only a first expansion notifies the parent.
      return Expand(hwnd, st, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false);
    case TVM_GETITEMRECT:
      return ItemRect(hwnd, st, static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam));
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(st.model.Count());
    case TVM_GETIMAGELIST:
      // Only the normal image list is kept; requests for any other list type get 0.
      return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(st.images) : 0;
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL) return 0;
      HIMAGELIST old = st.images;
      st.images = reinterpret_cast<HIMAGELIST>(lParam);
      // A new image list can change the row height and with it the rows that fit, so st.top is
      // clamped again.
      ClampTop(hwnd, st);
      Refresh(hwnd, st);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(NextItem(st, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM: {
      auto handle = reinterpret_cast<HTREEITEM>(lParam);
      if (wParam == TVGN_CARET) return SelectItem(hwnd, st, handle, TVC_UNKNOWN);
      // TVGN_FIRSTVISIBLE opens the item's ancestors, then makes the item the top row; ClampTop
      // may pull st.top back when the item is near the end.
      if (wParam == TVGN_FIRSTVISIBLE && st.model.Find(handle)) {
        EnsureVisible(hwnd, st, handle);
        std::vector<TreeItem*> rows = st.model.VisibleRows();
        // The item is found again because EnsureVisible may have notified the parent. If it has
        // vanished, the index equals the row count and ClampTop brings it back into range.
        st.top = static_cast<int>(std::find(rows.begin(), rows.end(), st.model.Find(handle)) - rows.begin());
        ClampTop(hwnd, st);
        Refresh(hwnd, st);
        return TRUE;
      }
      return FALSE;
    }
    case TVM_ENSUREVISIBLE:
      if (!st.model.Find(reinterpret_cast<HTREEITEM>(lParam))) return FALSE;
      EnsureVisible(hwnd, st, reinterpret_cast<HTREEITEM>(lParam));
      return TRUE;
    case TVM_GETITEMW: {
      auto* item = reinterpret_cast<TVITEMW*>(lParam);
      TreeItem* found = item ? st.model.Find(item->hItem) : nullptr;
      if (!found) return FALSE;
      ReadItem(found, item);
      return TRUE;
    }
    case TVM_SETITEMW: {
      const auto* item = reinterpret_cast<const TVITEMW*>(lParam);
      TreeItem* found = item ? st.model.Find(item->hItem) : nullptr;
      if (!found) return FALSE;
      ApplyItem(found, *item);
      // TVIF_STATE can expand or collapse an item here without notifications, so the visible rows
      // may change and st.top is clamped again.
      ClampTop(hwnd, st);
      Refresh(hwnd, st);
      return TRUE;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<TreeState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
