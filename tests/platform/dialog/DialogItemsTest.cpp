// Controls addressed by id: texts, numbers and checks, and what a missing id gives.
#include "DialogTestSupport.h"

#include <climits>

namespace {

// One edit (10), a radio group 20 to 22 that WS_GROUP starts at 20, and a plain checkbox 30 that
// lies outside that group.
class DialogItemsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ce::DialogTemplate t = Template({Item(L"TestEdit", 10, WS_VISIBLE | WS_TABSTOP),
                                     Item(L"TestButton", 20, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON),
                                     Item(L"TestButton", 21, WS_VISIBLE | BS_AUTORADIOBUTTON),
                                     Item(L"TestButton", 22, WS_VISIBLE | BS_AUTORADIOBUTTON),
                                     Item(L"TestButton", 30, WS_VISIBLE | BS_CHECKBOX)});
    // Modeless and without an owner, so each test can query the controls right after creation.
    dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, TestDlgProc, 0);
    ASSERT_TRUE(dialog);
  }
  HWND dialog = nullptr;
};

// Each row runs the text through GetDlgItemInt on the edit. 4294967295 is UINT_MAX and passes,
// while one more fails. For signed reads the limits are INT_MAX and INT_MIN, so 2147483648 and
// -2147483649 fail. A minus sign passes only when signed. A lone "-", trailing letters or an empty
// text fail. Every failing row expects the value 0.
TEST_F(DialogItemsTest, NumbersReadFromTheText) {
  struct Case {
    const wchar_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  };
  const Case cases[] = {
      {L"123", FALSE, TRUE, 123},
      {L"  42", FALSE, TRUE, 42},
      {L"-5", TRUE, TRUE, static_cast<UINT>(-5)},
      {L"-5", FALSE, FALSE, 0},
      {L"12a", FALSE, FALSE, 0},
      {L"", FALSE, FALSE, 0},
      {L"-", TRUE, FALSE, 0},
      {L"4294967295", FALSE, TRUE, UINT_MAX},
      {L"4294967296", FALSE, FALSE, 0},
      {L"2147483647", TRUE, TRUE, static_cast<UINT>(INT_MAX)},
      {L"2147483648", TRUE, FALSE, 0},
      {L"-2147483648", TRUE, TRUE, static_cast<UINT>(INT_MIN)},
      {L"-2147483649", TRUE, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text '" << std::string(c.text, c.text + wcslen(c.text)) << "' signed "
                                    << c.isSigned);
    ASSERT_TRUE(SetDlgItemTextW(dialog, 10, c.text));
    // Starts at 2, which is neither TRUE nor FALSE, so each row proves GetDlgItemInt wrote the
    // flag.
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(dialog, 10, &translated, c.isSigned), c.value);
    EXPECT_EQ(translated, c.translated);
  }
  // Written back as the caller's sign asks.
  wchar_t text[16];
  ASSERT_TRUE(SetDlgItemInt(dialog, 10, static_cast<UINT>(-7), TRUE));
  // Signed, the value -7 is written back as two characters.
  EXPECT_EQ(GetDlgItemTextW(dialog, 10, text, 16), 2u);
  EXPECT_STREQ(text, L"-7");
  // Unsigned, the same bits read as 2^32 - 7 = 4294967289.
  ASSERT_TRUE(SetDlgItemInt(dialog, 10, static_cast<UINT>(-7), FALSE));
  GetDlgItemTextW(dialog, 10, text, 16);
  EXPECT_STREQ(text, L"4294967289");
  // A short buffer gets the start of the text.
  EXPECT_EQ(GetDlgItemTextW(dialog, 10, text, 4), 3u);
  // A buffer of 4 holds 3 characters plus the terminator, so the call counts 3.
  EXPECT_STREQ(text, L"429");
}

TEST_F(DialogItemsTest, ChecksOfButtonsAndRadioGroups) {
  ASSERT_TRUE(CheckDlgButton(dialog, 30, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 30), static_cast<UINT>(BST_CHECKED));
  // Checks 21 and clears the other ids from 20 to 22. Checkbox 30 is outside that range, so it
  // keeps its check.
  ASSERT_TRUE(CheckRadioButton(dialog, 20, 22, 21));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 20), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 21), static_cast<UINT>(BST_CHECKED));
  ASSERT_TRUE(CheckRadioButton(dialog, 20, 22, 22));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 21), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 22), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 30), static_cast<UINT>(BST_CHECKED)) << "outside the range";
  // BM_GETCHECK sent to the control itself agrees with IsDlgButtonChecked.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 22, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(DialogItemsTest, AMissingIdFailsWithControlIdNotFound) {
  // text starts as "junk" and translated as TRUE, so the lambdas prove the failing calls empty the
  // buffer and write FALSE.
  wchar_t text[8] = L"junk";
  BOOL translated = TRUE;
  struct Case {
    const char* name;
    std::function<bool()> failed;
  };
  const Case cases[] = {
      {"SetDlgItemText", [&] { return !SetDlgItemTextW(dialog, 99, L"x"); }},
      {"GetDlgItemText", [&] { return GetDlgItemTextW(dialog, 99, text, 8) == 0 && text[0] == 0; }},
      {"SetDlgItemInt", [&] { return !SetDlgItemInt(dialog, 99, 1, FALSE); }},
      {"GetDlgItemInt", [&] { return GetDlgItemInt(dialog, 99, &translated, FALSE) == 0 && !translated; }},
      {"CheckDlgButton", [&] { return !CheckDlgButton(dialog, 99, BST_CHECKED); }},
      {"IsDlgButtonChecked", [&] { return IsDlgButtonChecked(dialog, 99) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each call, so the checked error can only come from that call.
    SetLastError(0);
    EXPECT_TRUE(c.failed());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  }
  // Sending to a missing id also answers 0. Its last error is not checked here.
  EXPECT_EQ(SendDlgItemMessageW(dialog, 99, BM_GETCHECK, 0, 0), 0);
}

}  // namespace
