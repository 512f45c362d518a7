// The scroll bar of the scrolled rows (list box, tree view, a combo box's open list) under a finger:
// the thumb follows a drag and scrolls the rows as it moves, and a tap on the bar pages; rows that
// all fit show no bar and take its room.
#include "ControlTestSupport.h"

namespace {

class ScrollBarTest : public ControlTest {
 protected:
  static constexpr int kRows = 100;

  static HWND ListBox(ScrollBarTest* t) {
    HWND list = t->Make(WC_LISTBOXW, L"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 9, 10, 10, 150, 200);
    for (int i = 0; i < kRows; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name(i).c_str()));
    return list;
  }
  static int ListTop(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); }
  static int ListSelection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

  // Made without WS_VSCROLL, as the main dialog's tree is: a tree shows its bar by itself.
  static HWND Tree(ScrollBarTest* t) {
    HWND tree = t->Make(WC_TREEVIEWW, L"", TVS_HASBUTTONS | WS_BORDER, 13, 10, 10, 150, 200);
    for (int i = 0; i < kRows; ++i) {
      std::wstring text = Name(i);
      TVINSERTSTRUCTW ins{};
      ins.hParent = TVI_ROOT;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_PARAM;
      ins.item.pszText = text.data();
      ins.item.lParam = i;
      TreeView_InsertItem(tree, &ins);
    }
    return tree;
  }
  static int ItemIndex(HWND tree, HTREEITEM item) {
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    return item && TreeView_GetItem(tree, &tv) ? static_cast<int>(tv.lParam) : -1;
  }
  static int TreeTop(HWND tree) { return ItemIndex(tree, TreeView_GetNextItem(tree, nullptr, TVGN_FIRSTVISIBLE)); }
  static int TreeSelection(HWND tree) { return ItemIndex(tree, TreeView_GetSelection(tree)); }

  static std::wstring Name(int i) { return L"row " + std::to_wstring(1000 + i); }

  // Three rows, the first selected, in a window with room for more; *rows: the window they are in.
  static HWND ShortListBox(ScrollBarTest* t, HWND* rows) {
    HWND list = t->Make(WC_LISTBOXW, L"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 9, 10, 10, 150, 200);
    for (int i = 0; i < 3; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name(i).c_str()));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    *rows = list;
    return list;
  }
  // The same in a combo box's list, opened.
  static HWND ShortComboList(ScrollBarTest* t, HWND* rows) {
    HWND combo = t->Make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 21, 10, 10, 150, 200);
    for (int i = 0; i < 3; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name(i).c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    TapAt(combo, 5, 5);
    *rows = FindWindowW(WC_COMBOLBOXW, nullptr);
    return combo;
  }
  static int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

  // The middle of the bar right of the rows (inside the border), in client coordinates.
  static int BarX(HWND w) { return ClientRectOf(w).right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2; }
  static bool ThumbAt(HWND w, int y) { return Same565(PixelAt(w, BarX(w), y), GetSysColor(COLOR_BTNSHADOW)); }
  // The thumb's first and last client rows of pixels; {-1, -1} when there is none.
  static std::pair<int, int> Thumb(HWND w) {
    int first = -1, last = -1;
    for (int y = 0; y < ClientRectOf(w).bottom; ++y) {
      if (!ThumbAt(w, y)) continue;
      if (first < 0) first = y;
      last = y;
    }
    return {first, last};
  }
  static void Down(HWND w, int y) {
    POINT p = OnScreen(w, BarX(w), y);
    ce::desktop::PointerDown(p.x, p.y);
    Pump();
  }
  static void MoveTo(HWND w, int x, int y) {
    POINT p = OnScreen(w, x, y);
    ce::desktop::PointerMove(p.x, p.y);
    Pump();
  }
  static void Up(HWND w, int x, int y) {
    POINT p = OnScreen(w, x, y);
    ce::desktop::PointerUp(p.x, p.y);
    Pump();
  }
};

TEST_F(ScrollBarTest, TheThumbFollowsTheFingerAndATapOnTheBarPages) {
  struct Row {
    const char* label;
    HWND (*make)(ScrollBarTest*);
    int (*top)(HWND);
    int (*selection)(HWND);
  };
  const Row rows[] = {
      {"list box", &ListBox, &ListTop, &ListSelection},
      {"tree view", &Tree, &TreeTop, &TreeSelection},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND w = row.make(this);
    SetFocus(w);
    Pump();
    const auto [thumbTop, thumbBottom] = Thumb(w);
    ASSERT_GE(thumbTop, 0) << "a thumb for the rows shown";
    const int grab = (thumbTop + thumbBottom) / 2;
    ClearNotes();

    Down(w, grab);
    EXPECT_EQ(row.top(w), 0) << "catching the thumb scrolls nothing";
    int previous = 0;
    for (int dy : {15, 40, 80}) {
      SCOPED_TRACE(dy);
      MoveTo(w, BarX(w), grab + dy);
      EXPECT_GT(row.top(w), previous) << "the rows scroll as the thumb moves";
      EXPECT_TRUE(ThumbAt(w, grab + dy)) << "the thumb under the finger";
      previous = row.top(w);
    }
    MoveTo(w, BarX(w), ClientRectOf(w).bottom + 200);
    const int last = row.top(w);
    MoveTo(w, BarX(w), ClientRectOf(w).bottom - 2);
    EXPECT_EQ(row.top(w), last) << "the thumb stops at the bar's end with the last rows shown";
    const int shown = kRows - last;
    EXPECT_GT(shown, 3);
    EXPECT_LT(shown, 20);
    MoveTo(w, 5, grab);  // back up, the finger off the bar
    EXPECT_EQ(row.top(w), 0) << "the thumb still follows";
    Up(w, 5, grab);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(row.selection(w), -1) << "a drag chooses nothing";
    EXPECT_EQ(Notes(), std::vector<Note>{});

    TapAt(w, BarX(w), ClientRectOf(w).bottom - 4);
    EXPECT_EQ(row.top(w), shown) << "a tap in the lower trough pages down";
    const auto [pagedTop, pagedBottom] = Thumb(w);
    TapAt(w, BarX(w), (pagedTop + pagedBottom) / 2);
    EXPECT_EQ(row.top(w), 0) << "a tap on the thumb in the upper half pages up, as a tap there did";
    EXPECT_EQ(row.selection(w), -1);
    DestroyWindow(w);
  }
}

// The time zones of the GPS page: a downward drag of the open list's thumb scrolls it towards the
// end (the press on the thumb pages nothing), the release chooses nothing and the list stays open.
TEST_F(ScrollBarTest, ADownwardDragOfAnOpenListsThumbScrollsTowardsItsEnd) {
  HWND combo = Make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 21, 10, 10, 120, 150);
  for (int i = 0; i < 34; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Name(i).c_str()));
  SendMessageW(combo, CB_SETCURSEL, 14, 0);
  TapAt(combo, 5, 5);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  HWND popup = FindWindowW(WC_COMBOLBOXW, nullptr);
  ASSERT_NE(popup, nullptr);
  const auto [thumbTop, thumbBottom] = Thumb(popup);
  ASSERT_GE(thumbTop, 0);
  ClearNotes();

  const int grab = (thumbTop + thumbBottom) / 2;
  Down(popup, grab);
  for (int dy : {10, 30, 60}) {
    SCOPED_TRACE(dy);
    MoveTo(popup, BarX(popup), grab + dy);
    EXPECT_TRUE(ThumbAt(popup, grab + dy)) << "the thumb under the finger";
  }
  MoveTo(popup, BarX(popup), ClientRectOf(popup).bottom + 100);
  Up(popup, BarX(popup), ClientRectOf(popup).bottom + 100);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) << "the list stays open";
  EXPECT_EQ(Notes(), std::vector<Note>{});
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 14);

  RECT list{};
  GetWindowRect(popup, &list);
  ce::desktop::Tap(list.left + 10, list.bottom - 6);  // the last row shown
  Pump();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 33) << "the end of the list";
  DestroyWindow(combo);
}

// Three rows with room for more: nothing to scroll, so no bar. The highlighted row runs to the
// border, and a tap at the rows' right end chooses a row instead of paging.
TEST_F(ScrollBarTest, RowsThatAllFitShowNoBarAndTakeItsRoom) {
  struct Row {
    const char* label;
    HWND (*make)(ScrollBarTest*, HWND* rows);  // the control; *rows: the window of its rows, row 0 highlighted
    int (*selection)(HWND);
  };
  const Row rows[] = {
      {"list box", &ShortListBox, &ListSelection},
      {"open list of a combo box", &ShortComboList, &ComboSelection},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND shown = nullptr;
    HWND w = row.make(this, &shown);
    ASSERT_NE(shown, nullptr);
    const COLORREF highlight = PixelAt(shown, 1, 1);
    int height = 1;
    while (height < 100 && PixelAt(shown, 1, 1 + height) == highlight) ++height;
    const int right = ClientRectOf(shown).right;
    EXPECT_EQ(PixelAt(shown, right - 2, 1 + height / 2), highlight) << "the highlight reaches the border";
    EXPECT_EQ(Thumb(shown).first, -1) << "no thumb";
    TapAt(shown, right - 3, 1 + 2 * height + height / 2);
    EXPECT_EQ(row.selection(w), 2) << "the tap chose the third row";
    DestroyWindow(w);
  }
}

}  // namespace
