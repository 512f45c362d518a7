// Keyboard handling of the dialog manager: Tab and arrow order, control-parent children, Enter
// and Escape, the default button's frame and the message filter of the modal loops.
#include "DialogTestSupport.h"

namespace {

// Ids of the SetUp dialog in template order, which is the Tab order. kGreedy is not in the
// template; EnterAndEscapeSendTheButtonsCommand adds it per row.
constexpr int kEdit = 100;
constexpr int kPush = 101;
constexpr int kLabel = 102;
constexpr int kRadio1 = 103;
constexpr int kRadio2 = 104;
// Disabled in the template, so the arrow keys pass over it.
constexpr int kRadioOff = 105;
constexpr int kRadio3 = 106;
// Has WS_TABSTOP but no WS_VISIBLE, so both Tab and the arrows pass it.
constexpr int kHidden = 107;
constexpr int kGreedy = 108;

constexpr DWORD kShown = WS_VISIBLE;
constexpr DWORD kStop = WS_VISIBLE | WS_TABSTOP;

// A key plus whether Shift is held around it.
struct Press {
  UINT key;
  bool shift = false;
};

class DialogNavigationTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // WS_GROUP splits the controls into three groups: kEdit to kLabel, kRadio1 to kRadio3 with
    // kRadioOff, and IDOK, IDCANCEL, kHidden.
    ce::DialogTemplate t = Template({
        Item(L"TestEdit", kEdit, kStop | WS_GROUP),
        Item(L"TestButton", kPush, kStop | BS_PUSHBUTTON),
        Item(L"TestButton", kLabel, kShown | BS_CHECKBOX),  // no tab stop
        Item(L"TestButton", kRadio1, kStop | WS_GROUP | BS_AUTORADIOBUTTON),
        Item(L"TestButton", kRadio2, kShown | BS_AUTORADIOBUTTON),
        Item(L"TestButton", kRadioOff, kShown | WS_DISABLED | BS_AUTORADIOBUTTON),
        Item(L"TestButton", kRadio3, kShown | BS_AUTORADIOBUTTON),
        Item(L"TestButton", IDOK, kStop | WS_GROUP | BS_DEFPUSHBUTTON),
        Item(L"TestButton", IDCANCEL, kStop | BS_PUSHBUTTON),
        Item(L"TestButton", kHidden, WS_TABSTOP | BS_PUSHBUTTON),
    });
    // Records the low word of every WM_COMMAND so tests can check which command a key produced, if
    // any. Returns TRUE only for WM_INITDIALOG.
    handler = [this](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
      return message == WM_INITDIALOG;
    };
    dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, TestDlgProc, 0);
    ASSERT_TRUE(dialog);
    // Pumped and then cleared, so each test starts with no commands and an empty log.
    PumpDialog(dialog);
    commands.clear();
    MessageLog::Get().Clear();
  }
  // Shift goes down before the key and up after it, then target is pumped.
  // ControlParentChildrenJoinTheHostsOrder passes the page here instead of the host.
  void Type(HWND target, const Press& press) {
    if (press.shift) ce::desktop::Key(VK_SHIFT, true);
    ce::desktop::KeyPress(press.key);
    if (press.shift) ce::desktop::Key(VK_SHIFT, false);
    PumpDialog(target);
  }
  // The low four bits of GWL_STYLE hold the button type (BS_TYPEMASK is 0xF). This tells
  // BS_DEFPUSHBUTTON apart from BS_PUSHBUTTON.
  int ButtonType(int id) { return GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & 0xF; }

  HWND dialog = nullptr;
  std::vector<int> commands;
};

TEST_F(DialogNavigationTest, TabAndArrowsMoveTheFocus) {
  struct Case {
    const char* name;
    int from;
    Press press;
    int to;
  };
  // Tab leaves the radio group for IDOK, the next group's stop, and Shift+Tab from IDOK lands on
  // kRadio1, not kRadio3. Shift+Tab from kEdit wraps to IDCANCEL because kHidden is invisible.
  const Case cases[] = {
      {"Tab to the next tab stop", kEdit, {VK_TAB}, kPush},
      {"Tab passes a control without a tab stop", kPush, {VK_TAB}, kRadio1},
      {"Tab from a group member goes to the next stop", kRadio2, {VK_TAB}, IDOK},
      {"Tab wraps past a hidden tab stop", IDCANCEL, {VK_TAB}, kEdit},
      {"Shift+Tab wraps backwards", kEdit, {VK_TAB, true}, IDCANCEL},
      {"Shift+Tab back over the group", IDOK, {VK_TAB, true}, kRadio1},
      {"Tab from a control without a tab stop", kLabel, {VK_TAB}, kRadio1},
      {"Down in a group", kRadio1, {VK_DOWN}, kRadio2},
      {"Down passes a disabled member", kRadio2, {VK_DOWN}, kRadio3},
      {"Down wraps inside the group", kRadio3, {VK_DOWN}, kRadio1},
      {"Up wraps backwards inside the group", kRadio1, {VK_UP}, kRadio3},
      {"Right in the button group skips the hidden one", IDCANCEL, {VK_RIGHT}, IDOK},
      {"Left in the button group", IDOK, {VK_LEFT}, IDCANCEL},
      {"an edit keeps the arrows", kEdit, {VK_DOWN}, kEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(GetDlgItem(dialog, c.from));
    MessageLog::Get().Clear();
    Type(dialog, c.press);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to);
    // Navigation keys never produce a WM_COMMAND.
    EXPECT_TRUE(commands.empty());
  }
  // The key the edit kept reached it; the dialog's own keys never reach a control.
  SetFocus(GetDlgItem(dialog, kEdit));
  MessageLog::Get().Clear();
  Type(dialog, {VK_DOWN});
  Type(dialog, {VK_TAB});
  // Down reached the edit as one WM_KEYDOWN. The Tab that then moved the focus was not delivered
  // to kPush.
  EXPECT_EQ(MessageLog::Get().Messages(GetDlgItem(dialog, kEdit), {WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
  EXPECT_EQ(MessageLog::Get().Messages(GetDlgItem(dialog, kPush), {WM_KEYDOWN}), std::vector<UINT>{});
}

TEST_F(DialogNavigationTest, TabIntoAnEditSelectsItsText) {
  SetFocus(GetDlgItem(dialog, IDCANCEL));
  MessageLog::Get().Clear();
  Type(dialog, {VK_TAB});
  HWND edit = GetDlgItem(dialog, kEdit);
  ASSERT_EQ(GetFocus(), edit);
  auto entries = MessageLog::Get().Entries();
  auto selection = std::find_if(entries.begin(), entries.end(),
                                [&](const Delivered& d) { return d.hwnd == edit && d.message == EM_SETSEL; });
  ASSERT_NE(selection, entries.end());
  // A selection of 0 to -1 covers the whole text.
  EXPECT_EQ(selection->wParam, 0u);
  EXPECT_EQ(selection->lParam, -1);
}

TEST_F(DialogNavigationTest, EnterAndEscapeSendTheButtonsCommand) {
  struct Case {
    const char* name;
    std::function<void(HWND)> setup;
    int focus;
    UINT key;
    std::vector<int> expected;
  };
  // Enter clicks the focused push button, or else the default. After DM_SETDEFID 0 no default
  // remains, and Enter still sends IDOK.
  const Case cases[] = {
      {"Enter in an edit clicks the default button", nullptr, kEdit, VK_RETURN, {IDOK}},
      {"Enter on a push button clicks that one", nullptr, kPush, VK_RETURN, {kPush}},
      {"Enter on a radio button clicks the default", nullptr, kRadio1, VK_RETURN, {IDOK}},
      {"DM_SETDEFID names the default", [](HWND d) { SendMessageW(d, DM_SETDEFID, kPush, 0); }, kEdit, VK_RETURN,
       {kPush}},
      {"a disabled default does nothing", [](HWND d) { EnableWindow(GetDlgItem(d, IDOK), FALSE); }, kEdit,
       VK_RETURN, {}},
      {"no default button at all gives IDOK",
       [](HWND d) {
         SendMessageW(d, DM_SETDEFID, kPush, 0);
         SendMessageW(d, DM_SETDEFID, 0, 0);
       },
       kEdit, VK_RETURN, {IDOK}},
      {"Escape anywhere gives IDCANCEL", nullptr, kPush, VK_ESCAPE, {IDCANCEL}},
      {"a control that wants all keys keeps Enter", nullptr, kGreedy, VK_RETURN, {}},
      {"and Escape", nullptr, kGreedy, VK_ESCAPE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog per row: the rows change its default and its controls.
    DestroyWindow(dialog);
    // The old dialog is destroyed first, so only one fixture dialog exists at a time.
    SetUp();
    // The greedy child is added to each fresh dialog before the row focuses it by kGreedy.
    HWND greedy = CreateWindowExW(0, L"TestGreedy", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 150, 50, 20, dialog,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kGreedy)), nullptr, nullptr);
    ASSERT_TRUE(greedy);
    if (c.setup) c.setup(dialog);
    SetFocus(GetDlgItem(dialog, c.focus));
    commands.clear();
    MessageLog::Get().Clear();
    Type(dialog, {c.key});
    EXPECT_EQ(commands, c.expected);
    if (c.focus == kGreedy) {
      // The control that wants all keys received the key itself, as one WM_KEYDOWN.
      EXPECT_EQ(MessageLog::Get().Messages(greedy, {WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
    }
  }
}

TEST_F(DialogNavigationTest, TheDefaultFrameFollowsTheFocusedPushButton) {
  struct Step {
    const char* name;
    int focus;
    int framed;  // the one push button with BS_DEFPUSHBUTTON afterwards
  };
  // Start from the edit; walk by Tab through the push buttons and back to a non-button.
  const Step steps[] = {
      {"a push button takes the frame", kPush, kPush},
      {"a radio button gives it back to the default", kRadio1, IDOK},
      {"the default itself", IDOK, IDOK},
      {"Cancel takes it from the default", IDCANCEL, IDCANCEL},
      {"the edit gives it back", kEdit, IDOK},
  };
  SetFocus(GetDlgItem(dialog, kEdit));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Type(dialog, {VK_TAB});
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
    for (int id : {kPush, IDOK, IDCANCEL}) {
      // After each step exactly one of the three push buttons carries BS_DEFPUSHBUTTON.
      EXPECT_EQ(ButtonType(id), id == s.framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) << "button " << id;
    }
  }
  // DM_SETDEFID moves the frame at once while no push button has the focus.
  EXPECT_TRUE(SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0));
  // DM_GETDEFID returns the id in the low word and DC_HASDEFID in the high word.
  EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
  EXPECT_EQ(ButtonType(IDCANCEL), BS_DEFPUSHBUTTON);
  EXPECT_EQ(ButtonType(IDOK), BS_PUSHBUTTON);
}

TEST_F(DialogNavigationTest, MessageOrderOfATab) {
  struct Sent {
    int id;
    UINT message;
    bool operator==(const Sent& o) const { return id == o.id && message == o.message; }
  };
  struct Case {
    const char* name;
    int from;
    std::vector<Sent> expected;
  };
  // The frame moves first: BM_SETSTYLE to the old holder, then to the new one, then WM_KILLFOCUS
  // and WM_SETFOCUS. An edit gets EM_SETSEL before its focus.
  const Case cases[] = {
      {"onto a push button: the frame moves, then the focus",
       kEdit,
       {{IDOK, BM_SETSTYLE}, {kPush, BM_SETSTYLE}, {kEdit, WM_KILLFOCUS}, {kPush, WM_SETFOCUS}}},
      {"off a push button: the frame goes back to the default",
       kPush,
       {{kPush, BM_SETSTYLE}, {IDOK, BM_SETSTYLE}, {kPush, WM_KILLFOCUS}, {kRadio1, WM_SETFOCUS}}},
      {"into an edit: its text selected before it gets the focus",
       IDCANCEL,
       {{IDCANCEL, BM_SETSTYLE}, {IDOK, BM_SETSTYLE}, {kEdit, EM_SETSEL}, {IDCANCEL, WM_KILLFOCUS},
        {kEdit, WM_SETFOCUS}}},
  };
  const std::set<UINT> watched{BM_SETSTYLE, WM_KILLFOCUS, WM_SETFOCUS, EM_SETSEL, WM_COMMAND};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With lParam TRUE, WM_NEXTDLGCTL focuses this handle through the dialog manager, so the frame
    // already matches c.from before the Tab.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, c.from)), TRUE);
    MessageLog::Get().Clear();
    Type(dialog, {VK_TAB});
    std::vector<Sent> got;
    for (const Delivered& d : MessageLog::Get().Entries()) {
      // Ids come from GetDlgCtrlID. WM_COMMAND is watched too, so a stray command would show up as
      // an extra entry.
      if (watched.count(d.message)) got.push_back({GetDlgCtrlID(d.hwnd), d.message});
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(commands.empty());
  }
}

TEST_F(DialogNavigationTest, ControlParentChildrenJoinTheHostsOrder) {
  // Host: button A, a page (DS_CONTROL child dialog with an edit and a button), button B.
  ce::DialogTemplate hostTemplate = Template({Item(L"TestButton", 1, kStop | BS_PUSHBUTTON, 0)});
  // WS_EX_CONTROLPARENT lets Tab from the host step into the page's controls.
  hostTemplate.exStyle = WS_EX_CONTROLPARENT;
  HWND host = CreateDialogIndirectParamW(nullptr, &hostTemplate, nullptr, TestDlgProc, 0);
  ASSERT_TRUE(host);
  ce::DialogTemplate pageTemplate =
      Template({Item(L"TestEdit", 21, kStop, 0), Item(L"TestButton", 22, kStop | BS_PUSHBUTTON, 25)},
               WS_CHILD | WS_VISIBLE | DS_CONTROL);
  pageTemplate.x = 0;
  pageTemplate.y = 30;
  pageTemplate.cx = 100;
  pageTemplate.cy = 60;
  HWND page = CreateDialogIndirectParamW(nullptr, &pageTemplate, host, TestDlgProc, 0);
  ASSERT_TRUE(page);
  // Created after the page, so B follows the page in the host's child order. The Tab order is A,
  // e1, e2, B, then back to A.
  HWND b = CreateWindowExW(0, L"TestButton", L"B", WS_CHILD | kStop, 0, 100, 50, 20, host,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(3)), nullptr, nullptr);
  ASSERT_TRUE(b);
  HWND a = GetDlgItem(host, 1), e1 = GetDlgItem(page, 21), e2 = GetDlgItem(page, 22);

  struct Case {
    const char* name;
    HWND from;
    bool shift;
    bool pageLoop;  // the key goes through IsDialogMessage of the page instead of the host
    HWND to;
  };
  const Case cases[] = {
      {"into the page", a, false, false, e1},
      {"inside the page", e1, false, false, e2},
      {"out of the page", e2, false, false, b},
      {"around to the host's first", b, false, false, a},
      {"backwards into the page's last", b, true, false, e2},
      {"backwards out of the page", e1, true, false, a},
      {"the page's own loop leaves the page too", e2, false, true, b},
      {"and backwards", e1, true, true, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(c.from);
    Type(c.pageLoop ? page : host, {VK_TAB, c.shift});
    EXPECT_EQ(GetFocus(), c.to);
  }
  // A hidden page leaves the order.
  ShowWindow(page, SW_HIDE);
  SetFocus(a);
  Type(host, {VK_TAB});
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(host);
}

TEST_F(DialogNavigationTest, FocusOnTheDialogGoesToItsControls) {
  HWND radio2 = GetDlgItem(dialog, kRadio2);
  SetFocus(radio2);
  HWND other = TopLevel(0, 30, 50, 50);
  ASSERT_TRUE(other);
  // Activating the other window takes the focus away from the dialog.
  SetActiveWindow(other);
  ASSERT_EQ(GetFocus(), other);
  // Reactivation returns the focus to radio2, the control focused before.
  SetActiveWindow(dialog);
  EXPECT_EQ(GetFocus(), radio2) << "activation brings back the control that had the focus";
  SetFocus(other);
  SetFocus(dialog);
  EXPECT_EQ(GetFocus(), radio2) << "the focus given to the dialog goes on to that control";
  // Once the remembered control is gone, focusing the dialog falls back to the first tab stop.
  DestroyWindow(radio2);
  SetFocus(other);
  SetFocus(dialog);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), kEdit) << "without it, to the first tab stop";

  struct Case {
    const char* name;
    WPARAM wParam;
    LPARAM lParam;
    int from;
    int to;
  };
  // With lParam FALSE, wParam 0 means next and 1 previous. With lParam TRUE, wParam is a control
  // handle, kPush here.
  const Case cases[] = {
      {"next", 0, FALSE, kRadio1, IDOK},
      {"previous", 1, FALSE, IDOK, kRadio1},
      {"a named control", 0, TRUE, IDOK, kPush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(GetDlgItem(dialog, c.from));
    WPARAM wParam = c.lParam ? reinterpret_cast<WPARAM>(GetDlgItem(dialog, kPush)) : c.wParam;
    SendMessageW(dialog, WM_NEXTDLGCTL, wParam, c.lParam);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.to);
  }
  // kPush was reached last, by the "a named control" row, and now holds the default frame.
  EXPECT_EQ(ButtonType(kPush), BS_DEFPUSHBUTTON) << "a push button reached by WM_NEXTDLGCTL takes the frame";
}

// Rewrites Left into Right and swallows F1, as a pre-translate chain may; counts what it saw.
struct FilterLog {
  // The code argument of each WM_KEYDOWN the filter saw, in order.
  std::vector<int> codes;
};
// Returning TRUE swallows the message. Every message other than WM_KEYDOWN passes with FALSE and
// is not counted.
BOOL CALLBACK RotatingFilter(MSG* msg, int code, void* context) {
  if (msg->message != WM_KEYDOWN) return FALSE;
  static_cast<FilterLog*>(context)->codes.push_back(code);
  if (msg->wParam == VK_F1) return TRUE;
  // The MSG is rewritten in place, so the key is then handled as VK_RIGHT.
  if (msg->wParam == VK_LEFT) msg->wParam = VK_RIGHT;
  return FALSE;
}

TEST_F(DialogNavigationTest, TheMessageFilterSeesKeysFirstAndMayRewriteThem) {
  DestroyWindow(dialog);
  ce::DialogTemplate t = Template({Item(L"TestButton", kRadio1, kStop | WS_GROUP | BS_AUTORADIOBUTTON),
                                   Item(L"TestButton", kRadio2, kShown | BS_AUTORADIOBUTTON),
                                   Item(L"TestButton", kRadio3, kShown | BS_AUTORADIOBUTTON)});
  FilterLog log;
  ce::SetMessageFilter(RotatingFilter, &log);
  std::vector<int> focusSeen;
  handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    // Escape gives IDCANCEL, and that ends the modal dialog.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, IDCANCEL);
    return message == WM_INITDIALOG;
  };
  // Left arrives as Right: the focus moves forwards; F1 never reaches the focused control.
  steps.push_back([] { ce::desktop::KeyPress(VK_LEFT); });
  // kRadio1 is the only tab stop, so the focus starts there. A Left taken as Right moves it to
  // kRadio2.
  steps.push_back([&] {
    focusSeen.push_back(GetDlgCtrlID(GetFocus()));
    MessageLog::Get().Clear();
    ce::desktop::KeyPress(VK_F1);
  });
  steps.push_back([&] {
    EXPECT_EQ(MessageLog::Get().Messages(GetFocus(), {WM_KEYDOWN}), std::vector<UINT>{});
    ce::desktop::KeyPress(VK_ESCAPE);
  });
  RunStepsWhenIdle();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, TestDlgProc, 0), IDCANCEL);
  EXPECT_EQ(focusSeen, std::vector<int>{kRadio2});
  // Three WM_KEYDOWN passed through the filter, for Left, F1 and Escape, each with MSGF_DIALOGBOX.
  EXPECT_EQ(log.codes, (std::vector<int>{MSGF_DIALOGBOX, MSGF_DIALOGBOX, MSGF_DIALOGBOX}));

  // A message box's loop calls it with its own code.
  log.codes.clear();
  steps.push_back([] { ce::desktop::KeyPress(VK_RETURN); });
  // Enter answers the message box with IDOK. Its one key reaches the filter with MSGF_MESSAGEBOX.
  EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), IDOK);
  EXPECT_EQ(log.codes, std::vector<int>{MSGF_MESSAGEBOX});
}

}  // namespace
