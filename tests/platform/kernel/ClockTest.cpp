// Clocks on a driven time base, and the calendar arithmetic of system and file times.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The hooks installed below read these, so each test sets the clocks by assignment.
int64_t g_micros = 0;
int64_t g_utc = 0;
int64_t Micros() { return g_micros; }
int64_t Utc() { return g_utc; }

class DrivenClock : public ::testing::Test {
 protected:
  // localOffsetMinutes 180 puts local time three hours ahead of UTC. TearDown removes the hooks so
  // tests outside this fixture see real clocks.
  void SetUp() override {
    ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = Micros;
    hooks.utcFileTime = Utc;
    hooks.localOffsetMinutes = 180;
    ce::SetClockHooks(&hooks);
  }
  void TearDown() override { ce::SetClockHooks(nullptr); }
};

TEST_F(DrivenClock, CountersFollowTheHook) {
  LARGE_INTEGER f, c;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // A frequency of 1,000,000 means counter values are plain microseconds.
  EXPECT_EQ(f.QuadPart, 1000000);
  g_micros = 5000000123LL;
  QueryPerformanceCounter(&c);
  EXPECT_EQ(c.QuadPart, 5000000123LL);
  // 5000000123 µs divided by 1000 gives 5000000 ms; the remaining 123 µs are dropped.
  EXPECT_EQ(GetTickCount(), 5000000u);
  // 2^32·1000 + 7000 µs is 2^32 ms + 7 ms; keeping the low 32 bits of the millisecond count leaves
  // 7.
  g_micros = (int64_t(1) << 32) * 1000 + 7000;  // the tick count wraps at 2^32 ms
  EXPECT_EQ(GetTickCount(), 7u);
}

TEST_F(DrivenClock, SystemAndLocalTime) {
  // Fields in order: year, month, day of week, day, hour, minute, second, ms. The day of week
  // given is 0, yet 4 comes back, so it is computed on the way out rather than taken from the
  // input.
  SYSTEMTIME st = {2024, 2, 0, 29, 23, 30, 15, 250};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // Joins the two halves into the 64-bit value the UTC hook returns.
  g_utc = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wDay, 29);
  EXPECT_EQ(utc.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(utc.wMilliseconds, 250);
  // Three hours ahead crosses into March.
  EXPECT_EQ(local.wMonth, 3);
  // 23:30 on 29 February plus three hours is 02:30 on 1 March, since 2024 is a leap year.
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wHour, 2);
  EXPECT_EQ(local.wMinute, 30);
  FILETIME lft, back;
  FileTimeToLocalFileTime(&ft, &lft);
  LocalFileTimeToFileTime(&lft, &back);
  // The round trip through local time must be exact, and local time, being ahead, compares greater
  // than UTC.
  EXPECT_EQ(CompareFileTime(&back, &ft), 0);
  EXPECT_EQ(CompareFileTime(&ft, &lft), -1);
}

// A file time moved by the zone must stay a file time (0 .. 2^63-1): near either end the
// conversion fails as the platform's does, and the output is left alone.
TEST_F(DrivenClock, LocalConversionsFailOutsideTheFileTimeRange) {
  // One hour is 36,000,000,000 units of 100 ns, so three hours is 108,000,000,000.
  const uint64_t kThreeHours = 3ULL * 36000000000ULL;
  const uint64_t kTop = 0x7FFFFFFFFFFFFFFFULL;
  struct Case {
    const char* name;
    bool toLocal;  // else local to UTC
    uint64_t from;
    bool converts;
    uint64_t to;
  } cases[] = {
      {"capture start near the top, three hours ahead", true, 0x7FFFFFFFFFFFF000ULL, false, 0},
      {"the top itself", true, kTop, false, 0},
      {"high bit set", true, 0x8000000000000000ULL, false, 0},
      {"all bits set", true, ~0ULL, false, 0},
      {"just fits", true, kTop - kThreeHours, true, kTop},
      {"zero", true, 0, true, kThreeHours},
      {"local zero back to UTC", false, 0, false, 0},
      {"local time just past three hours", false, kThreeHours, true, 0},
      {"local top back to UTC", false, kTop, true, kTop - kThreeHours},
      {"local high bit back to UTC", false, 0x8000000000000000ULL, false, 0},
  };
  // The output starts with marker values so a failed call can be shown to have left it untouched.
  // Example: "just fits" is kTop minus three hours, plus three hours, which is exactly kTop; local
  // zero minus three hours would go below 0, so it fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FILETIME from{DWORD(c.from), DWORD(c.from >> 32)};
    FILETIME to{0x1234, 0x5678};
    SetLastError(0);
    const BOOL ok = c.toLocal ? FileTimeToLocalFileTime(&from, &to) : LocalFileTimeToFileTime(&from, &to);
    EXPECT_EQ(ok != FALSE, c.converts);
    if (c.converts) {
      EXPECT_EQ((uint64_t(to.dwHighDateTime) << 32) | to.dwLowDateTime, c.to);
    } else {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
      EXPECT_EQ(to.dwLowDateTime, 0x1234u);
      EXPECT_EQ(to.dwHighDateTime, 0x5678u);
    }
  }
}

// memcmp compares the whole record, day of week included, so each row's weekday must be the one
// the conversion computes. The leap day's 1 ms shows up as 10,000 units at the end of its file
// time.
TEST(FileTime, CalendarTable) {
  struct Case {
    const char* name;
    SYSTEMTIME st;
    uint64_t fileTime;
  } cases[] = {
      {"epoch of file times", {1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {"unix epoch", {1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {"leap day", {2000, 2, 2, 29, 12, 0, 0, 1}, 125962992000010000ULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(memcmp(&back, &c.st, sizeof back), 0) << back.wYear << "-" << back.wMonth << "-" << back.wDay
                                                   << " dow " << back.wDayOfWeek;
  }
  // Rejected: 29 February in a non-leap year, month 13, and hour 24.
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0}};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
