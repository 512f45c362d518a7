// The section profiler on a clock the test drives, and the tick clock.
#include "Profiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "LogCapture.h"

namespace {

// The monotonic clock in microseconds; only the test moves it. It starts far beyond the real
// counter's value at start-up, so tick differences never straddle zero.
std::atomic<int64_t> g_now{1000000000000000LL};

// The hooks object is static so it outlives each test that points the clock at it. Clear runs on
// both sides, so no counts carry over between tests.
class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = [] { return g_now.load(); };
    ce::SetClockHooks(&hooks);
    Profiler::Clear();
  }
  void TearDown() override {
    Profiler::Clear();
    ce::SetClockHooks(nullptr);
  }
  static void Advance(int64_t microseconds) { g_now += microseconds; }
};

TEST_F(ProfilerTest, TimerCountsEntriesAndAddsElapsedTime) {
  for (int i = 0; i < 3; ++i) {
    // Each timer adds one count when it is made and its elapsed time when it is destroyed: 3 times
    // 2000 µs gives 6000.
    Profiler::ScopeTimer timer(18);
    Advance(2000);
  }
  EXPECT_EQ(Profiler::counts[18].load(), 3u);
  EXPECT_EQ(Profiler::totals[18].load(), 6000u);

  Profiler::ScopeTimer timer(2);
  Advance(500);
  timer.Stop();
  Advance(500);
  // Stop has already added the first 500 µs, so this second call adds nothing.
  timer.Stop();  // not running any more: adds nothing
  EXPECT_EQ(Profiler::counts[2].load(), 1u);
  EXPECT_EQ(Profiler::totals[2].load(), 500u);
}

TEST_F(ProfilerTest, ScopeLeftByExceptionStillAddsTime) {
  try {
    Profiler::ScopeTimer timer(5);
    // The timer's destructor runs while the exception unwinds, so the 1500 µs is still added.
    Advance(1500);
    throw std::runtime_error("frame failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Profiler::counts[5].load(), 1u);
  EXPECT_EQ(Profiler::totals[5].load(), 1500u);
}

TEST_F(ProfilerTest, CountsStayExactWithManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) {
        Profiler::ScopeTimer outer(4);
        // Threads with even t use section 5 and odd t use section 6, four threads each, so the two
        // counts must match. Section 4 must reach exactly 8 × 20000 = 160000, with no increment
        // lost.
        Profiler::ScopeTimer inner(5 + t % 2);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Profiler::counts[4].load(), static_cast<uint32_t>(kThreads * kEntries));
  EXPECT_EQ(Profiler::counts[5].load() + Profiler::counts[6].load(), static_cast<uint32_t>(kThreads * kEntries));
  EXPECT_EQ(Profiler::counts[5].load(), Profiler::counts[6].load());
}

TEST_F(ProfilerTest, TotalsDoNotWrapAfterSeventyTwoMinutes) {
  {
    Profiler::ScopeTimer routine(0);
    // 5,000,000,000 µs is more than 2^32 µs, which is about 71.6 minutes, so a 32-bit total would
    // have wrapped.
    Advance(5000000000LL);  // 83 minutes
  }
  EXPECT_EQ(Profiler::totals[0].load(), 5000000000ull);
}

TEST_F(ProfilerTest, DumpAfterClearingShowsNamesOnly) {
  LogCapture capture;
  { Profiler::ScopeTimer timer(7); }
  Profiler::Clear();
  Profiler::DumpStats();
  std::vector<std::string> expected = {"+++ Profiler stats:"};
  // After Clear, each section line shows only its name, which is padded to 18 characters; leading
  // spaces in a name mark nesting.
  for (const char* name : Profiler::sectionNames) expected.push_back(std::string("+++   ") + name);
  EXPECT_EQ(capture.messages(), expected);
  EXPECT_EQ(expected[1], "+++   Common            ");
  EXPECT_EQ(expected[25], "+++     HDD async       ");
  for (const char* name : Profiler::sectionNames) EXPECT_EQ(std::strlen(name), 18u) << name;
}

// Section 0 runs 3 × 2000 + 94000 = 100000 µs once, so it shows 0.1000 avg, 0.100 s and 100%.
// Section 18 shows 2000 µs avg, 3 times and 0.006 s, which is 6% of section 0's 0.100 s. Sections
// that never ran show only their names.
TEST_F(ProfilerTest, DumpShowsAverageCountSecondsAndShare) {
  LogCapture capture;
  {
    Profiler::ScopeTimer routine(0);
    for (int i = 0; i < 3; ++i) {
      Profiler::ScopeTimer write(18);
      Advance(2000);
    }
    Advance(94000);
  }
  Profiler::DumpStats();
  const auto lines = capture.messages();
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[1], "+++   Common                0.1000 avg,     1 times,   0.100 / 100% total");
  EXPECT_EQ(lines[2], "+++     MsgLoop         ");
  EXPECT_EQ(lines[19], "+++     Write file          0.0020 avg,     3 times,   0.006 /   6% total");
}

TEST_F(ProfilerTest, TickClockCountsMilliseconds) {
  const LONGLONG before = GetTickMs();
  Advance(1000000);
  // GetTickMs reads the same hook, so 1,000,000 µs becomes 1000 ms.
  EXPECT_EQ(GetTickMs() - before, 1000);
}

}  // namespace
