// The items of a list box or of a combo box's list: texts with their data, the selection and the
// first row shown, and the painting of the rows.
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

  // Makes the selection visible among `rows` rows.
  void ScrollTo(int index, int rows);

 private:
  std::vector<ListItem> items_;
};

// Rows from `top` in `area`, each `rowHeight` high; `highlight` is drawn selected.
void PaintRows(HDC hdc, const RECT& area, const ItemList& list, int rowHeight, int highlight, HFONT font,
               bool enabled);
// The row under a client y within `area`, or -1.
int RowAt(const ItemList& list, const RECT& area, int rowHeight, int y);

}  // namespace ce::controls
