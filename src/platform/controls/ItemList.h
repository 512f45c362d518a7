// The items of a list box or of a combo box's list: texts with their data, the selection and the
// first row shown, and the painting of the rows; and the scrolled rows that the list box, the
// combo box's list and the tree view share: the rows' area, the first row shown, the scroll bar.
#pragma once

#include <ce/gdi.h>
#include <ce/types.h>

#include <string>
#include <vector>

namespace ce::controls {

struct ListItem {
  std::wstring text;
  LPARAM data = 0;
};

class ItemList {
 public:
  // Returns the new item's index. Sorted: before the first item that compares greater (case
  // is ignored), else at the end.
  int Add(const std::wstring& text, bool sorted);
  // index -1 = the end. Returns the index, or -1 when index is past the end.
  int Insert(int index, const std::wstring& text);
  // Returns the number of items left, or -1 for a bad index.
  int Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  const ListItem* At(int index) const;
  ListItem* At(int index);
  // The first item after `start` (-1 = from the first) whose text starts with (exact: equals)
  // `text` without regard to case, wrapping around; -1 when none.
  int Find(int start, const std::wstring& text, bool exact) const;

  int selection = -1;  // -1: none
  int top = 0;         // first row shown

  // Scrolls the least that shows the item among `rows` rows.
  void ScrollTo(int index, int rows);

 private:
  std::vector<ListItem> items_;
};

// ---- Scrolled rows -------------------------------------------------------------------------

// Where a control's rows go: its client area inside the frame of WS_BORDER and left of the
// scroll bar of WS_VSCROLL.
RECT RowsArea(HWND hwnd);
// How many rows of that height the area shows, at least one.
int RowsShown(HWND hwnd, int rowHeight);
// The first row shown of `count` rows of which `shown` fit: within 0 .. count - shown, so that no
// room is left below the last row when there are enough of them.
void ClampTop(int* top, int count, int shown);
// Scrolls the least that shows row `index`.
void ShowRow(int* top, int index, int count, int shown);
// The scroll bar of WS_VSCROLL right of the rows, with a thumb for the rows shown; drawn only when
// not all rows fit.
void PaintScrollBar(HWND hwnd, HDC hdc, int top, int count, int shown);
// A tap at the client point on that bar pages up (upper half) or down; false when the point is
// not on the bar.
bool PageByScrollBar(HWND hwnd, int x, int y, int* top, int count, int shown);

// Rows from `top` in `area`, each `rowHeight` high; `highlight` is drawn selected.
void PaintRows(HDC hdc, const RECT& area, const ItemList& list, int rowHeight, int highlight, HFONT font,
               bool enabled);
// The row under a client y within `area`, or -1.
int RowAt(const ItemList& list, const RECT& area, int rowHeight, int y);

}  // namespace ce::controls
