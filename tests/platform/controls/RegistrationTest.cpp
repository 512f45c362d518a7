// Registration of the control classes: idempotent, from several threads, and again after the
// window system forgot the program's classes.
#include <ce/commctrl.h>
#include <ce/controls.h>

#include <thread>
#include <vector>

#include "../user/UserTestSupport.h"

namespace {

class RegistrationTest : public UserTest {};

TEST_F(RegistrationTest, EveryClassMakesWindowsAfterRepeatedAndConcurrentCalls) {
  std::vector<std::thread> threads;
  // Four threads register at the same time and each call must succeed, then a fifth call repeats
  // the registration.
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_TRUE(ce::RegisterStandardControls()); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ce::RegisterStandardControls());
  HWND top = TopLevel(0, 0, 200, 200);
  // The list also spells out class names as text, the button's in lower case, so creation by a
  // written name is checked as well.
  for (LPCWSTR cls : {WC_BUTTONW, WC_STATICW, WC_EDITW, WC_LISTBOXW, WC_COMBOBOXW, WC_TREEVIEWW,
                      PROGRESS_CLASSW, UPDOWN_CLASSW, L"button", L"SysTreeView32"}) {
    SCOPED_TRACE(testing::Message() << std::string(cls, cls + wcslen(cls)));
    HWND w = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
  }
}

TEST_F(RegistrationTest, ClassesComeBackAfterAResetAndThroughInitCommonControls) {
  ASSERT_TRUE(ce::RegisterStandardControls());
  // After the reset the Recorder class registers afresh, and creating a button fails until the
  // controls are registered again.
  ce::desktop::ResetForTests();
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecorderProc;
  wc.lpszClassName = L"Recorder";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = TopLevel(0, 0, 200, 200);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr), nullptr);
  // A zero size is refused. The tree view flag then brings back the button class as well.
  INITCOMMONCONTROLSEX bad{0, ICC_TREEVIEW_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  INITCOMMONCONTROLSEX init{sizeof(init), ICC_TREEVIEW_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&init));
  EXPECT_NE(CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
