// The single-instance checks: a window titled "Trovena" is brought back full screen; across
// processes the lock of the program folder admits one instance, and a later start's request
// reaches the running one's main dialog as WM_SHOWINSTANCE.
#include <gtest/gtest.h>

#include "MainDialogTestSupport.h"
#include "SingleInstance.h"

namespace {

using app_test::AppTest;

class SingleInstanceTest : public AppTest {};

TEST_F(SingleInstanceTest, ARunningWindowIsBroughtBackFullScreen) {
  EXPECT_FALSE(HandOverToRunningWindow()) << "no window with the title";
  HWND other = TopLevel(10, 10, 100, 100, WS_VISIBLE);
  SetWindowTextW(other, L"Trovena ");
  EXPECT_FALSE(HandOverToRunningWindow()) << "the title must match exactly";

  HWND running = TopLevel(0, 0, 200, 200, WS_VISIBLE);
  ASSERT_NE(running, nullptr);
  SetWindowTextW(running, L"Trovena");
  ShowWindow(running, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(running));
  EXPECT_TRUE(HandOverToRunningWindow());
  EXPECT_FALSE(IsIconic(running));
  EXPECT_TRUE(IsWindowVisible(running));
  EXPECT_EQ(GetFullScreenState().mainWindow, running);
  EXPECT_FALSE(IsWindowVisible(GetFullScreenState().taskBar.handle)) << "full screen";
  EXPECT_EQ(Log::instance(), nullptr) << "the logger on \"nul\" went with the check";
}

TEST_F(SingleInstanceTest, OneInstanceHoldsTheFolderAndHearsLaterStarts) {
  HWND dialog = TopLevel(0, 0, 200, 200, WS_VISIBLE);
  ASSERT_NE(dialog, nullptr);
  SetWindowTextW(dialog, L"Trovena");
  const std::string folder = root.string();
  {
    SingleInstance running(folder);
    ASSERT_TRUE(running.Acquire());
    SingleInstance later(folder);
    EXPECT_FALSE(later.Acquire()) << "the folder is held";
    EXPECT_TRUE(later.SignalRunning());
    // The listener posts from its own thread; GetMessage waits for it.
    MSG msg{};
    ASSERT_GT(GetMessageW(&msg, dialog, CGrabberAppDlg::WM_SHOWINSTANCE, CGrabberAppDlg::WM_SHOWINSTANCE), 0);
    EXPECT_EQ(msg.hwnd, dialog);
  }
  SingleInstance next(folder);
  EXPECT_FALSE(next.SignalRunning()) << "nobody listens once the instance is gone";
  EXPECT_TRUE(next.Acquire()) << "the lock went with the instance";

  // A stray file under the request pipe's name does not stop the next instance from listening.
  const std::string other = (root / "other").string();
  std::filesystem::create_directories(other);
  std::ofstream(root / "other" / SingleInstance::kPipeName) << "junk";
  SingleInstance stray(other);
  ASSERT_TRUE(stray.Acquire());
  EXPECT_TRUE(SingleInstance(other).SignalRunning());
  MSG msg{};
  ASSERT_GT(GetMessageW(&msg, dialog, CGrabberAppDlg::WM_SHOWINSTANCE, CGrabberAppDlg::WM_SHOWINSTANCE), 0);
}

}  // namespace
