// The single-line edit: typing through the keyboard, digits only, EN_* order, selection messages.
#include "ControlTestSupport.h"

namespace {

class EditTest : public ControlTest {
 protected:
  static std::wstring Text(HWND e) {
    wchar_t buffer[64] = {};
    GetWindowTextW(e, buffer, 64);
    return buffer;
  }
};

TEST_F(EditTest, TypingIntoPlainAndDigitsOnlyFields) {
  struct Row {
    const char* label;
    DWORD style;
    const wchar_t* start;
    std::vector<UINT> keys;  // after the tap, which puts the caret at the end
    const wchar_t* text;
    int changes;  // EN_CHANGE from the keys
  };
  const Row rows[] = {
      {"letters and digits", 0, L"", {'A', '1', 'B'}, L"a1b", 3},
      {"digits only drops letters", ES_NUMBER, L"", {'A', '1', 'B', '2'}, L"12", 2},
      {"backspace", ES_NUMBER, L"250", {VK_BACK, '9'}, L"259", 2},
      {"backspace at the start changes nothing", 0, L"ab", {VK_HOME, VK_BACK}, L"ab", 0},
      {"delete before the caret's right", 0, L"abc", {VK_HOME, VK_RIGHT, VK_DELETE}, L"ac", 1},
      {"insert in the middle", 0, L"ac", {VK_LEFT, 'B'}, L"abc", 1},
      {"read-only refuses typing", ES_READONLY, L"x", {'A', VK_BACK}, L"x", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND e = Make(WC_EDITW, row.start, row.style | WS_BORDER | ES_AUTOHSCROLL, 7, 10, 10, 200, 20);
    TapAt(e, 199, 10);
    ASSERT_EQ(GetFocus(), e);
    ClearNotes();
    for (UINT k : row.keys) ce::desktop::KeyPress(k);
    Pump(200);
    EXPECT_EQ(Text(e), row.text);
    int changes = 0;
    for (const Note& n : Notes()) changes += n == Note{WM_COMMAND, 7, EN_CHANGE};
    EXPECT_EQ(changes, row.changes);
    DestroyWindow(e);
  }
}

TEST_F(EditTest, FocusAndSetTextNotifyInOrder) {
  HWND e = Make(WC_EDITW, L"", ES_NUMBER | ES_RIGHT, 7, 10, 10, 100, 20);
  HWND ok = Make(WC_BUTTONW, L"OK", BS_PUSHBUTTON, 8, 10, 40, 60, 20);
  ClearNotes();
  TapAt(e, 5, 5);
  SetWindowTextW(e, L"300");
  SetWindowTextW(e, L"300");  // the same text still counts as a change
  TapAt(ok, 5, 5);
  const std::vector<Note> expected = {
      {WM_COMMAND, 7, EN_SETFOCUS}, {WM_COMMAND, 7, EN_CHANGE},   {WM_COMMAND, 7, EN_CHANGE},
      {WM_COMMAND, 7, EN_KILLFOCUS}, {WM_COMMAND, 8, BN_CLICKED},
  };
  EXPECT_EQ(Notes(), expected);
  EXPECT_EQ(GetWindowTextLengthW(e), 3);
  EXPECT_EQ(SendMessageW(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(EditTest, SelectionMessagesAndReplacing) {
  HWND e = Make(WC_EDITW, L"hello", 0, 7, 10, 10, 100, 20);
  DWORD a = 9, b = 9;
  struct Row {
    const char* label;
    WPARAM start;
    LPARAM end;
    DWORD a, b;
  };
  const Row rows[] = {
      {"all", 0, -1, 0, 5}, {"part", 1, 3, 1, 3}, {"reversed", 4, 2, 2, 4}, {"past the end", 2, 99, 2, 5},
      {"none keeps the caret", static_cast<WPARAM>(-1), 0, 5, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SendMessageW(e, EM_SETSEL, row.start, row.end);
    LRESULT both = SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, row.a);
    EXPECT_EQ(b, row.b);
    EXPECT_EQ(both, MAKELONG(row.a, row.b));
  }
  SendMessageW(e, EM_SETSEL, 1, 4);
  ClearNotes();
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"EL"));
  EXPECT_EQ(Text(e), L"hELo");
  EXPECT_EQ(Notes(), (std::vector<Note>{{WM_COMMAND, 7, EN_CHANGE}}));
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 3u);
  SetWindowTextW(e, L"x");
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(b, 0u) << "new text puts the caret at the start";
}

TEST_F(EditTest, RightAlignedTextSitsAtTheRightEdge) {
  COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  auto firstInk = [&](HWND e) {
    for (int x = 0; x < 100; ++x)
      for (int y = 2; y < 18; ++y)
        if (Same565(PixelAt(e, x, y), ink)) return x;
    return -1;
  };
  HWND left = Make(WC_EDITW, L"42", ES_NUMBER, 1, 10, 10, 100, 20);
  HWND right = Make(WC_EDITW, L"42", ES_NUMBER | ES_RIGHT, 2, 10, 40, 100, 20);
  EXPECT_LT(firstInk(left), 6);
  EXPECT_GT(firstInk(right), 70);
}

// The input panel shown for the focused control (as its owner shows it) is put away by its Enter in
// a one-line edit and by its own key: the panel goes, the typed text stays, and an edit gives up
// the focus, so that its owner hears the typing end and a tap on the edit starts it again. Enter
// where it is wanted, or outside an edit, is a key and no more.
TEST_F(EditTest, ThePanelIsPutAwayByItsEnterInAOneLineEditAndByItsOwnKey) {
  struct Row {
    const char* label;
    bool edit;  // an edit, else a push button
    DWORD style;
    UINT key;
    bool putAway;
    bool focusKept;
  };
  const UINT hide = ce::shell::kInputPanelHideKey;
  const Row rows[] = {
      {"Enter in a one-line edit", true, ES_NUMBER, VK_RETURN, true, false},
      {"Enter in an edit that wants it", true, ES_WANTRETURN, VK_RETURN, false, true},
      {"Enter on a button", false, BS_PUSHBUTTON, VK_RETURN, false, true},
      {"the panel's own key in an edit", true, ES_NUMBER, hide, true, false},
      {"the panel's own key on a button", false, BS_PUSHBUTTON, hide, true, true},
  };
  HWND panel = FindWindowW(L"SipWndClass", nullptr);
  ASSERT_NE(panel, nullptr);
  auto tapKey = [](UINT key) {
    RECT r{};
    ASSERT_TRUE(ce::shell::GetInputPanelKeyRect(key, &r)) << key;
    ce::desktop::Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND w = Make(row.edit ? WC_EDITW : WC_BUTTONW, L"4", row.style, 7, 10, 10, 100, 20);
    TapAt(w, 99, 10);
    ASSERT_EQ(GetFocus(), w);
    ShowWindow(panel, SW_SHOWNORMAL);
    Pump();
    if (row.edit) tapKey('2');
    ClearNotes();
    tapKey(row.key);
    EXPECT_NE(IsWindowVisible(panel), row.putAway);
    EXPECT_EQ(GetFocus() == w, row.focusKept);
    const bool typingEnded = !Notes().empty() && Notes().back() == Note{WM_COMMAND, 7, EN_KILLFOCUS};
    EXPECT_EQ(typingEnded, row.edit && !row.focusKept);
    if (row.edit) {
      EXPECT_EQ(Text(w), L"42") << "the typed text stays";
    }
    ShowWindow(panel, SW_HIDE);
    DestroyWindow(w);
  }
}

}  // namespace
