// The headless presenter (frames are counted; screenshots come from the framebuffer) and the
// reset that tests use between cases.
#include "WindowSystem.h"

#include <ce/kernel.h>
#include <ce/screen.h>

#include <algorithm>
#include <atomic>

using ce::user::System;
using ce::user::Window;

namespace {

// Counts frames handed to the presenter since StartHeadlessPresenter. Relaxed order suffices
// because no other data is published through this counter.
std::atomic<unsigned> g_frames{0};

void CountFrame(const ce::screen::Frame&, void*) { g_frames.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace ce::desktop {

// The count is zeroed before the presenter is installed, so PresentedFrames counts from this call.
void StartHeadlessPresenter() {
  g_frames = 0;
  ce::screen::SetPresenter(&CountFrame, nullptr);
}

unsigned PresentedFrames() { return g_frames.load(std::memory_order_relaxed); }

// Works in two phases. The calling thread's top-level windows go through DestroyWindow with the
// lock released, so they get their usual messages. Every other window that has a thread is then
// dropped silently, and shared state returns to its starting values.
void ResetForTests() {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (Window* w : s.desktop->children) {
      if (w->thread == me) mine.push_back(w->handle);
    }
  }
  for (HWND h : mine) DestroyWindow(h);
  std::vector<std::shared_ptr<Window>> forgotten;  // freed after the lock
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Windows of threads that are gone: taken out of the tree without messages.
    for (auto it = s.windows.begin(); it != s.windows.end();) {
      Window* w = it->second.get();
      // Windows with thread 0, the shell's own, survive the reset.
      if (w->thread == 0) {
        ++it;
        continue;
      }
      // Holding the shared_ptr keeps the Window alive after its map entry is erased, so Unlink
      // below can still use it.
      forgotten.push_back(it->second);
      // Keeps the class's window count in step with the map.
      --w->cls->windows;
      it = s.windows.erase(it);
    }
    for (auto& w : forgotten) {
      // Unlink runs only when the parent is still in the map.
      if (w->parent && s.Find(w->parent->handle)) s.Unlink(w.get());
    }
    // Only system classes stay registered.
    s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                   [](const auto& c) { return !c->system; }),
                    s.classes.end());
    s.timers.clear();
    s.notifyIcons.clear();
    // Queues of other threads are dropped. This thread's queue stays as the same object, with its
    // posted, input, quit and idle state emptied.
    for (auto it = s.queues.begin(); it != s.queues.end();) {
      if (it->first != me) {
        it = s.queues.erase(it);
        continue;
      }
      auto& q = *it->second;
      q.posted.clear();
      q.input.clear();
      q.quit = false;
      q.idle = nullptr;
      q.idleContext = nullptr;
      q.idleWait = INFINITE;
      ++it;
    }
    s.focus = s.active = s.capture = nullptr;
    s.cursor = nullptr;
    s.cursorPos = POINT{0, 0};
    s.pointerDown = false;
    // The task bar and panel button get a style of plain WS_VISIBLE, while the input panel gets
    // style 0 and so is hidden.
    for (HWND h : {s.taskBar, s.panelButton}) {
      if (Window* w = s.Find(h)) w->style = WS_VISIBLE;
    }
    if (Window* w = s.Find(s.inputPanel)) w->style = 0;
    // The shell's stacking: task bar, panel button, panel at the top.
    for (HWND h : {s.inputPanel, s.panelButton, s.taskBar}) {
      if (Window* w = s.Find(h)) s.Restack(w, HWND_TOPMOST);
    }
  }
  // Runs after the lock is released, so these calls can take it themselves.
  ce::user::InstallSystemParameters();
  if (ce::screen::GetOrientation() != ce::screen::GetStartOrientation()) {
    ce::screen::SetOrientation(ce::screen::GetStartOrientation());
  }
  ce::shell::LayoutForScreen();
}

}  // namespace ce::desktop
