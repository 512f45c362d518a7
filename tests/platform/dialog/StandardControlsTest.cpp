// The dialog manager over the standard controls: their dialog codes steer Tab, arrows, Enter and
// the default frame, and their notifications reach the dialog.
#include "DialogTestSupport.h"

namespace {

constexpr int kName = 100;
constexpr int kApply = 101;
constexpr int kSmall = 110;
constexpr int kLarge = 111;

class StandardControlsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ce::DialogTemplate t = Template({
        Item(L"STATIC", -1, WS_VISIBLE, 0),
        Item(L"EDIT", kName, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 20),
        Item(L"BUTTON", kSmall, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 45),
        Item(L"BUTTON", kLarge, WS_VISIBLE | BS_AUTORADIOBUTTON, 70),
        Item(L"BUTTON", kApply, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 95),
        Item(L"BUTTON", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 120),
        Item(L"BUTTON", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 145),
    });
    handler = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      if (message == WM_COMMAND) {
        notes.push_back({LOWORD(wParam), HIWORD(wParam)});
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, LOWORD(wParam));
      }
      return message == WM_INITDIALOG;
    };
    tmpl = t;
  }
  int ButtonType(HWND dialog, int id) { return GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & 0xF; }

  struct Note {
    int id;
    int code;
    bool operator==(const Note& o) const { return id == o.id && code == o.code; }
  };
  ce::DialogTemplate tmpl;
  std::vector<Note> notes;
};

TEST_F(StandardControlsTest, KeysThroughAModalDialogOfStandardControls) {
  struct Seen {
    int focus;
    int framed;  // the push button drawn as the default
  };
  std::vector<Seen> seen;
  HWND dialog = nullptr;
  auto look = [&] {
    dialog = GetActiveWindow();
    int framed = 0;
    for (int id : {kApply, IDOK, IDCANCEL}) {
      if (ButtonType(dialog, id) == BS_DEFPUSHBUTTON) framed = framed ? -1 : id;
    }
    seen.push_back({GetDlgCtrlID(GetFocus()), framed});
  };
  steps.push_back(look);
  steps.push_back([] { ce::desktop::KeyPress(VK_TAB); });  // edit -> first radio button
  steps.push_back(look);
  steps.push_back([] { ce::desktop::KeyPress(VK_DOWN); });  // -> the second radio button
  steps.push_back(look);
  steps.push_back([] { ce::desktop::KeyPress(VK_TAB); });  // -> Apply, which takes the frame
  steps.push_back(look);
  steps.push_back([] { ce::desktop::KeyPress(VK_RETURN); });  // clicks Apply
  steps.push_back([] {
    ce::desktop::Key(VK_SHIFT, true);
    ce::desktop::KeyPress(VK_TAB);  // back into the radio group, at its checked button
    ce::desktop::Key(VK_SHIFT, false);
  });
  steps.push_back(look);
  steps.push_back([&] {
    EXPECT_EQ(IsDlgButtonChecked(dialog, kLarge), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, kSmall), static_cast<UINT>(BST_UNCHECKED));
    ce::desktop::KeyPress(VK_RETURN);  // the default: OK ends the dialog
  });
  RunStepsWhenIdle();

  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &tmpl, nullptr, TestDlgProc, 0), IDOK);
  ASSERT_EQ(seen.size(), 5u);
  const Seen expected[] = {{kName, IDOK}, {kSmall, IDOK}, {kLarge, IDOK}, {kApply, kApply}, {kLarge, IDOK}};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].focus, expected[i].focus);
    EXPECT_EQ(seen[i].framed, expected[i].framed);
  }
  std::vector<int> clicked;
  for (const Note& n : notes) {
    if (n.code == BN_CLICKED) clicked.push_back(n.id);
  }
  // The arrow chose the radio button it moved to; Enter clicked Apply while it had the focus,
  // then the default.
  EXPECT_EQ(clicked, (std::vector<int>{kLarge, kApply, IDOK}));
  EXPECT_EQ(IsDlgButtonChecked(dialog, kLarge), 0u) << "the dialog is gone";
}

TEST_F(StandardControlsTest, TabInAMessageBoxMovesTheDefault) {
  ASSERT_TRUE(ce::desktop::RunScript("key 0x09\nkey 0x09\nkey enter"));
  EXPECT_EQ(MessageBoxW(nullptr, L"Try again?", L"Error", MB_ABORTRETRYIGNORE), IDIGNORE);
  ASSERT_TRUE(ce::desktop::RunScript("key 0x09\nkey 0x1B"));
  EXPECT_EQ(MessageBoxW(nullptr, L"Really?", L"Warning", MB_YESNOCANCEL), IDCANCEL);
}

}  // namespace
