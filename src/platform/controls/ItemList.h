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

// How many rows of that height the control shows (its client area inside the frame of WS_BORDER),
// at least one.
int RowsShown(HWND hwnd, int rowHeight);
// The scroll bar of WS_VSCROLL is shown only while not all `count` rows fit in the `shown` rows.
bool BarShown(HWND hwnd, int count, int shown);
// Where a control's `count` rows go, of which `shown` fit: its client area inside the frame of
// WS_BORDER, and left of the scroll bar while that is shown, else the whole width.
RECT RowsArea(HWND hwnd, int count, int shown);
// The first row shown of `count` rows of which `shown` fit: within 0 .. count - shown, so that no
// room is left below the last row when there are enough of them.
void ClampTop(int* top, int count, int shown);
// Scrolls the least that shows row `index`.
void ShowRow(int* top, int index, int count, int shown);
// The scroll bar of WS_VSCROLL right of the rows, with a thumb for the rows shown; drawn only while
// it is shown. The thumb is at least as long as the bar is wide, so that a finger can catch it.
void PaintScrollBar(HWND hwnd, HDC hdc, int top, int count, int shown);

// A finger on the bar: a press on the thumb catches it, and the first row shown then follows the
// finger until it is lifted. Each control keeps one; the control holds the capture meanwhile.
struct ThumbDrag {
  bool caught = false;
  bool moved = false;  // the finger moved since it caught the thumb
  int grabY = 0;       // client y of the press
  int grabTop = 0;     // the first row shown at the press
};
enum class BarPress { Missed, Paged, Caught };
// A press at the client point: on the thumb it catches it; elsewhere on the bar it pages up
// (upper half of the bar) or down. Missed: the point is not on the bar, or no bar is shown.
[[nodiscard]] BarPress PressScrollBar(HWND hwnd, int x, int y, int* top, int count, int shown, ThumbDrag* drag);
// A move of the finger while the thumb is caught: the rows scroll with the thumb. True when the
// first row shown changed.
bool DragThumb(HWND hwnd, int y, int* top, int count, int shown, ThumbDrag* drag);
// The finger lifted: a thumb caught and never moved was a tap, which pages as a tap on the bar
// does. False when the thumb was not caught.
bool ReleaseThumb(HWND hwnd, int y, int* top, int count, int shown, ThumbDrag* drag);

// Rows from `top` in `area`, each `rowHeight` high; `highlight` is drawn selected.
void PaintRows(HDC hdc, const RECT& area, const ItemList& list, int rowHeight, int highlight, HFONT font,
               bool enabled);
// The row under a client y within `area`, or -1.
int RowAt(const ItemList& list, const RECT& area, int rowHeight, int y);

}  // namespace ce::controls
