// The single-instance checks: a window titled "Trovena" is brought back full screen; across
// processes the lock of the program folder admits one instance, and a later start's request
// reaches the running one's main dialog as WM_SHOWINSTANCE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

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

// Whatever else writes into the request pipe (a stray quit byte, more than the pipe holds) is
// read and passed over: later starts are still heard, and the end neither blocks nor waits for
// room in the pipe. A fault here hangs, so each wait is bounded.
TEST_F(SingleInstanceTest, StrayBytesInThePipeNeitherEndTheListeningNorHoldTheEnd) {
  HWND dialog = TopLevel(0, 0, 200, 200, WS_VISIBLE);
  ASSERT_NE(dialog, nullptr);
  SetWindowTextW(dialog, L"Trovena");
  const std::string folder = root.string();
  const struct {
    const char* label;
    std::string junk;
  } rows[] = {
      {"a stray quit byte", "q"},
      {"a stray quit byte and more than the pipe holds", "q" + std::string(64 * 1024, 'x')},
      {"bytes of no request", std::string("\0\xffzq", 4)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    auto* running = new SingleInstance(folder);
    ASSERT_TRUE(running->Acquire());
    {
      // Another program's writes: what fits into the pipe.
      const int fd = open((root / SingleInstance::kPipeName).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      for (size_t at = 0; at < row.junk.size();) {
        const ssize_t n = write(fd, row.junk.data() + at, row.junk.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    }
    // A later start is heard once the listener has made room for its request.
    bool heard = false;
    for (int round = 0; round < 2000 && !heard; ++round) {
      MSG msg{};
      if (round % 10 == 0) (void)SingleInstance(folder).SignalRunning();
      heard = PeekMessageW(&msg, dialog, CGrabberAppDlg::WM_SHOWINSTANCE, CGrabberAppDlg::WM_SHOWINSTANCE, PM_REMOVE);
      if (!heard) usleep(10000);
    }
    EXPECT_TRUE(heard) << "the listener stopped";
    // The end, on a thread of its own so that a blocked one fails here instead of hanging.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    std::thread([running, ended] {
      delete running;
      ended->set_value();
    }).detach();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the end blocked";
    SingleInstance next(folder);
    EXPECT_TRUE(next.Acquire()) << "the lock went with the instance";
  }
}

}  // namespace
