// Clocks: the 1 MHz performance counter, the tick count, system and local time, file times, and
// the hooks that let tests drive them.
#include <ce/kernel.h>

#include <time.h>

#include <atomic>

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601
constexpr int64_t kFileTimePerDay = 864000000000LL;

// The installed hooks; read on every clock call from any thread.
std::atomic<int64_t (*)()> g_monotonic{nullptr};
std::atomic<int64_t (*)()> g_utc{nullptr};
std::atomic<int> g_localOffsetMinutes{0};

int64_t MonotonicMicroseconds() {
  if (auto hook = g_monotonic.load(std::memory_order_acquire)) return hook();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t UtcFileTime() {
  if (auto hook = g_utc.load(std::memory_order_acquire)) return hook();
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochAsFileTime + int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

// Local minus UTC in 100 ns units, from the hook's offset or the machine's current time zone.
int64_t LocalBias() {
  if (g_utc.load(std::memory_order_acquire)) return int64_t(g_localOffsetMinutes.load()) * 600000000LL;
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return int64_t(local.tm_gmtoff) * 10000000;
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t ToInt(const FILETIME& ft) { return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }
FILETIME FromInt(int64_t v) { return FILETIME{DWORD(uint64_t(v)), DWORD(uint64_t(v) >> 32)}; }

// A file time moved by a zone's bias. A valid file time lies in 0..2^63-1; one that would leave that
// range (a time near either end in a zone away from UTC) has no counterpart and fails.
BOOL Shifted(const FILETIME& from, int64_t bias, LPFILETIME to) {
  int64_t moved = 0;
  if ((from.dwHighDateTime & 0x80000000u) || __builtin_add_overflow(ToInt(from), bias, &moved) || moved < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *to = FromInt(moved);
  return TRUE;
}

void ToSystemTime(int64_t ft, SYSTEMTIME& st) {
  const int64_t days = ft / kFileTimePerDay;
  int64_t rest = ft % kFileTimePerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - 134774, y, m, d);  // 134774 days from 1601-01-01 to 1970-01-01
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  st.wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = WORD(rest / 36000000000LL);
  rest %= 36000000000LL;
  st.wMinute = WORD(rest / 600000000LL);
  rest %= 600000000LL;
  st.wSecond = WORD(rest / 10000000);
  st.wMilliseconds = WORD((rest % 10000000) / 10000);
}

}  // namespace

namespace ce {
void SetClockHooks(const ClockHooks* hooks) {
  g_localOffsetMinutes.store(hooks ? hooks->localOffsetMinutes : 0);
  g_monotonic.store(hooks ? hooks->monotonicMicroseconds : nullptr, std::memory_order_release);
  g_utc.store(hooks ? hooks->utcFileTime : nullptr, std::memory_order_release);
}
}  // namespace ce

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  count->QuadPart = MonotonicMicroseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = 1000000;
  return TRUE;
}

DWORD GetTickCount() { return DWORD(uint64_t(MonotonicMicroseconds() / 1000)); }

void GetSystemTime(LPSYSTEMTIME st) {
  if (st) ToSystemTime(UtcFileTime(), *st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  if (g_utc.load(std::memory_order_acquire)) {
    ToSystemTime(UtcFileTime() + LocalBias(), *st);
    return;
  }
  // The local time of the same instant, with the daylight saving rule that holds at it.
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  ToSystemTime(kUnixEpochAsFileTime + (int64_t(ts.tv_sec) + local.tm_gmtoff) * 10000000 + ts.tv_nsec / 100, *st);
}

BOOL SetSystemTime(const SYSTEMTIME*) {
  // The machine's clock belongs to the host, not to the program.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > kDays[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + 134774;
  int64_t v = days * kFileTimePerDay + int64_t(st->wHour) * 36000000000LL + int64_t(st->wMinute) * 600000000LL +
              int64_t(st->wSecond) * 10000000 + int64_t(st->wMilliseconds) * 10000;
  *ft = FromInt(v);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ToSystemTime(ToInt(*ft), *st);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Shifted(*ft, LocalBias(), local);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Shifted(*local, -LocalBias(), ft);
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = (uint64_t(a->dwHighDateTime) << 32) | a->dwLowDateTime;
  uint64_t y = (uint64_t(b->dwHighDateTime) << 32) | b->dwLowDateTime;
  return x < y ? -1 : (x > y ? 1 : 0);
}
