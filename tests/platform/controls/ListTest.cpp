// List box and drop-down-list combo box: item messages, selection by taps and keys, and the
// notifications of the user's choices.
#include "ControlTestSupport.h"

namespace {

class ListTest : public ControlTest {
 protected:
  // Puts the text pointer in lParam, so with the defaults a message goes out with wParam 0 and a
  // null lParam, which is what the count, current-selection and reset messages take.
  static LRESULT Send(HWND w, UINT m, WPARAM wp = 0, const wchar_t* text = nullptr) {
    return SendMessageW(w, m, wp, reinterpret_cast<LPARAM>(text));
  }
  // Reads item i into a zeroed 64-character buffer. A negative answer, the controls' error value,
  // yields the marker <err>, so a failed read never equals real item text.
  static std::wstring ItemText(HWND w, UINT getText, int i) {
    wchar_t buffer[64] = {};
    return Send(w, getText, i, buffer) >= 0 ? buffer : L"<err>";
  }
};

// The same item messages give the same answers on both controls.
TEST_F(ListTest, ItemMessagesOfListAndCombo) {
  // One row per control holds its window class, its creation style and the message number for each
  // operation, so the same loop body runs the same checks on both controls. isList only picks the
  // success value that setData returns.
  struct Kind {
    const char* label;
    LPCWSTR cls;
    bool isList;
    DWORD style;
    UINT add, insert, del, reset, setSel, getSel, getText, getLen, count, getData, setData, find, findExact;
  };
  const Kind kinds[] = {
      {"list box", WC_LISTBOXW, true, LBS_SORT, LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
       LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_GETITEMDATA, LB_SETITEMDATA,
       LB_FINDSTRING, LB_FINDSTRINGEXACT},
      {"combo box", WC_COMBOBOXW, false, CBS_DROPDOWNLIST | CBS_SORT, CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING,
       CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_GETITEMDATA,
       CB_SETITEMDATA, CB_FINDSTRING, CB_FINDSTRINGEXACT},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.label);
    HWND w = Make(k.cls, L"", k.style, 5, 10, 10, 150, 80);
    EXPECT_EQ(Send(w, k.getSel), -1) << "nothing selected at first";
    // With the sort style every add returns the index where the item lands. gamma goes to 0, then
    // Beta sorts before it at 0, then alpha before both at 0, giving alpha, Beta, gamma.
    EXPECT_EQ(Send(w, k.add, 0, L"gamma"), 0);
    EXPECT_EQ(Send(w, k.add, 0, L"Beta"), 0) << "sorted without regard to case";
    EXPECT_EQ(Send(w, k.add, 0, L"alpha"), 0);
    // Inserts ignore sorting. Index 3, one past the last item, appends zeta; index 5 lies beyond
    // the end and fails with -1; -1 appends at the end, here at 4. The items are now alpha, Beta,
    // gamma, zeta, end.
    EXPECT_EQ(Send(w, k.insert, 3, L"zeta"), 3) << "an insert goes where it is told";
    EXPECT_EQ(Send(w, k.insert, 5, L"past"), -1);
    EXPECT_EQ(Send(w, k.insert, static_cast<WPARAM>(-1), L"end"), 4);
    EXPECT_EQ(Send(w, k.count), 5);
    EXPECT_EQ(ItemText(w, k.getText, 1), L"Beta");
    // Item 3 is zeta: 4 characters, without the terminator.
    EXPECT_EQ(Send(w, k.getLen, 3), 4);
    EXPECT_EQ(Send(w, k.getLen, 9), -1);
    // An out-of-range index fails with -1 before the null buffer is touched.
    EXPECT_EQ(Send(w, k.getText, 9, nullptr), -1);

    // Item 2 is gamma. Only the success value differs: TRUE from the list box, CB_OKAY from the
    // combo box.
    EXPECT_EQ(SendMessageW(w, k.setData, 2, 0x1234), k.isList ? TRUE : CB_OKAY);
    EXPECT_EQ(Send(w, k.getData, 2), 0x1234);
    EXPECT_EQ(Send(w, k.getData, 7), -1);

    // A start of -1 searches from the first item, and matching ignores case, so BETA finds Beta. A
    // mere prefix is no exact match.
    EXPECT_EQ(Send(w, k.findExact, static_cast<WPARAM>(-1), L"BETA"), 1);
    EXPECT_EQ(Send(w, k.findExact, static_cast<WPARAM>(-1), L"bet"), -1);
    EXPECT_EQ(Send(w, k.find, static_cast<WPARAM>(-1), L"bet"), 1);
    EXPECT_EQ(Send(w, k.find, 1, L"bet"), 1) << "the search wraps around to the start item";
    // The search starts after item 0, and "e" is a prefix only of "end", so it answers 4.
    EXPECT_EQ(Send(w, k.find, 0, L"e"), 4);

    EXPECT_EQ(Send(w, k.setSel, 2), 2);
    EXPECT_EQ(Send(w, k.getSel), 2);
    // Items are now first, alpha, Beta, gamma, zeta, end, so gamma, still selected, has moved from
    // 2 to 3.
    EXPECT_EQ(Send(w, k.insert, 0, L"first"), 0);
    EXPECT_EQ(Send(w, k.getSel), 3) << "the selected item stays selected";
    // A delete returns the count left. Removing "first" brings gamma back to 2.
    EXPECT_EQ(Send(w, k.del, 0), 5);
    EXPECT_EQ(Send(w, k.getSel), 2);
    // This deletes gamma, the selected item, leaving 4 items.
    EXPECT_EQ(Send(w, k.del, 2), 4);
    EXPECT_EQ(Send(w, k.getSel), -1) << "deleting the selected item leaves none";
    EXPECT_EQ(Send(w, k.del, 9), -1);
    EXPECT_EQ(Send(w, k.setSel, 1), 1);
    // -1 clears the selection and is also what the call returns.
    EXPECT_EQ(Send(w, k.setSel, static_cast<WPARAM>(-1)), -1);
    EXPECT_EQ(Send(w, k.getSel), -1);
    Send(w, k.reset);
    EXPECT_EQ(Send(w, k.count), 0);
    EXPECT_EQ(Send(w, k.getSel), -1);
    ClearNotes();
    DestroyWindow(w);
  }
}

// LBS_NOTIFY makes the list send its selection notifications to the parent under id 9. Only user
// input should produce them.
TEST_F(ListTest, ListBoxTapsAndKeysNotifyOnlyUserChanges) {
  HWND list = Make(WC_LISTBOXW, L"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 9, 10, 10, 150, 60);
  for (const wchar_t* t : {L"r0", L"r1", L"r2", L"r3", L"r4", L"r5", L"r6", L"r7", L"r8", L"r9"}) Send(list, LB_ADDSTRING, 0, t);
  // Cleared after filling, so only notes from the selection steps below are compared.
  ClearNotes();
  Send(list, LB_SETCURSEL, 0);
  EXPECT_EQ(Notes(), std::vector<Note>{}) << "LB_SETCURSEL is no user change";
  // Rows are taken to be the default GUI font's height plus 2. A tap at 1 + rowHeight * 1.5 then
  // lands mid-row 1 below the 1-pixel border; for example, tmHeight 13 gives rowHeight 15 and y =
  // 1 + 15 + 7 = 23.
  int rowHeight = 0;
  {
    HDC dc = GetDC(list);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    ReleaseDC(list, dc);
    rowHeight = tm.tmHeight + 2;
  }
  TapAt(list, 20, 1 + rowHeight + rowHeight / 2);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(Send(list, LB_GETCURSEL), 1);
  TapAt(list, 20, 1 + rowHeight + rowHeight / 2);  // the same row again: no change
  // Down moves 1 to 2, End moves to 9, and the last Down finds nothing below.
  Key(VK_DOWN);
  Key(VK_END);
  Key(VK_DOWN);  // at the end already
  EXPECT_EQ(Send(list, LB_GETCURSEL), 9);
  EXPECT_GT(Send(list, LB_GETTOPINDEX), 0) << "the selection was scrolled into view";
  const Note sel{WM_COMMAND, 9, LBN_SELCHANGE};
  // Focus comes from the first tap. One SELCHANGE each comes from the tap to row 1, Down to 2 and
  // End to 9; the repeated tap and the Down at the end add none.
  EXPECT_EQ(Notes(), (std::vector<Note>{{WM_COMMAND, 9, LBN_SETFOCUS}, sel, sel, sel}));
  EXPECT_EQ(SendMessageW(list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

// The fixture holds a drop-down-list combo under id 21 with three items, the first selected. Its
// helpers reach the combo's popup list.
class ComboTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    combo_ = Make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 21, 10, 10, 120, 20);
    for (const wchar_t* t : {L"COM1:", L"COM2:", L"COM3:"}) Send(combo_, CB_ADDSTRING, 0, t);
    Send(combo_, CB_SETCURSEL, 0);
    // SetUp's own messages are pumped and then cleared, so each test compares only the notes its
    // input causes.
    Pump();
    ClearNotes();
  }

 public:
  // Finds a window by the popup list's class alone, so it assumes only one such list exists at a
  // time.
  HWND Popup() { return FindWindowW(WC_COMBOLBOXW, nullptr); }
  // A client point of the open list's row.
  void TapRow(int row) {
    RECT r{};
    GetWindowRect(Popup(), &r);
    // The row height is the popup's height less 2 border pixels, split over the fixture's three
    // items, so it fits only a three-row list. For example, a 47-pixel popup gives rows of 15, and
    // row 2 is tapped at top + 1 + 30 + 7.
    int rowHeight = (r.bottom - r.top - 2) / 3;
    ce::desktop::Tap(r.left + 10, r.top + 1 + row * rowHeight + rowHeight / 2);
    Pump();
  }
  HWND combo_ = nullptr;
};

// The notifications the combo with id 21 sends in WM_COMMAND.
const Note kDropDown{WM_COMMAND, 21, CBN_DROPDOWN}, kEndOk{WM_COMMAND, 21, CBN_SELENDOK},
    kEndCancel{WM_COMMAND, 21, CBN_SELENDCANCEL}, kCloseUp{WM_COMMAND, 21, CBN_CLOSEUP},
    kSelChange{WM_COMMAND, 21, CBN_SELCHANGE}, kSetFocus{WM_COMMAND, 21, CBN_SETFOCUS};

TEST_F(ComboTest, ChoosingFromTheOpenList) {
  // Each row is one way to close the open list: input acts on it, notes are the notifications
  // expected, and selection is the index expected afterwards.
  struct Row {
    const char* label;
    std::function<void(ComboTest*)> input;
    std::vector<Note> notes;
    int selection;
  };
  const Row rows[] = {
      {"tap another row",
       [](ComboTest* t) { t->TapRow(2); },
       {kEndOk, kCloseUp, kSelChange},
       2},
      {"tap the selected row",
       [](ComboTest* t) { t->TapRow(0); },
       {kEndOk, kCloseUp},
       0},
      {"tap outside",
       [](ComboTest*) {
         ce::desktop::Tap(200, 250);
         Pump();
       },
       {kEndCancel, kCloseUp},
       0},
      {"tap the box again",
       [](ComboTest* t) { TapAt(t->combo_, 5, 5); },
       {kEndCancel, kCloseUp},
       0},
      {"keys down and enter",
       [](ComboTest*) {
         Key(VK_DOWN);
         Key(VK_RETURN);
       },
       {kEndOk, kCloseUp, kSelChange},
       1},
      {"keys down and escape",
       [](ComboTest*) {
         Key(VK_DOWN);
         Key(VK_ESCAPE);
       },
       {kEndCancel, kCloseUp},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The selection is reset to item 0 and the list reopened for every row, so the rows do not
    // depend on one another.
    Send(combo_, CB_SETCURSEL, 0);
    TapAt(combo_, 5, 5);
    ASSERT_TRUE(Send(combo_, CB_GETDROPPEDSTATE));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Popup()));
    // While open, the combo asks for all keys, so Enter and Escape reach it instead of the dialog.
    EXPECT_EQ(SendMessageW(combo_, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
    // Opening sends its own notes; clearing here leaves only those caused by the row's input.
    ClearNotes();
    row.input(this);
    EXPECT_EQ(Notes(), row.notes);
    EXPECT_FALSE(Send(combo_, CB_GETDROPPEDSTATE));
    EXPECT_FALSE(IsWindowVisible(Popup()));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Send(combo_, CB_GETCURSEL), row.selection);
    wchar_t text[16] = {};
    GetWindowTextW(combo_, text, 16);
    // The closed box shows the text of the chosen item.
    EXPECT_EQ(std::wstring(text), ItemText(combo_, CB_GETLBTEXT, row.selection)) << "the box shows the selection";
    EXPECT_EQ(GetActiveWindow(), parent_) << "the list never takes the activation";
  }
}

TEST_F(ComboTest, OpeningOrderArrowKeysOnTheClosedBoxAndLosingTheFocus) {
  TapAt(combo_, 5, 5);
  // The tap gives focus first and only then drops the list.
  EXPECT_EQ(Notes(), (std::vector<Note>{kSetFocus, kDropDown}));
  RECT box{}, list{};
  GetWindowRect(combo_, &box);
  GetWindowRect(Popup(), &list);
  EXPECT_EQ(list.top, box.bottom) << "the list opens below the box";
  EXPECT_EQ(list.left, box.left);
  ClearNotes();
  // Moving focus to another control (id 22) closes the open list as a cancel, followed by the
  // combo's kill-focus note.
  HWND other = Make(WC_BUTTONW, L"x", BS_PUSHBUTTON, 22, 10, 150, 40, 20);
  SetFocus(other);
  EXPECT_EQ(Notes(), (std::vector<Note>{kEndCancel, kCloseUp, {WM_COMMAND, 21, CBN_KILLFOCUS}}));
  EXPECT_FALSE(Send(combo_, CB_GETDROPPEDSTATE));

  SetFocus(combo_);
  ClearNotes();
  // On the closed box Down moves 0 to 1 to 2, Down at the last item changes nothing, and Up
  // returns to 1. That makes three changes, each with a SELCHANGE.
  Key(VK_DOWN);
  Key(VK_DOWN);
  Key(VK_DOWN);  // at the last item already
  Key(VK_UP);
  EXPECT_EQ(Notes(), (std::vector<Note>{kSelChange, kSelChange, kSelChange}));
  EXPECT_EQ(Send(combo_, CB_GETCURSEL), 1);
  EXPECT_EQ(SendMessageW(combo_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  // An index past the 3 items fails with CB_ERR and leaves no selection text.
  EXPECT_EQ(Send(combo_, CB_SETCURSEL, 7), CB_ERR);
  EXPECT_EQ(GetWindowTextLengthW(combo_), 0) << "a selection out of range clears the box";
}

TEST_F(ComboTest, AListThatWouldLeaveTheScreenOpensAbove) {
  // The parent sits at y 200 with a height of 120, and the box near its bottom, so the list has no
  // room below and must open above the box.
  MoveWindow(parent_, 0, 200, 240, 120, TRUE);
  MoveWindow(combo_, 10, 90, 120, 20, TRUE);
  TapAt(combo_, 5, 5);
  RECT box{}, list{};
  GetWindowRect(combo_, &box);
  GetWindowRect(Popup(), &list);
  EXPECT_EQ(list.bottom, box.top);
  // A second tap on the box closes the list.
  TapAt(combo_, 5, 5);
}

// A drop-down list is one line high whatever height it is made or sized with; that height is the
// box with its list dropped, so a tap below the line reaches the control there, and the list holds
// the rows that height has room for.
TEST_F(ComboTest, TheClosedBoxIsOneLineHighAndTheGivenHeightIsTheDroppedList) {
  // Measures the default GUI font on a screen DC and restores the old object before release.
  TEXTMETRICW tm{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Each case sizes a fresh combo in its own way. dropped is the height the box and its open list
  // must fit in.
  struct Case {
    const char* name;
    std::function<void(HWND combo)> size;
    int dropped;  // the height the box with its list takes
  };
  // The third case passes the closed height to MoveWindow; the dropped height must stay 150, so a
  // move does not shrink the list.
  const Case cases[] = {
      {"made with the list's height", [](HWND) {}, 150},
      {"sized to a smaller list", [](HWND c) { SetWindowPos(c, nullptr, 0, 0, 120, 100, SWP_NOMOVE | SWP_NOZORDER); }, 100},
      {"moved with its own closed height",
       [](HWND c) {
         RECT r;
         GetWindowRect(c, &r);
         MapWindowPoints(nullptr, GetParent(c), reinterpret_cast<POINT*>(&r), 2);
         MoveWindow(c, r.left + 4, r.top, r.right - r.left, r.bottom - r.top, TRUE);
       },
       150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND combo = Make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 31, 10, 80, 120, 150);
    // The button starts at y 115, below the combo's one-line box at y 80 but inside its 150-pixel
    // given height. WindowFromPoint must find the button there.
    HWND below = Make(WC_BUTTONW, L"below", BS_PUSHBUTTON, 32, 10, 115, 120, 24);
    for (int i = 0; i < 30; ++i) Send(combo, CB_ADDSTRING, 0, (L"item " + std::to_wstring(i)).c_str());
    c.size(combo);
    RECT box{};
    GetWindowRect(combo, &box);
    // The closed box is at least one line of the font and less than two.
    EXPECT_GE(box.bottom - box.top, tm.tmHeight);
    EXPECT_LT(box.bottom - box.top, 2 * tm.tmHeight) << "one line high";
    RECT b{};
    GetWindowRect(below, &b);
    EXPECT_EQ(WindowFromPoint(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}), below);
    TapAt(combo, 5, 5);
    ASSERT_TRUE(Send(combo, CB_GETDROPPEDSTATE));
    RECT list{};
    GetWindowRect(Popup(), &list);
    EXPECT_EQ(list.top, box.bottom);
    EXPECT_LE(list.bottom, box.top + c.dropped) << "within the dropped height";
    // The list ends within the dropped height and less than two lines short of it, so it holds as
    // many rows as fit.
    EXPECT_GT(list.bottom, box.top + c.dropped - 2 * tm.tmHeight) << "as many rows as fit";
    // Escape closes the list before the combo is destroyed.
    Key(VK_ESCAPE);
    DestroyWindow(combo);
    DestroyWindow(below);
  }
}

// A dropped list longer than its room has a scroll bar that a tap pages, so every item can be
// chosen by taps alone.
TEST_F(ComboTest, TapsOnTheOpenListsBarReachTheItemsBelowItsRoom) {
  HWND combo = Make(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL, 31, 10, 80, 120, 150);
  for (int i = 0; i < 30; ++i) Send(combo, CB_ADDSTRING, 0, (L"zone " + std::to_wstring(100 + i)).c_str());
  Send(combo, CB_SETCURSEL, 0);
  TapAt(combo, 5, 5);
  ASSERT_TRUE(Send(combo, CB_GETDROPPEDSTATE));
  ClearNotes();
  RECT list{};
  GetWindowRect(Popup(), &list);
  // A point 3 pixels in from the right and 6 up from the bottom, on the lower end of the popup's
  // scroll bar.
  const POINT lowerBar{list.right - 3, list.bottom - 6};
  EXPECT_EQ(WindowFromPoint(lowerBar), Popup());
  ce::desktop::Tap(lowerBar.x, lowerBar.y);
  Pump();
  ASSERT_TRUE(Send(combo, CB_GETDROPPEDSTATE)) << "a tap on the bar keeps the list open";
  EXPECT_EQ(Notes(), std::vector<Note>{});
  ce::desktop::Tap(list.left + 10, list.top + 6);  // the first row shown now
  Pump();
  EXPECT_FALSE(Send(combo, CB_GETDROPPEDSTATE));
  const LRESULT chosen = Send(combo, CB_GETCURSEL);
  EXPECT_GT(chosen, 1) << "a row of the second page";
  // The list began at row 0, and one page moves the first row by the rows shown, so the index
  // tapped equals the rows per page. For example, 8 rows shown puts item 8 at the top.
  const int rowsShown = static_cast<int>(chosen);  // a page down moves the first row by the rows shown
  TapAt(combo, 5, 5);
  // 30 / rowsShown + 1 pages reach the end even counting from the top, for example 4 taps for 8
  // rows. The test relies on further taps at the end leaving the last items shown.
  for (int page = 0; page < 30 / rowsShown + 1; ++page) {
    ce::desktop::Tap(lowerBar.x, lowerBar.y);
    Pump();
  }
  ce::desktop::Tap(list.left + 10, list.bottom - 6);  // the last row shown
  Pump();
  EXPECT_EQ(Send(combo, CB_GETCURSEL), 29) << "the last item";
  DestroyWindow(combo);
}

// A bigger font makes a higher line; the list keeps its room.
TEST_F(ComboTest, TheLineFollowsTheFont) {
  RECT before{};
  GetWindowRect(combo_, &before);
  LOGFONTW lf{};
  // A negative height asks for a character height of 30 pixels.
  lf.lfHeight = -30;
  HFONT big = CreateFontIndirectW(&lf);
  SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  RECT after{};
  GetWindowRect(combo_, &after);
  // The box grows to one line of the bigger font, more than 30 pixels and less than 60, while its
  // top stays put.
  EXPECT_GE(after.bottom - after.top, 30);
  EXPECT_LT(after.bottom - after.top, 60);
  EXPECT_EQ(after.top, before.top);
  // The combo is destroyed before the font is deleted, so the font is not deleted while the window
  // still refers to it.
  DestroyWindow(combo_);
  DeleteObject(big);
}

}  // namespace
