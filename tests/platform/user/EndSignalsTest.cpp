// The end signals: SIGTERM, SIGINT and SIGHUP, from any thread, quit the thread that watches them
// (the UI thread) instead of killing the process; SIGXFSZ and SIGPIPE are ignored while they are
// watched.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "UserTestSupport.h"

namespace {

sighandler_t Disposition(int signo) {
  struct sigaction current {};
  sigaction(signo, nullptr, &current);
  return current.sa_handler;
}

class EndSignalsTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::desktop::WatchEndSignals();
  }
  void TearDown() override {
    ce::desktop::StopEndSignals();
    UserTest::TearDown();
  }
};

TEST_F(EndSignalsTest, EachEndSignalQuitsTheWatchingThread) {
  struct Row {
    const char* label;
    int signo;
    bool fromAnotherThread;
  };
  const Row rows[] = {
      {"SIGTERM (system shutdown)", SIGTERM, false},
      {"SIGINT (Ctrl+C)", SIGINT, false},
      {"SIGHUP (terminal gone)", SIGHUP, false},
      {"SIGTERM taken on another thread", SIGTERM, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.fromAnotherThread) {
      std::thread([&] { raise(row.signo); }).join();
    } else {
      raise(row.signo);
    }
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
  }
}

TEST_F(EndSignalsTest, AFileSizeLimitIsNoKillWhileWatched) {
  EXPECT_EQ(Disposition(SIGXFSZ), SIG_IGN);
  raise(SIGXFSZ);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no quit either";
}

// A write to a pipe or socket whose reader is gone (the X connection of a display that went away)
// fails with EPIPE for the writer to handle, instead of killing the program.
TEST_F(EndSignalsTest, AWriteToAClosedPipeIsAnErrorWhileWatched) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const char byte = 0;
  EXPECT_EQ(write(fds[1], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no quit either";
}

TEST_F(EndSignalsTest, StoppingGivesTheDefaultsBack) {
  ce::desktop::StopEndSignals();
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE}) {
    SCOPED_TRACE(signo);
    EXPECT_EQ(Disposition(signo), SIG_DFL);
  }
  // Watching again after a stop works as the first time.
  ce::desktop::WatchEndSignals();
  raise(SIGTERM);
  MSG msg{};
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
}

// A library that ends the process with exit() on some thread while the signals are watched (as
// Xlib does on a lost display) ends it with that code: no watcher left to abort the exit.
TEST_F(EndSignalsTest, AnExitWhileWatchedIsAnOrdinaryExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::thread([] { std::exit(3); }).join(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
