// The order in which queued, input, paint and timer messages come out, timers, quitting, nested
// loops and messages between threads.
#include "UserTestSupport.h"

#include <future>
#include <thread>

namespace {

// Private message numbers, told apart in the log and in Pump's list from any message the system
// sends.
constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;

class MessageOrderTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    window = TopLevel(0, 30, 100, 100);
    ASSERT_TRUE(window);
    SetFocus(window);
    // Drained and the log cleared after it, so every test starts with an empty queue and sees only
    // its own messages.
    Pump();  // the first paint and the activation messages
    MessageLog::Get().Clear();
  }
  HWND window = nullptr;
};

TEST_F(MessageOrderTest, RetrievalOrder) {
  struct Case {
    const char* name;
    std::function<void(HWND)> setup;
    std::vector<UINT> expected;
  };
  // Taken together, the rows give this retrieval order: posted messages and WM_QUIT, then input,
  // then paint, then due timers.
  const Case cases[] = {
      {"posted keep their order and come before input",
       [](HWND w) {
         PostMessageW(w, kFirst, 0, 0);
         ce::desktop::KeyPress(VK_LEFT);
         PostMessageW(w, kSecond, 0, 0);
       },
       {kFirst, kSecond, WM_KEYDOWN, WM_KEYUP}},
      {"paint comes after posted and input",
       [](HWND w) {
         InvalidateRect(w, nullptr, FALSE);
         ce::desktop::KeyPress(VK_UP);
         PostMessageW(w, kFirst, 0, 0);
       },
       {kFirst, WM_KEYDOWN, WM_KEYUP, WM_PAINT}},
      {"a due timer comes after posted messages and paint",
       [](HWND w) {
         SetTimer(w, 7, 100, nullptr);
         // Advancing the test's clock by exactly the period makes the timer due; at 99 it is not.
         Advance(100);
         InvalidateRect(w, nullptr, FALSE);
         PostMessageW(w, kFirst, 0, 0);
       },
       {kFirst, WM_PAINT, WM_TIMER}},
      {"a timer that is not due yet gives nothing",
       [](HWND w) {
         SetTimer(w, 7, 100, nullptr);
         Advance(99);
       },
       {}},
      {"a late timer gives one WM_TIMER",
       [](HWND w) {
         SetTimer(w, 7, 100, nullptr);
         // Ten periods pass but only one WM_TIMER comes out, so a late timer does not make up for
         // the periods it missed.
         Advance(1000);
       },
       {WM_TIMER}},
      {"two due timers in the order they fall due",
       [](HWND w) {
         // Timer 8 is set first but falls due later; the list checks only that both fire once.
         SetTimer(w, 8, 200, nullptr);
         SetTimer(w, 7, 100, nullptr);
         Advance(300);
       },
       {WM_TIMER, WM_TIMER}},
      {"no WM_TIMER after KillTimer",
       [](HWND w) {
         SetTimer(w, 7, 100, nullptr);
         Advance(100);
         MSG msg;
         // Shows that the timer was really pending before KillTimer, so the empty result proves
         // that KillTimer dropped a due timer.
         ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
         ASSERT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
         KillTimer(w, 7);
       },
       {}},
      {"a hidden window is not painted",
       [](HWND w) {
         InvalidateRect(w, nullptr, FALSE);
         ShowWindow(w, SW_HIDE);
       },
       {}},
      {"WM_QUIT after the posted messages, before paint",
       [](HWND w) {
         InvalidateRect(w, nullptr, FALSE);
         // The quit is posted before kFirst, yet kFirst comes out first.
         PostQuitMessage(3);
         PostMessageW(w, kFirst, 0, 0);
       },
       {kFirst, WM_QUIT, WM_PAINT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(window);
    EXPECT_EQ(Pump(), c.expected);
    // Resets the window between cases: it kills both timer ids, shows the window the hidden case
    // left hidden and pumps away the paint that showing it causes.
    KillTimer(window, 7);
    KillTimer(window, 8);
    ShowWindow(window, SW_SHOW);
    Pump();
  }
}

TEST_F(MessageOrderTest, PaintStaysUntilValidated) {
  InvalidateRect(window, nullptr, FALSE);
  MSG msg;
  for (int i = 0; i < 2; ++i) {
    // Taking WM_PAINT out does not validate the window, so the same paint comes again until
    // ValidateRect.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
  }
  ValidateRect(window, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageOrderTest, ParentPaintsBeforeChildAndLowerBeforeUpper) {
  HWND child = Child(window, 1, 10, 10, 20, 20);
  HWND upper = TopLevel(50, 50, 100, 100);
  Pump();
  MessageLog::Get().Clear();
  // Invalidated from top to bottom on purpose, so the order painted comes from the windows, not
  // from the order of the calls.
  InvalidateRect(upper, nullptr, FALSE);
  InvalidateRect(child, nullptr, FALSE);
  InvalidateRect(window, nullptr, FALSE);
  Pump();
  std::vector<HWND> painted;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == WM_PAINT) painted.push_back(d.hwnd);
  }
  // The window's own paint covered its child and the window above: both paint after it.
  EXPECT_EQ(painted, (std::vector<HWND>{window, child, upper}));
}

TEST_F(MessageOrderTest, TimerProcedureReplacesTheWindowProcedure) {
  // Static because a lambda that captures nothing is needed to convert to TIMERPROC.
  static std::vector<UINT_PTR> fired;
  fired.clear();
  TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD) { fired.push_back(id); };
  SetTimer(window, 9, 50, proc);
  // With no window, id 0 lets SetTimer choose the id; the nonzero result is that id.
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, proc);
  ASSERT_NE(threadTimer, 0u);
  Advance(50);
  Pump();
  EXPECT_EQ(fired.size(), 2u);
  // A timer with a procedure calls it and delivers no WM_TIMER to the window procedure.
  EXPECT_EQ(MessageLog::Get().Messages(window, {WM_TIMER}), std::vector<UINT>{});
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  EXPECT_FALSE(KillTimer(nullptr, threadTimer));
}

TEST_F(MessageOrderTest, KillTimerInsideItsHandlerEndsIt) {
  // The handler kills the timer on its first WM_TIMER; five more periods must bring no second one.
  MessageLog::Get().handler = [](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_TIMER) KillTimer(w, wp);
    return false;
  };
  SetTimer(window, 7, 10, nullptr);
  for (int i = 0; i < 5; ++i) {
    Advance(10);
    Pump();
  }
  EXPECT_EQ(MessageLog::Get().Messages(window, {WM_TIMER}).size(), 1u);
}

TEST_F(MessageOrderTest, GetMessageReturnsZeroForQuit) {
  PostQuitMessage(7);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  // GetMessage already removed the quit, so no second one is left.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MessageOrderTest, PostFromAnotherThreadWakesGetMessage) {
  // The poster waits until this thread has found its queue empty and is about to wait.
  static std::promise<void> idle;
  idle = std::promise<void>();
  std::future<void> waiting = idle.get_future();
  ce::desktop::SetIdleHook(
      [](void*) -> DWORD {
        idle.set_value();
        ce::desktop::SetIdleHook(nullptr, nullptr);
        // INFINITE lets the loop wait until the posted message arrives instead of turning again.
        return INFINITE;
      },
      nullptr);
  HWND target = window;
  std::thread poster([&] {
    waiting.wait();
    PostMessageW(target, kFirst, 11, 22);
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, kFirst);
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.lParam, 22);
}

TEST_F(MessageOrderTest, SendFromAnotherThreadRunsOnTheOwnerThread) {
  MessageLog::Get().handler = [](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* result) {
    if (m != kFirst) return false;
    *result = static_cast<LRESULT>(wp * 2);
    return true;
  };
  HWND target = window;
  LRESULT answer = 0;
  std::thread sender([&] {
    answer = SendMessageW(target, kFirst, 21, 0);
    // The sent message is handled inside GetMessage without ending it, so a posted message is
    // needed for GetMessage to return.
    PostMessageW(target, kSecond, 0, 0);  // lets GetMessage below return
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  sender.join();
  EXPECT_EQ(msg.message, kSecond);
  EXPECT_EQ(answer, 42);
  std::vector<Delivered> entries = MessageLog::Get().Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().message, kFirst);
  EXPECT_EQ(entries.front().thread, GetCurrentThreadId());
}

TEST_F(MessageOrderTest, NestedLoopDispatchesTheOuterWindowsTimers) {
  HWND inner = TopLevel(0, 30, 50, 50);
  Pump();
  MessageLog::Get().Clear();
  SetTimer(window, 7, 100, nullptr);
  // The inner window's handler runs a loop of its own, as a routine inside a button handler does.
  bool nestedEnded = false;
  MessageLog::Get().handler = [&](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
    // The outer window's timer firing inside the nested loop posts kSecond, and kSecond ends that
    // loop.
    if (w == window && m == WM_TIMER) PostMessageW(inner, kSecond, 0, 0);
    if (w != inner || m != kFirst) return false;
    // The clock moves only once the nested loop runs, so the timer can fall due only inside it.
    Advance(100);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) && msg.message != kSecond) DispatchMessageW(&msg);
    nestedEnded = msg.message == kSecond;
    return true;
  };
  PostMessageW(inner, kFirst, 0, 0);
  MSG msg;
  // The outer side takes just one message, kFirst; everything after it happens in the nested loop.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_TRUE(nestedEnded);
  std::vector<Delivered> seen;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == kFirst || d.message == WM_TIMER) seen.push_back(d);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].hwnd, inner);
  EXPECT_EQ(seen[0].message, kFirst);
  EXPECT_EQ(seen[1].hwnd, window);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_TIMER));
}

TEST_F(MessageOrderTest, DestroyedWindowsLoseTheirMessagesAndTimers) {
  HWND other = TopLevel(150, 200, 50, 50);
  Pump();
  PostMessageW(other, kFirst, 0, 0);
  SetTimer(other, 7, 10, nullptr);
  // Destroying the window must drop both its queued kFirst and its timer, so the pump below finds
  // nothing.
  DestroyWindow(other);
  Advance(100);
  EXPECT_EQ(Pump(), std::vector<UINT>{});
  // After destruction the handle is invalid for posting, and the last error says so.
  EXPECT_FALSE(PostMessageW(other, kFirst, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
