// Shared fixtures of the GPS tests: a log written to a temporary file, a settings tree, and a
// monotonic clock the test drives.
#pragma once

#include <Config.h>
#include <Log.h>
#include <ce/kernel.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The process-wide logger on a file of its own; Text() is everything written so far.
class LogCapture {
 public:
  LogCapture()
      : path_(std::string("/tmp/gps-test-log-") + std::to_string(getpid()) + ".txt"),
        log_(path_, true) {}
  ~LogCapture() { std::remove(path_.c_str()); }
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
  // A whole logged message: the log writes a message's inner line breaks as blanks.
  bool Logged(std::string message) const {
    for (char& c : message)
      if (c == '\n') c = ' ';
    return Contains(message + "\n");
  }

 private:
  std::string path_;
  Log log_;
};

// The settings tree with a "USR" branch made of the given XML (the children of its outer element).
class Settings {
 public:
  explicit Settings(const std::string& xml = "<config/>") : config_("", "USR") {
    config_.MountXml("USR", xml);
  }

 private:
  Config config_;
};

// QueryPerformanceCounter and GetTickCount follow Advance(); the wall clock starts at the real
// time and moves with Advance() and SetWallClock().
class DrivenClock {
 public:
  DrivenClock() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    wall() = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    now() = 5'000'000'000;
    ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = [] { return now().load(); };
    hooks.utcFileTime = [] { return wall().load(); };
    ce::SetClockHooks(&hooks);
  }
  ~DrivenClock() { ce::SetClockHooks(nullptr); }
  void Advance(int64_t milliseconds) {
    now() += milliseconds * 1000;
    wall() += milliseconds * 10000;
  }
  // Someone sets the device clock (or daylight saving begins): only the wall clock jumps.
  void JumpWallClock(int64_t milliseconds) { wall() += milliseconds * 10000; }

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static std::atomic<int64_t>& wall() {
    static std::atomic<int64_t> value{0};
    return value;
  }
};
