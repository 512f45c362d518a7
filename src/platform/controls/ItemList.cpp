// Item storage, search and row painting shared by the list box and the combo box.
#include "ItemList.h"

#include "ControlSupport.h"

#include <ce/shell.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace ce::controls {
namespace {

// Compares character by character after towlower, so the order follows the code values of the
// lowercased characters. When one text is a prefix of the other, the shorter sorts first: "ab"
// comes before "AbC".
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The size check comes first, so substr is never asked for more than the text holds. An empty
// prefix matches every text.
bool StartsNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

int ItemList::Add(const std::wstring& text, bool sorted) {
  int index = Count();
  if (sorted) {
    // find_if stops at the first item that compares greater, so an item equal to the new text
    // (ignoring case) stays ahead of it. Adding "b" to "a", "B", "c" stops at "c" and inserts at
    // index 2.
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const ListItem& item) { return CompareNoCase(item.text, text) > 0; });
    index = static_cast<int>(it - items_.begin());
  }
  return Insert(index, text);
}

int ItemList::Insert(int index, const std::wstring& text) {
  // Only -1 means append. Any other negative index, or one past Count, fails. An index equal to
  // Count also appends.
  if (index == -1) index = Count();
  if (index < 0 || index > Count()) return -1;
  items_.insert(items_.begin() + index, ListItem{text, 0});
  // A selection of -1 never moves here, because index is at least 0 by this point.
  if (selection >= index) ++selection;  // the selected item stays selected
  return index;
}

int ItemList::Delete(int index) {
  if (index < 0 || index >= Count()) return -1;
  items_.erase(items_.begin() + index);
  // Removing the selected item leaves no selection. A selection after the removed item shifts down
  // by one: with selection 5, deleting item 2 makes it 4.
  if (selection == index)
    selection = -1;
  else if (selection > index)
    --selection;
  // The rows shown are not known here, so top is only kept within the items. After the last item
  // goes, top becomes 0.
  top = std::clamp(top, 0, std::max(0, Count() - 1));
  return Count();
}

void ItemList::Clear() {
  items_.clear();
  selection = -1;
  top = 0;
}

const ListItem* ItemList::At(int index) const {
  return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr;
}
ListItem* ItemList::At(int index) { return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr; }

int ItemList::Find(int start, const std::wstring& text, bool exact) const {
  int n = Count();
  if (n == 0) return -1;
  // Any start outside -1 .. n-1 searches from the first item.
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    // k runs from 1 to n, so each index is visited once, starting just after `start` and wrapping,
    // with `start` itself last. With n = 4 and start = 2 the order is 3, 0, 1, 2.
    int i = (start + k) % n;
    const std::wstring& t = items_[static_cast<size_t>(i)].text;
    if (exact ? CompareNoCase(t, text) == 0 : StartsNoCase(t, text)) return i;
  }
  return -1;
}

void ItemList::ScrollTo(int index, int rows) { ShowRow(&top, index, Count(), rows); }

namespace {
// The scroll bar of WS_VSCROLL is as wide as the system says, finger-wide on a touch screen.
int BarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The client area inside the frame of WS_BORDER: the rows and the bar.
RECT InsideFrame(HWND hwnd) {
  RECT rc = ClientRectOf(hwnd);
  // Takes off one pixel on each side for the frame that Paint draws with FrameSolid.
  if (StyleOf(hwnd) & WS_BORDER) rc = RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  return rc;
}
}  // namespace

int RowsShown(HWND hwnd, int rowHeight) {
  RECT area = InsideFrame(hwnd);
  // The row height is floored at 1 so the division cannot be by zero. A 100-pixel area with
  // 18-pixel rows shows 5 rows.
  return std::max(1, static_cast<int>(area.bottom - area.top) / std::max(1, rowHeight));
}

bool BarShown(HWND hwnd, int count, int shown) { return (StyleOf(hwnd) & WS_VSCROLL) && count > shown; }

RECT RowsArea(HWND hwnd, int count, int shown) {
  RECT rc = InsideFrame(hwnd);
  // The bar's width is taken from the right only while the bar is shown, so the rows use the full
  // width otherwise.
  if (BarShown(hwnd, count, shown)) rc.right -= BarWidth();
  return rc;
}

// The max keeps the upper bound at 0 when all rows fit, which forces top to 0. With 10 rows and 4
// shown, top stays within 0 .. 6.
void ClampTop(int* top, int count, int shown) { *top = std::clamp(*top, 0, std::max(0, count - shown)); }

void ShowRow(int* top, int index, int count, int shown) {
  // A row that is already visible leaves top unchanged. With top 0 and 5 rows shown, index 7 sets
  // top to 3, so rows 3 .. 7 are visible. A negative index changes nothing.
  shown = std::max(1, shown);
  if (index < 0) return;
  if (index < *top) *top = index;
  if (index >= *top + shown) *top = index - shown + 1;
  ClampTop(top, count, shown);
}

namespace {

// Where the thumb of the bar sits, and how far it travels for the rows that can scroll.
struct Track {
  bool shown = false;  // the bar is shown
  RECT bar;
  int thumbTop = 0, thumbBottom = 0;
  int travel = 0;  // pixels the thumb can move
  int range = 0;   // rows the first row shown can move
};

Track TrackOf(HWND hwnd, int top, int count, int shown) {
  RECT area = RowsArea(hwnd, count, shown);
  Track t;
  t.shown = BarShown(hwnd, count, shown);
  // The bar fills the strip that RowsArea took off the right while the bar is shown.
  t.bar = RECT{area.right, area.top, area.right + BarWidth(), area.bottom};
  int height = std::max<int>(0, area.bottom - area.top);
  // The thumb's length is the share of rows that fit: a 200-pixel bar with 5 of 20 rows shown gets
  // 50 pixels. It is then raised to at least the bar's width and capped at the bar's height.
  int length = count > 0 ? height * std::min(shown, count) / count : height;
  length = std::min(height, std::max(length, BarWidth()));
  t.travel = height - length;
  t.range = std::max(0, count - shown);
  // Maps top over range onto travel. With travel 150, range 15 and top 5, the thumb sits 50 pixels
  // down.
  t.thumbTop = area.top + (t.range > 0 ? t.travel * std::clamp(top, 0, t.range) / t.range : 0);
  t.thumbBottom = t.thumbTop + length;
  return t;
}

bool OnBar(const Track& t, int x, int y) { return t.shown && x >= t.bar.left && y >= t.bar.top && y < t.bar.bottom; }

void Page(const Track& t, int y, int* top, int count, int shown) {
  *top += y < (t.bar.top + t.bar.bottom) / 2 ? -shown : shown;
  ClampTop(top, count, shown);
}

}  // namespace

void PaintScrollBar(HWND hwnd, HDC hdc, int top, int count, int shown) {
  Track t = TrackOf(hwnd, top, count, shown);
  if (!t.shown) return;
  FillSolid(hdc, t.bar, SysColor(COLOR_BTNFACE));
  RECT thumb{t.bar.left + 1, t.thumbTop, t.bar.right - 1, t.thumbBottom};
  FillSolid(hdc, thumb, SysColor(COLOR_BTNSHADOW));
}

BarPress PressScrollBar(HWND hwnd, int x, int y, int* top, int count, int shown, ThumbDrag* drag) {
  Track t = TrackOf(hwnd, *top, count, shown);
  if (!OnBar(t, x, y)) return BarPress::Missed;
  if (y >= t.thumbTop && y < t.thumbBottom) {
    *drag = ThumbDrag{true, false, y, *top};
    return BarPress::Caught;
  }
  Page(t, y, top, count, shown);
  return BarPress::Paged;
}

bool DragThumb(HWND hwnd, int y, int* top, int count, int shown, ThumbDrag* drag) {
  if (!drag->caught) return false;
  // Any move away from the press point counts as moved, even one that scrolls no rows.
  // ReleaseThumb uses this to tell a tap from a drag.
  if (y != drag->grabY) drag->moved = true;
  Track t = TrackOf(hwnd, drag->grabTop, count, shown);
  // A travel of zero means the thumb fills the bar, so there is nothing to drag.
  if (t.travel <= 0) return false;
  // The thumb keeps its place under the finger: the rows move by the finger's share of the travel.
  int next = drag->grabTop + static_cast<int>(std::lround(static_cast<double>(y - drag->grabY) * t.range / t.travel));
  ClampTop(&next, count, shown);
  if (next == *top) return false;
  *top = next;
  return true;
}

bool ReleaseThumb(HWND hwnd, int y, int* top, int count, int shown, ThumbDrag* drag) {
  if (!drag->caught) return false;
  // The lift point is applied first, as a last move.
  DragThumb(hwnd, y, top, count, shown, drag);
  // A tap on the thumb pages by the half of the bar it landed in, just as Page does for the rest
  // of the bar.
  if (!drag->moved) Page(TrackOf(hwnd, *top, count, shown), y, top, count, shown);
  *drag = ThumbDrag{};
  return true;
}

void PaintRows(HDC hdc, const RECT& area, const ItemList& list, int rowHeight, int highlight, HFONT font,
               bool enabled) {
  HGDIOBJ oldFont = SelectControlFont(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  // The DC's text colour is what the owner's WM_CTLCOLOR* left in it.
  COLORREF normal = SetTextColor(hdc, 0);
  if (!enabled) normal = SysColor(COLOR_GRAYTEXT);
  // Painting stops at the last item or at the bottom of the area, whichever comes first.
  for (int i = list.top, y = area.top; i < list.Count() && y < area.bottom; ++i, y += rowHeight) {
    // The last row is cut at the bottom of the area, so a part row is drawn only up to it.
    RECT row{area.left, y, area.right, std::min<LONG>(y + rowHeight, area.bottom)};
    if (i == highlight) {
      FillSolid(hdc, row, SysColor(COLOR_HIGHLIGHT));
      SetTextColor(hdc, SysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(hdc, normal);
    }
    RECT text{row.left + 2, row.top, row.right - 2, row.bottom};
    DrawTextW(hdc, list.At(i)->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(hdc, oldFont);
}

int RowAt(const ItemList& list, const RECT& area, int rowHeight, int y) {
  if (y < area.top || y >= area.bottom || rowHeight <= 0) return -1;
  // With top 10, 20-pixel rows and y 45 pixels below area.top, the row is 10 + 2 = 12. A y below
  // the last item gives -1.
  int i = list.top + (y - area.top) / rowHeight;
  return i < list.Count() ? i : -1;
}

}  // namespace ce::controls
