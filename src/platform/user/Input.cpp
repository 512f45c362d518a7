// Input from a presenter or a script: taps and keys become input messages of the target window's
// thread (the shell's own windows handle theirs at once).
#include "WindowSystem.h"

#include <ce/kernel.h>

using ce::user::System;
using ce::user::Window;

namespace {

enum class Pointer { Down, Move, Up };

// Windows with thread 0 are called at once with lk unlocked, so a caller must not touch locked
// state after this returns. Any other target gets the message appended to its thread's input
// queue, and that thread is woken.
void Deliver(System& s, std::unique_lock<std::mutex>& lk, Window* target, UINT message, WPARAM wParam,
             LPARAM lParam) {
  MSG m{};
  m.hwnd = target->handle;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = s.cursorPos;
  if (target->thread == 0) {
    lk.unlock();
    ce::user::CallWindow(m.hwnd, message, wParam, lParam);
    return;
  }
  s.QueueOf(target->thread).input.push_back(m);
  s.Wake(target->thread);
}

void PointerEvent(Pointer kind, int x, int y) {
  System& s = System::Get();
  std::unique_lock<std::mutex> lk(s.lock);
  POINT p{x, y};
  s.cursorPos = p;
  // The cursor position is updated even for a move that is dropped.
  if (kind == Pointer::Move && !s.pointerDown) return;  // a touch screen has no hover
  // True after Down or Move, false after Up.
  s.pointerDown = kind != Pointer::Up;
  // The capture window, when set, wins over the hit test.
  Window* target = s.Find(s.capture);
  if (!target) target = s.HitTest(p);
  // A disabled top-level window ignores pointer input, and so do all its children.
  if (!target || (s.TopLevelOf(target)->style & WS_DISABLED)) return;
  POINT o = s.ClientOrigin(target);
  // Client coordinates: a press at (100, 60) on a window whose client origin is (20, 40) gives
  // lParam (80, 20).
  LPARAM where = MAKELPARAM(x - o.x, y - o.y);
  switch (kind) {
    case Pointer::Down:
      Deliver(s, lk, target, WM_LBUTTONDOWN, MK_LBUTTON, where);
      break;
    case Pointer::Move:
      Deliver(s, lk, target, WM_MOUSEMOVE, MK_LBUTTON, where);
      break;
    case Pointer::Up:
      Deliver(s, lk, target, WM_LBUTTONUP, 0, where);
      break;
  }
}

}  // namespace

namespace ce::user {

// The active window takes the key when nothing has the focus; with neither, the message is
// dropped.
void DeliverToFocus(UINT message, WPARAM wParam, LPARAM lParam) {
  System& s = System::Get();
  std::unique_lock<std::mutex> lk(s.lock);
  Window* target = s.Find(s.focus);
  if (!target) target = s.Find(s.active);
  if (!target) return;
  Deliver(s, lk, target, message, wParam, lParam);
}

}  // namespace ce::user

namespace ce::desktop {

void PointerDown(int x, int y) { PointerEvent(Pointer::Down, x, y); }
void PointerMove(int x, int y) { PointerEvent(Pointer::Move, x, y); }
void PointerUp(int x, int y) { PointerEvent(Pointer::Up, x, y); }

// Both messages are queued right away, with no message loop run in between.
void Tap(int x, int y) {
  PointerDown(x, y);
  PointerUp(x, y);
}

void Key(UINT virtualKey, bool down) {
  // Repeat count 1; a release also carries the previous-state and transition bits.
  LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  ce::user::DeliverToFocus(down ? WM_KEYDOWN : WM_KEYUP, virtualKey, flags);
}

void KeyPress(UINT virtualKey) {
  Key(virtualKey, true);
  Key(virtualKey, false);
}

// Retrieve runs the hook only for a blocking GetMessage. The stored wait goes back to INFINITE so
// a value left by an earlier hook does not shorten the next sleep.
void SetIdleHook(IdleHook hook, void* context) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  auto& q = s.QueueOf(GetCurrentThreadId());
  q.idle = hook;
  q.idleContext = context;
  q.idleWait = INFINITE;
}

}  // namespace ce::desktop
