// Buttons: what taps and keys do to each kind, their answers to the dialog manager, owner draw.
#include "ControlTestSupport.h"

namespace {

// ButtonTest adds nothing to ControlTest, so every test here works through its parent_ window,
// Make, the parent's note log and the pixel probes.
class ButtonTest : public ControlTest {};

// Every button in TapsAndKeysOnEachKind is made with id 10, so a click there reaches the parent as
// WM_COMMAND with id 10 and code BN_CLICKED, which is this note.
const Note kClicked{WM_COMMAND, 10, BN_CLICKED};

// Each row makes a fresh button, applies one input and checks four things: the notes the parent
// heard, the check state, that no pushed look is left, and that no capture is held.
TEST_F(ButtonTest, TapsAndKeysOnEachKind) {
  struct Row {
    const char* label;
    DWORD style;
    bool enabled;
    std::function<void(HWND)> input;
    std::vector<Note> notes;
    UINT check;
  };
  // Client point 5,5 lies inside the 80 by 24 button made below.
  auto tap = [](HWND b) { TapAt(b, 5, 5); };
  auto twoTaps = [](HWND b) {
    TapAt(b, 5, 5);
    TapAt(b, 5, 5);
  };
  // Each step is taken before the next is injected (the capture decides where it goes).
  auto slideOff = [](HWND b) {  // press, leave the button, release outside
    // y 60 is below the 24-pixel-high button, so the release lands outside it.
    POINT in = OnScreen(b, 5, 5), out = OnScreen(b, 5, 60);
    ce::desktop::PointerDown(in.x, in.y);
    Pump();
    ce::desktop::PointerMove(out.x, out.y);
    Pump();
    ce::desktop::PointerUp(out.x, out.y);
    Pump();
  };
  // Same path as slideOff, but the pointer returns to 5,5 before the release, so the release is
  // inside the button.
  auto slideBack = [](HWND b) {  // leave and come back before the release
    POINT in = OnScreen(b, 5, 5), out = OnScreen(b, 5, 60);
    ce::desktop::PointerDown(in.x, in.y);
    Pump();
    ce::desktop::PointerMove(out.x, out.y);
    Pump();
    ce::desktop::PointerMove(in.x, in.y);
    Pump();
    ce::desktop::PointerUp(in.x, in.y);
    Pump();
  };
  // The key goes to the focused window, so the button must take the focus first.
  auto space = [](HWND b) {
    SetFocus(b);
    Key(VK_SPACE);
  };
  // BM_CLICK is sent straight to the button, with no pointer or key involved.
  auto click = [](HWND b) { SendMessageW(b, BM_CLICK, 0, 0); };
  // The expected checks follow each kind. An auto check box returns to unchecked after two taps.
  // An auto 3-state box ends indeterminate after two. A plain BS_CHECKBOX notifies but keeps its
  // check. A group box and a disabled or slid-off press send nothing.
  const Row rows[] = {
      {"push tap", BS_PUSHBUTTON, true, tap, {kClicked}, BST_UNCHECKED},
      {"push slid off", BS_PUSHBUTTON, true, slideOff, {}, BST_UNCHECKED},
      {"push slid back", BS_PUSHBUTTON, true, slideBack, {kClicked}, BST_UNCHECKED},
      {"push space", BS_PUSHBUTTON, true, space, {kClicked}, BST_UNCHECKED},
      {"push disabled", BS_PUSHBUTTON, false, tap, {}, BST_UNCHECKED},
      {"push BM_CLICK", BS_DEFPUSHBUTTON, true, click, {kClicked}, BST_UNCHECKED},
      {"auto check tap", BS_AUTOCHECKBOX, true, tap, {kClicked}, BST_CHECKED},
      {"auto check two taps", BS_AUTOCHECKBOX, true, twoTaps, {kClicked, kClicked}, BST_UNCHECKED},
      {"auto check space", BS_AUTOCHECKBOX, true, space, {kClicked}, BST_CHECKED},
      {"auto check slid off", BS_AUTOCHECKBOX, true, slideOff, {}, BST_UNCHECKED},
      {"plain check tap", BS_CHECKBOX, true, tap, {kClicked}, BST_UNCHECKED},
      {"auto 3-state two taps", BS_AUTO3STATE, true, twoTaps, {kClicked, kClicked}, BST_INDETERMINATE},
      {"auto radio tap", BS_AUTORADIOBUTTON, true, tap, {kClicked}, BST_CHECKED},
      {"auto radio BM_CLICK", BS_AUTORADIOBUTTON, true, click, {kClicked}, BST_CHECKED},
      {"owner-draw tap", BS_OWNERDRAW, true, tap, {kClicked}, BST_UNCHECKED},
      {"group box tap", BS_GROUPBOX, true, tap, {}, BST_UNCHECKED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // WS_TABSTOP is added to every kind, and id 10 matches kClicked.
    HWND b = Make(WC_BUTTONW, L"OK", row.style | WS_TABSTOP, 10, 10, 10, 80, 24);
    ASSERT_NE(b, nullptr);
    // The button is disabled before the pump and ClearNotes, so no note caused by disabling is
    // counted against the input.
    if (!row.enabled) EnableWindow(b, FALSE);
    Pump();
    // Messages from creation and the first paint are dropped here, so Notes() holds only what the
    // input caused.
    ClearNotes();
    row.input(b);
    EXPECT_EQ(Notes(), row.notes);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(row.check));
    // Only the BST_PUSHED bit is tested, so focus or check bits in the state do not matter.
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "no press is left showing";
    EXPECT_EQ(GetCapture(), nullptr);
    // Each row destroys its button, so the next row's button with the same id and position is the
    // only one there.
    DestroyWindow(b);
  }
}

// WS_GROUP on a and d splits the buttons into groups: a, b and c form one group, and d starts the
// next. The buttons are stacked 20 pixels apart with ids 1 to 4.
TEST_F(ButtonTest, AutoRadioButtonsCheckOneOfTheirGroupAndMoveTheTabStop) {
  HWND a = Make(WC_BUTTONW, L"a", BS_AUTORADIOBUTTON | WS_GROUP, 1, 0, 0, 80, 20);
  HWND b = Make(WC_BUTTONW, L"b", BS_AUTORADIOBUTTON, 2, 0, 20, 80, 20);
  HWND c = Make(WC_BUTTONW, L"c", BS_AUTORADIOBUTTON, 3, 0, 40, 80, 20);
  HWND d = Make(WC_BUTTONW, L"d", BS_AUTORADIOBUTTON | WS_GROUP, 4, 0, 60, 80, 20);  // next group
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(d, BM_SETCHECK, BST_CHECKED, 0);
  // b is disabled before it is checked. Before the tap, both a and b are checked in the first
  // group, so the tap must uncheck both.
  EnableWindow(b, FALSE);  // a disabled member is still unchecked by its group
  SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
  // Subclassing a puts its own messages into MessageLog. ClearNotes then empties that log along
  // with the notes, so only messages from the tap remain.
  Spy(a);
  ClearNotes();
  TapAt(c, 5, 5);
  EXPECT_EQ(Notes(), (std::vector<Note>{{WM_COMMAND, 3, BN_CLICKED}}));
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(d, BM_GETCHECK, 0, 0), BST_CHECKED);
  // After the tap, the tab stop has moved from a to the newly checked c.
  EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP);
  // a is unchecked by exactly one BM_SETCHECK.
  EXPECT_EQ(MessageLog::Get().Messages(a, {BM_SETCHECK}), std::vector<UINT>{BM_SETCHECK});
  // The parent hears of the click after the group has changed.
  std::vector<UINT> order;
  // The log entries are walked in delivery order. Only a's BM_SETCHECK and the parent's WM_COMMAND
  // are kept, so the test can see which came first.
  for (const Delivered& e : MessageLog::Get().Entries())
    if ((e.hwnd == a && e.message == BM_SETCHECK) || (e.hwnd == parent_ && e.message == WM_COMMAND))
      order.push_back(e.message);
  EXPECT_EQ(order, (std::vector<UINT>{BM_SETCHECK, WM_COMMAND}));
}

// The test checks three things in turn: the WM_GETDLGCODE answer for each style, how that answer
// follows BM_SETSTYLE, and how the pushed state interacts with the focus.
TEST_F(ButtonTest, DialogCodesStatesAndStyleChanges) {
  struct Row {
    const char* label;
    DWORD style;
    LRESULT code;
  };
  const Row rows[] = {
      {"push", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
      {"default push", BS_DEFPUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
      {"check box", BS_AUTOCHECKBOX, DLGC_BUTTON},
      {"radio", BS_AUTORADIOBUTTON, DLGC_BUTTON | DLGC_RADIOBUTTON},
      {"owner-draw", BS_OWNERDRAW, DLGC_BUTTON},
      {"group box", BS_GROUPBOX, DLGC_STATIC},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND b = Make(WC_BUTTONW, L"x", row.style, 1, 0, 0, 50, 20);
    EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), row.code);
    DestroyWindow(b);
  }

  HWND b = Make(WC_BUTTONW, L"OK", BS_PUSHBUTTON | BS_NOTIFY, 1, 0, 0, 50, 20);
  // BM_SETSTYLE swaps only the type. The TRUE asks for a repaint.
  SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_TRUE(GetWindowLongW(b, GWL_STYLE) & BS_NOTIFY) << "only the type bits change";
  SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);

  SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "a push button has no check";
  ClearNotes();
  SetFocus(b);
  // With the focus set first, the state reads both BST_PUSHED and BST_FOCUS.
  SendMessageW(b, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
  SetFocus(parent_);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), 0) << "losing the focus ends a press";
  EXPECT_EQ(Notes(), (std::vector<Note>{{WM_COMMAND, 1, BN_SETFOCUS}, {WM_COMMAND, 1, BN_KILLFOCUS}}));
}

// onDrawItem records every DRAWITEMSTRUCT the parent receives. ControlTest's handler then answers
// the WM_DRAWITEM with TRUE.
TEST_F(ButtonTest, OwnerDrawGetsTheStateOfEachChange) {
  std::vector<DRAWITEMSTRUCT> draws;
  onDrawItem = [&](const DRAWITEMSTRUCT& d) { draws.push_back(d); };
  // Id 42 and the 60 by 30 size are what the loop below checks in CtlID and in rcItem's right and
  // bottom.
  HWND b = Make(WC_BUTTONW, L"", BS_OWNERDRAW, 42, 20, 30, 60, 30);
  // Forcing the first paint here produces the leading ODA_DRAWENTIRE before any press.
  UpdateWindow(b);
  POINT p = OnScreen(b, 5, 5);
  ce::desktop::PointerDown(p.x, p.y);
  Pump();
  ce::desktop::PointerUp(p.x, p.y);
  Pump();
  EnableWindow(b, FALSE);
  UpdateWindow(b);

  struct Expect {
    UINT action;
    UINT state;
  };
  // Paint; the press: focus, then the pushed look; the release; disabling takes the focus away
  // and repaints.
  const Expect expected[] = {
      {ODA_DRAWENTIRE, 0},
      {ODA_FOCUS, ODS_FOCUS},
      {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
      {ODA_SELECT, ODS_FOCUS},
      {ODA_FOCUS, ODS_DISABLED},
      {ODA_DRAWENTIRE, ODS_DISABLED},
  };
  // Asserting the count first lets the loop index expected by the same i.
  ASSERT_EQ(draws.size(), std::size(expected));
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "draw " << i);
    EXPECT_EQ(draws[i].CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(draws[i].CtlID, 42u);
    EXPECT_EQ(draws[i].hwndItem, b);
    EXPECT_NE(draws[i].hDC, nullptr);
    EXPECT_EQ(draws[i].itemAction, expected[i].action);
    EXPECT_EQ(draws[i].itemState, expected[i].state);
    // rcItem is in client coordinates, so its right and bottom equal the button's 60 by 30 size.
    EXPECT_EQ(draws[i].rcItem.right, 60);
    EXPECT_EQ(draws[i].rcItem.bottom, 30);
  }
}

TEST_F(ButtonTest, CheckedBoxAndDefaultFrameShow) {
  HWND box = Make(WC_BUTTONW, L"", BS_AUTOCHECKBOX, 1, 10, 10, 20, 20);
  // This is the mark's area in a 20-pixel-high check box. Pixels differing from the window colour
  // are counted before and after checking, and the tick must add more than 8.
  const RECT boxArea{0, 3, 13, 16};
  int unchecked = CountNot(box, GetSysColor(COLOR_WINDOW), boxArea);
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  int checked = CountNot(box, GetSysColor(COLOR_WINDOW), boxArea);
  EXPECT_GT(checked, unchecked + 8) << "a tick is drawn in the box";

  HWND push = Make(WC_BUTTONW, L"", BS_PUSHBUTTON, 2, 10, 50, 40, 20);
  COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  // Column 1 of the left edge is painted in the frame colour only by the default push button's
  // two-pixel frame.
  EXPECT_FALSE(Same565(PixelAt(push, 1, 10), frame));
  SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(Same565(PixelAt(push, 1, 10), frame)) << "the default frame is two pixels wide";
  SendMessageW(push, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(Same565(PixelAt(push, 1, 10), frame));
}

// A check box is a square, a radio button a ring with a dot when checked: probed at the corners,
// the edge middles and the centre of the 13-pixel mark.
TEST_F(ButtonTest, RadioButtonsAreRoundAndCheckBoxesSquare) {
  struct Case {
    const char* name;
    DWORD style;
    bool round;
  };
  const Case cases[] = {{"radio", BS_AUTORADIOBUTTON, true}, {"check box", BS_AUTOCHECKBOX, false}};
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 13-pixel mark spans 0,3 to 13,16 exclusive, so its corners are at x 0 and 12 and y 3 and
    // 15, and its edge middles are at x 6 and y 9.
    HWND b = Make(WC_BUTTONW, L"", c.style, 3, 10, 10, 20, 19);  // the mark at 0,3 - 13,16
    for (POINT corner : {POINT{0, 3}, POINT{12, 3}, POINT{0, 15}, POINT{12, 15}})
      EXPECT_EQ(Same565(PixelAt(b, corner.x, corner.y), ink), !c.round) << corner.x << "," << corner.y;
    for (POINT edge : {POINT{6, 3}, POINT{0, 9}, POINT{12, 9}, POINT{6, 15}})
      EXPECT_TRUE(Same565(PixelAt(b, edge.x, edge.y), ink)) << edge.x << "," << edge.y;
    // The centre is blank before the check, so the ink seen after BM_SETCHECK comes from the dot
    // or tick.
    EXPECT_FALSE(Same565(PixelAt(b, 6, 10), ink));
    SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(Same565(PixelAt(b, 6, 10), ink)) << "the dot or the tick";
    if (c.round) {
      // 4,7 lies inside the mark's square but off a round dot. 4,9 and 8,9 both being inked shows
      // the dot spans several pixels.
      EXPECT_FALSE(Same565(PixelAt(b, 4, 7), ink)) << "a round dot leaves the corners of its square";
      EXPECT_TRUE(Same565(PixelAt(b, 4, 9), ink) && Same565(PixelAt(b, 8, 9), ink)) << "a dot, not a point";
    }
    DestroyWindow(b);
  }
}

// A check box or radio button label longer than its room wraps onto the lines the control's height
// holds, in the middle of that height; one that fits keeps one line.
TEST_F(ButtonTest, ALabelLongerThanItsRoomWraps) {
  struct Case {
    const char* name;
    DWORD style;
    const wchar_t* text;
    int lines;
  };
  const Case cases[] = {
      {"a short check box label", BS_AUTOCHECKBOX, L"Add speed", 1},
      {"a long check box label", BS_AUTOCHECKBOX, L"Retrieve date and time from GPS", 2},
      {"a long radio button label", BS_AUTORADIOBUTTON, L"Horizontal (Left-Handed) screen", 2},
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each button is 150 by 60, so its label has 60 rows of height to wrap into.
    HWND b = Make(WC_BUTTONW, c.text, c.style, 5, 10, 10, 150, 60);
    // The rows with ink right of the mark, counted as bands of rows.
    int bands = 0, first = -1, last = -1;
    bool inBand = false;
    // A row counts as inked when any pixel from x 20 on, past the mark, differs from the button
    // face. A run of inked rows forms one band, which is one line of text.
    for (int y = 0; y < 60; ++y) {
      bool ink = false;
      for (int x = 20; x < 150 && !ink; ++x) ink = !Same565(PixelAt(b, x, y), face);
      if (ink && !inBand) ++bands;
      if (ink && first < 0) first = y;
      if (ink) last = y;
      inBand = ink;
    }
    EXPECT_EQ(bands, c.lines);
    // Centring compares the gap above with the gap below. For example, first 20 and last 39 give
    // 60 - 1 - 39 = 20, an exact match, and up to 4 pixels of difference is allowed.
    EXPECT_NEAR(first, 60 - 1 - last, 4) << "as far from the top as from the bottom";
    DestroyWindow(b);
  }
}

}  // namespace
