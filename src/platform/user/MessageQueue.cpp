// Per-thread message queues: posting, sending across threads, retrieval in the platform's order,
// translation and dispatch.
#include "WindowSystem.h"

#include <ce/kernel.h>
#include <ce/screen.h>

#include <chrono>

using ce::user::Queue;
using ce::user::SentMessage;
using ce::user::System;
using ce::user::Timer;
using ce::user::Window;

#ifndef ERROR_INVALID_THREAD_ID
// Defined here only when the headers lack it.
#define ERROR_INVALID_THREAD_ID 1444L
#endif

namespace {

// Waits that depend on the clock are cut into slices this long, so that a clock driven by a test
// (ce::SetClockHooks) is noticed.
constexpr DWORD kClockSliceMs = 50;

bool InRange(UINT message, UINT low, UINT high) {
  // Both bounds zero means no filter. Otherwise the range is inclusive: low 0x100 and high 0x109
  // match 0x102.
  return (low == 0 && high == 0) || (message >= low && message <= high);
}

bool MatchesWindow(const System& s, HWND filter, HWND hwnd) {
  if (!filter) return true;
  // A filter of -1 matches only messages with no window, the thread messages.
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  if (hwnd == filter) return true;
  const Window* f = s.Find(filter);
  const Window* w = s.Find(hwnd);
  // Messages for descendants of the filter window match as well.
  return f && w && s.IsDescendant(f, w);
}

// Safe across wrap: due 0xFFFFFFF0 with now 0x10 gives now - due = 0x20, which is at least 0, so
// the timer is due. This holds while the two are less than 2^31 ms apart.
bool Due(DWORD due, DWORD now) { return static_cast<int32_t>(now - due) >= 0; }

// Handles the messages other threads sent to this one; true when there were any.
bool ProcessSent(System& s, Queue& q, std::unique_lock<std::mutex>& lk) {
  if (q.sent.empty()) return false;
  while (!q.sent.empty()) {
    std::shared_ptr<SentMessage> m = q.sent.front();
    q.sent.pop_front();
    lk.unlock();
    LRESULT result = ce::user::CallWindow(m->hwnd, m->message, m->wParam, m->lParam);
    lk.lock();
    m->result = result;
    m->done = true;
    s.Wake(m->sender);
  }
  return true;
}

Window* FirstToPaint(const System& s, DWORD thread, HWND filter) {
  // Follows PaintOrder and takes the first shown window of this thread that has an update pending.
  for (Window* w : s.PaintOrder()) {
    if (w->thread == thread && w->hasUpdate && s.IsShown(w) && MatchesWindow(s, filter, w->handle)) return w;
  }
  return nullptr;
}

// The earliest due timer wins, with ties going to the one created first.
Timer* FirstDueTimer(System& s, DWORD thread, HWND filter, DWORD now) {
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (t.thread != thread || !Due(t.due, now) || !MatchesWindow(s, filter, t.hwnd)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0 ||
        (t.due == best->due && t.order < best->order)) {
      best = &t;
    }
  }
  return best;
}

// Milliseconds until the thread's next timer is due; INFINITE without timers.
DWORD NextTimerWait(const System& s, DWORD thread, DWORD now) {
  DWORD wait = INFINITE;
  for (const Timer& t : s.timers) {
    if (t.thread != thread) continue;
    int32_t left = static_cast<int32_t>(t.due - now);
    // An overdue timer counts as 0 ms.
    DWORD ms = left < 0 ? 0 : static_cast<DWORD>(left);
    if (ms < wait) wait = ms;
  }
  return wait;
}

MSG MakeMessage(const System& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = s.cursorPos;
  return m;
}

// The heart of GetMessage and PeekMessage.
bool Retrieve(MSG* out, HWND filter, UINT low, UINT high, bool remove, bool block) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  std::unique_lock<std::mutex> lk(s.lock);
  // The copy keeps the queue alive while the lock is released, even if ResetForTests erases its
  // map entry.
  std::shared_ptr<Queue> keep = s.queues[me];
  if (!keep) keep = s.queues[me] = std::make_shared<Queue>();
  Queue& q = *keep;
  q.thread = me;
  bool idleRan = false;
  for (;;) {
    // Sent messages are handled first, whatever the filter, and the scan starts over.
    if (ProcessSent(s, q, lk)) continue;

    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!InRange(it->message, low, high) || !MatchesWindow(s, filter, it->hwnd)) continue;
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }

    for (auto it = q.input.begin(); it != q.input.end(); ++it) {
      if (!InRange(it->message, low, high) || !MatchesWindow(s, filter, it->hwnd)) continue;
      *out = *it;
      // Activation happens only when the press is removed, so a peek without PM_REMOVE causes
      // none.
      if (!remove) return true;
      q.input.erase(it);
      // A press on a window of an inactive top-level window activates it first.
      if (out->message == WM_LBUTTONDOWN) {
        Window* w = s.Find(out->hwnd);
        Window* top = w ? s.TopLevelOf(w) : nullptr;
        if (top && top->handle != s.active && s.CanActivate(top)) {
          HWND topHandle = top->handle;
          // The lock is not taken again before returning, because BringToTop and SetActiveWindow
          // take it themselves.
          lk.unlock();
          ce::user::BringToTop(topHandle);
          SetActiveWindow(topHandle);
        }
      }
      return true;
    }

    // Quit is a flag, not a queued message, so it comes only after the posted and input queues
    // hold nothing that matches.
    if (q.quit && InRange(WM_QUIT, low, high)) {
      *out = MakeMessage(s, nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
      if (remove) q.quit = false;
      return true;
    }

    // System windows are painted from whichever thread's loop gets here, and the scan repeats
    // because painting can change the queues.
    if (s.SystemPaintPending()) {
      lk.unlock();
      ce::user::PaintSystemWindows();
      lk.lock();
      continue;
    }

    if (InRange(WM_PAINT, low, high)) {
      if (Window* w = FirstToPaint(s, me, filter)) {
        *out = MakeMessage(s, w->handle, WM_PAINT, 0, 0);
        return true;
      }
    }

    DWORD now = GetTickCount();
    if (InRange(WM_TIMER, low, high)) {
      if (Timer* t = FirstDueTimer(s, me, filter, now)) {
        *out = MakeMessage(s, t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
        // Rescheduled from now, not from the old due time, so missed ticks do not pile up. A peek
        // leaves the timer due.
        if (remove) t->due = now + t->elapse;
        return true;
      }
    }

    // Before each sleep the screen is presented and, for GetMessage only, the idle hook runs once.
    // PeekMessage returns false here, and the hook's return caps the next sleep.
    if (!block || !idleRan) {
      ce::desktop::IdleHook hook = block ? q.idle : nullptr;
      void* context = q.idleContext;
      lk.unlock();
      ce::screen::Present();
      DWORD hookWait = hook ? hook(context) : INFINITE;
      lk.lock();
      if (!block) return false;
      idleRan = true;
      q.idleWait = hookWait;
      continue;
    }

    // Sleeps are cut into slices: a timer due in 120 ms with idleWait INFINITE gives waits of 50,
    // 50 and 20, rescanning in between.
    DWORD wait = std::min(NextTimerWait(s, me, GetTickCount()), q.idleWait);
    if (wait == INFINITE) {
      q.wake.wait(lk);
    } else {
      q.wake.wait_for(lk, std::chrono::milliseconds(std::min(wait, kClockSliceMs)));
    }
    // Cleared so that the idle step runs again after every wakeup.
    idleRan = false;
  }
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the calling thread as a thread message.
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window == HWND_BROADCAST) {
    // A broadcast reaches only direct children of the desktop that belong to a thread.
    for (Window* w : s.desktop->children) {
      if (w->thread == 0) continue;
      s.QueueOf(w->thread).posted.push_back(MakeMessage(s, w->handle, message, wParam, lParam));
      s.Wake(w->thread);
    }
    return TRUE;
  }
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Returns TRUE even though the message is dropped.
  if (w->thread == 0) return TRUE;  // the shell's own windows take no posted messages
  s.QueueOf(w->thread).posted.push_back(MakeMessage(s, window, message, wParam, lParam));
  s.Wake(w->thread);
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  // The calling thread's own queue is made on demand, while another thread must already have one.
  Queue* q = threadId == GetCurrentThreadId() ? &s.QueueOf(threadId) : s.FindQueue(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(MakeMessage(s, nullptr, message, wParam, lParam));
  q->wake.notify_all();
  return TRUE;
}

// Shell windows and the caller's own windows are called directly. Any other goes to its owner's
// sent list, and the caller blocks until ProcessSent on that thread marks it done.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  std::unique_lock<std::mutex> lk(s.lock);
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->thread == 0 || w->thread == me) {
    lk.unlock();
    return ce::user::CallWindow(window, message, wParam, lParam);
  }
  auto m = std::make_shared<SentMessage>();
  m->hwnd = window;
  m->message = message;
  m->wParam = wParam;
  m->lParam = lParam;
  m->sender = me;
  s.QueueOf(w->thread).sent.push_back(m);
  s.Wake(w->thread);
  // The sender needs its own queue so that sends to it, and the reply's Wake, can reach it while
  // it waits.
  std::shared_ptr<Queue> mine = s.queues[me];
  if (!mine) mine = s.queues[me] = std::make_shared<Queue>();
  mine->thread = me;
  // While waiting for the reply, messages sent to this thread are handled, so two threads that
  // send to each other do not wait for ever.
  while (!m->done) {
    if (ProcessSent(s, *mine, lk)) continue;
    // Woken by Wake(sender) in the receiver's ProcessSent, or by anything else sent here.
    mine->wake.wait(lk);
  }
  return m->result;
}

// A second call before retrieval only replaces the exit code, so exactly one WM_QUIT comes out.
void PostQuitMessage(int exitCode) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Queue& q = s.QueueOf(GetCurrentThreadId());
  q.quit = true;
  q.quitCode = exitCode;
  q.wake.notify_all();
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A blocking Retrieve returns only with a message, so its result is not needed.
  Retrieve(msg, window, filterMin, filterMax, true, true);
  // An explicitly posted WM_QUIT also ends the loop.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Retrieve(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

// Only these keys make characters, and letters always come out lower case, so 'A' (0x41) gives
// 'a'.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  WCHAR ch = 0;
  if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_SPACE) {
    ch = static_cast<WCHAR>(vk);
  } else if (vk >= '0' && vk <= '9') {
    ch = static_cast<WCHAR>(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    ch = static_cast<WCHAR>(vk - 'A' + 'a');
  }
  if (!ch) return FALSE;
  // WM_CHAR is posted, so it comes after whatever is already in the posted queue.
  return PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  System& s = System::Get();
  // The proc runs only while a timer with the same window, id and proc still exists, so a
  // KillTimer between retrieval and dispatch prevents the call.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      for (const Timer& t : s.timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
            reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
          proc = t.proc;
        }
      }
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Thread messages without a timer proc are not dispatched.
  if (!msg->hwnd) return 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A window owned by another thread cannot be dispatched from here.
    if (w->thread != 0 && w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  return ce::user::CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- Timers ---------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  // The elapse is clamped into the allowed range before anything else.
  if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
  if (elapse > USER_TIMER_MAXIMUM) elapse = USER_TIMER_MAXIMUM;
  std::lock_guard<std::mutex> guard(s.lock);
  if (window) {
    Window* w = s.Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != me) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  DWORD now = GetTickCount();
  for (Timer& t : s.timers) {
    // A null window with id 0 never matches, so each such call makes a new thread timer.
    if (t.hwnd == window && t.thread == me && t.id == id && (window || id)) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = now + elapse;
      // A window timer with id 0 reports 1.
      return window ? (id ? id : 1) : id;
    }
  }
  Timer t;
  t.hwnd = window;
  // A thread timer takes a fresh id from nextThreadTimer and ignores the id passed in.
  t.id = window ? id : ++s.nextThreadTimer;
  t.elapse = elapse;
  t.proc = proc;
  t.due = now + elapse;
  t.thread = me;
  t.order = s.nextTimerOrder++;
  s.timers.push_back(t);
  s.QueueOf(me);
  return window ? (id ? id : 1) : t.id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
    // A thread timer can be killed only by its owning thread; a window timer can be killed by any
    // thread.
    if (it->hwnd == window && it->id == id && (window || it->thread == me)) {
      s.timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
