// Shared fixtures of the stamp tests: a settings tree, a wall clock the test sets, a log on a
// temporary file, and 4:2:0 pictures to probe.
#pragma once

#include <Config.h>
#include <Log.h>
#include <ce/kernel.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The settings tree with a "USR" branch made of the given XML.
class Settings {
 public:
  explicit Settings(const std::string& xml = "<config/>") : config_("", "USR") {
    config_.MountXml("USR", xml);
  }

 private:
  Config config_;
};

// The wall clock stands at a set UTC time; local time is UTC + localOffsetMinutes.
class WallClock {
 public:
  explicit WallClock(int localOffsetMinutes = 0) {
    ce::ClockHooks hooks;
    hooks.utcFileTime = [] { return utc().load(); };
    hooks.localOffsetMinutes = localOffsetMinutes;
    ce::SetClockHooks(&hooks);
  }
  ~WallClock() { ce::SetClockHooks(nullptr); }
  WallClock(const WallClock&) = delete;
  WallClock& operator=(const WallClock&) = delete;

  void Set(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME st{};
    st.wYear = year, st.wMonth = month, st.wDay = day;
    st.wHour = hour, st.wMinute = minute, st.wSecond = second;
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    utc() = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  }
  void Advance(int64_t milliseconds) { utc() += milliseconds * 10000; }
  ULONGLONG Now() const { return ULONGLONG(utc().load()); }

 private:
  static std::atomic<int64_t>& utc() {
    static std::atomic<int64_t> value{0};
    return value;
  }
};

// The process-wide logger on a file of its own; Text() is everything written so far.
class LogCapture {
 public:
  LogCapture()
      : path_(std::string("/tmp/stamps-test-log-") + std::to_string(getpid()) + ".txt"),
        log_(path_, true) {}
  ~LogCapture() { std::remove(path_.c_str()); }
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
  Log log_;
};

// A planar 4:2:0 picture in the capture writer's layout: Y, then Cr at wh, then Cb at 5wh/4.
struct Picture {
  Picture(int width, int height, BYTE luma = 100, BYTE cr = 60, BYTE cb = 70)
      : w(width), h(height), bytes(size_t(width) * height * 3 / 2) {
    const size_t wh = size_t(w) * h;
    std::fill(bytes.begin(), bytes.begin() + wh, luma);
    std::fill(bytes.begin() + wh, bytes.begin() + 5 * wh / 4, cr);
    std::fill(bytes.begin() + 5 * wh / 4, bytes.end(), cb);
  }
  BYTE* data() { return bytes.data(); }
  BYTE Y(int x, int y) const { return bytes[size_t(y) * w + x]; }
  BYTE Cr(int x, int y) const { return bytes[size_t(w) * h + size_t(y) * (w / 2) + x]; }
  BYTE Cb(int x, int y) const { return bytes[5 * size_t(w) * h / 4 + size_t(y) * (w / 2) + x]; }

  int w, h;
  std::vector<BYTE> bytes;
};
