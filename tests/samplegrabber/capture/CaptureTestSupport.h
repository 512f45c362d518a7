// Fixtures shared by the capture tests: a scratch folder, a captured log, settings and a clock the
// test drives.
#pragma once

#include <ce/kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Config.h"
#include "Log.h"
#include "Util.h"

namespace capture_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "sg_capture_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) m_path = buffer.data();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& path() const { return m_path; }
  // The folder with a trailing separator, as the writer's names hold it.
  std::string prefix() const { return m_path.string() + "/"; }
  std::wstring wide(const std::string& name) const { return Util::Utf8ToApiString(prefix() + name); }

 private:
  fs::path m_path;
};

inline std::vector<BYTE> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The registered logger on a file of the folder; lines() reads what was written so far.
class LogCapture {
 public:
  explicit LogCapture(const TempFolder& folder) : LogCapture(folder.prefix() + "log.txt") {}
  explicit LogCapture(const std::string& path)
      : m_path(path), m_log(std::make_unique<Log>(m_path, true)) {}
  std::string text() const {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t count(const std::string& fragment) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + 1))
      ++n;
    return n;
  }

 private:
  std::string m_path;
  std::unique_ptr<Log> m_log;
};

// The settings tree with a "USR" branch made from the given children of the outer element.
class Settings {
 public:
  explicit Settings(const std::string& usrChildren) : m_config("", "USR") {
    EXPECT_TRUE(m_config.MountXml("USR", "<root>" + usrChildren + "</root>"));
  }

 private:
  Config m_config;
};

// The wall clock (100 ns UTC units, with a fixed local offset) and the monotonic clock under the
// test's control. set() moves both by the same amount, as time passing does; stepWall() moves the
// wall clock alone, as a clock that is set does.
class DrivenClock {
 public:
  explicit DrivenClock(int localOffsetMinutes) {
    s_now = 0;
    s_microseconds = 0;
    m_hooks.utcFileTime = &DrivenClock::Now;
    m_hooks.monotonicMicroseconds = &DrivenClock::Microseconds;
    m_hooks.localOffsetMinutes = localOffsetMinutes;
    ce::SetClockHooks(&m_hooks);
  }
  ~DrivenClock() { ce::SetClockHooks(nullptr); }
  void set(ULONGLONG utcFileTime) {
    s_microseconds += (static_cast<int64_t>(utcFileTime) - s_now.load()) / 10;
    s_now = static_cast<int64_t>(utcFileTime);
  }
  void stepWall(int64_t units) { s_now += units; }

 private:
  static int64_t Now() { return s_now.load(); }
  static int64_t Microseconds() { return s_microseconds.load(); }
  ce::ClockHooks m_hooks;
  static inline std::atomic<int64_t> s_now{0};
  static inline std::atomic<int64_t> s_microseconds{0};
};

// The UTC file time of a date and time.
inline ULONGLONG FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

constexpr ULONGLONG kSecond = 10'000'000;
constexpr ULONGLONG kMinute = 60 * kSecond;

// A wall clock set while recording: back (a clock that was ahead) or ahead (a year: a wrong fix).
struct WallClockStep {
  const char* label;
  int64_t step;  // 100 ns units
};
inline constexpr WallClockStep kWallClockSteps[] = {
    {"one hour back", -3600 * static_cast<int64_t>(kSecond)},
    {"a year ahead", 365 * 24 * 3600 * static_cast<int64_t>(kSecond)},
};

}  // namespace capture_test
