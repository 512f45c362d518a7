// The window system's state: classes, the window tree, the per-thread queues and timers, focus and
// input state, the work area and the notification icons, all behind one lock.
#pragma once

#include <ce/desktop.h>
#include <ce/kernel.h>
#include <ce/shell.h>
#include <ce/user.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ce::user {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;  // registered by the window system; never unregistered
  int windows = 0;      // live windows of the class
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring text;
  RECT rect{};               // in the parent's client coordinates (top-level windows: the screen)
  Window* parent = nullptr;  // the desktop for top-level windows; null only for the desktop
  HWND owner = nullptr;      // top-level windows only
  std::vector<Window*> children;  // z-order, topmost first
  // The owning thread. 0 marks a system window (the desktop and the shell's windows): its
  // procedure runs on whichever thread delivers to it, serialised by System::systemProcLock.
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  bool hasUpdate = false;
  bool erase = false;
  RECT update{};       // bounding rectangle of the update region, client coordinates
  bool destroying = false;
};

// A message sent from another thread. The sender waits on its own queue's wake until done.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  DWORD sender = 0;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;  // GetTickCount value
  DWORD thread = 0;
  uint64_t order = 0;
};

struct Queue {
  DWORD thread = 0;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit = false;
  int quitCode = 0;
  // Signalled (under System::lock) whenever something arrives for this thread: a post, input, a
  // sent message or its reply, an invalidation, a new timer. The thread waits on it in GetMessage
  // and in a cross-thread SendMessage.
  std::condition_variable wake;
  ce::desktop::IdleHook idle = nullptr;
  void* idleContext = nullptr;
  DWORD idleWait = INFINITE;  // what the idle hook last asked for
};

struct NotifyIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  HICON icon = nullptr;
  std::wstring tip;
};

class System {
 public:
  static System& Get();

  // Guards every field below and every Window and Queue. Never held while a window procedure, a
  // timer procedure, GDI drawing or the presenter runs.
  std::mutex lock;
  // Serialises the procedures of system windows, which any thread may run. Taken before `lock`,
  // never while `lock` is held.
  std::recursive_mutex systemProcLock;

  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::vector<Timer> timers;
  std::vector<NotifyIcon> notifyIcons;  // in the order they were added
  Window* desktop = nullptr;
  HWND taskBar = nullptr;
  HWND inputPanel = nullptr;
  HWND panelButton = nullptr;
  RECT workArea{};

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  POINT cursorPos{};
  bool pointerDown = false;

  uintptr_t nextHandle = 0x20000;
  ATOM nextAtom = 0xC000;
  UINT_PTR nextThreadTimer = 0x7FFF0000;
  uint64_t nextTimerOrder = 0;

  // ---- Helpers; the caller holds `lock` ----
  Window* Find(HWND h) const;
  Queue& QueueOf(DWORD thread);
  Queue* FindQueue(DWORD thread) const;
  std::shared_ptr<WindowClass> FindClass(LPCWSTR name) const;
  bool IsTopLevel(const Window* w) const { return w->parent == desktop; }
  Window* TopLevelOf(Window* w) const;
  bool IsDescendant(const Window* ancestor, const Window* w) const;
  POINT ClientOrigin(const Window* w) const;
  RECT ScreenRect(const Window* w) const;
  bool IsShown(const Window* w) const;  // WS_VISIBLE and not minimised, up to the desktop
  RECT VisibleRect(const Window* w) const;  // screen part, clipped by the ancestors and the screen
  RECT ScreenBounds() const;
  // Windows in painting order: the desktop, then each top-level window from the bottom up, each
  // followed by its children from the bottom up.
  std::vector<Window*> PaintOrder() const;
  void Invalidate(Window* w, const RECT* clientRect, bool erase);
  void InvalidateTree(Window* w);
  // Invalidates every shown window (and the desktop) over the screen rectangle.
  void Expose(const RECT& screenRect);
  // Invalidates the windows painted after w that overlap the screen rectangle.
  void RepairAbove(const Window* w, const RECT& screenRect);
  bool HasPendingPaint(DWORD thread) const;
  bool SystemPaintPending() const;
  void Wake(DWORD thread);
  void WakeAll();
  // Links a window into its parent's children: top-level windows at the top of their band
  // (topmost band first), children at the bottom.
  void Link(Window* w);
  void Unlink(Window* w);
  // Re-links w among its siblings by insertAfter (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
  // HWND_NOTOPMOST or a sibling). Returns true when the order changed.
  bool Restack(Window* w, HWND insertAfter);
  // Puts the windows owned by the top-level window w (and theirs) directly above it, in their
  // order; the owned windows of a topmost window are topmost, and `demote` (w has just stopped
  // being topmost) makes them non-topmost too. Returns true when anything moved.
  bool RaiseOwned(Window* w, bool demote = false);
  // The top-level window that gets the activation when `leaving` goes: the topmost shown,
  // enabled, activatable window of the program.
  HWND NextActive(const Window* leaving) const;
  bool CanActivate(const Window* w) const;
  Window* HitTest(POINT screenPoint) const;
  std::shared_ptr<Window> NewWindow(const std::shared_ptr<WindowClass>& cls, DWORD thread);

 private:
  System();
};

// Calls the window's procedure without the lock (system windows under systemProcLock); 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Paints every system window that has an update region.
void PaintSystemWindows();
// Moves a window to the top of its band and keeps its owned windows above it.
void BringToTop(HWND hwnd);

// Input (Input.cpp): queues an input message for the window with the focus (else the active
// window), behind the input already queued: keys, and the shell's notices that must follow them.
void DeliverToFocus(UINT message, WPARAM wParam, LPARAM lParam);

// Shell (shell/): registers the shell's classes and makes its windows (lock held, from the
// System constructor), and lays them out for the screen (lock held).
void CreateShell(System& s);
void LayoutShell(System& s);
RECT DefaultWorkArea(const System& s);
// Installs the work-area actions into SystemParametersInfo.
void InstallSystemParameters();
// Where a notification icon sits on the screen (lock held); false when it is unknown.
bool NotifyIconRect(const System& s, HWND hwnd, UINT id, RECT* rect);

// Rectangle helpers (right and bottom exclusive).
inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT IntersectRects(const RECT& a, const RECT& b);
RECT UnionRects(const RECT& a, const RECT& b);
inline RECT OffsetRectBy(const RECT& r, LONG dx, LONG dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
inline bool RectContains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
bool EqualNames(const std::wstring& a, LPCWSTR b);

}  // namespace ce::user
