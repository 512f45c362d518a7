// A clean desktop on a 240 x 320 screen, a clock the test drives, and windows that record the
// messages they get.
#pragma once

#include <ce/desktop.h>
#include <ce/kernel.h>
#include <ce/screen.h>
#include <ce/shell.h>
#include <ce/user.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

struct Delivered {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Every message that reaches a "Recorder" window. The handler, when set, runs first; returning
// true there means handled with *result.
class MessageLog {
 public:
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

  static MessageLog& Get() {
    static MessageLog log;
    return log;
  }
  void Add(const Delivered& d) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(d);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
  }
  std::vector<Delivered> Entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }
  // The messages of one window (any window when null) that are in the set (all when empty).
  std::vector<UINT> Messages(HWND hwnd, const std::set<UINT>& only = {}) {
    std::vector<UINT> out;
    for (const Delivered& d : Entries()) {
      if ((hwnd && d.hwnd != hwnd) || (!only.empty() && !only.count(d.message))) continue;
      out.push_back(d.message);
    }
    return out;
  }
  Handler handler;

 private:
  std::mutex lock_;
  std::vector<Delivered> entries_;
};

inline LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog& log = MessageLog::Get();
  log.Add(Delivered{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  LRESULT result = 0;
  if (log.handler && log.handler(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Now() = 1000000000;  // 1000 s
    static const ce::ClockHooks hooks{&UserTest::Micros, nullptr, 0};
    ce::SetClockHooks(&hooks);
    ce::screen::SetNaturalSize(240, 320);
    ce::desktop::ResetForTests();
    MessageLog::Get().handler = nullptr;
    MessageLog::Get().Clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = L"Recorder";
    wc.cbWndExtra = 8;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void TearDown() override {
    MessageLog::Get().handler = nullptr;
    ce::desktop::ResetForTests();
    ce::SetClockHooks(nullptr);
  }

  static std::atomic<int64_t>& Now() {
    static std::atomic<int64_t> now{0};
    return now;
  }
  static int64_t Micros() { return Now().load(); }
  static void Advance(DWORD ms) { Now() += static_cast<int64_t>(ms) * 1000; }

  static HWND TopLevel(int x, int y, int w, int h, DWORD style = WS_VISIBLE, HWND owner = nullptr,
                       DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, L"Recorder", L"top", style, x, y, w, h, owner, nullptr, nullptr, nullptr);
  }
  static HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, L"Recorder", L"child", WS_CHILD | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Retrieves and dispatches until nothing is left; returns what was retrieved.
  static std::vector<UINT> Pump(int limit = 50) {
    std::vector<UINT> got;
    MSG msg;
    while (limit-- > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      got.push_back(msg.message);
      if (msg.message != WM_QUIT) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return got;
  }
};
