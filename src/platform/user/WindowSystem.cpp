// The window system's state and the tree helpers shared by the window, message and paint code.
#include "WindowSystem.h"

#include <ce/kernel.h>
#include <ce/screen.h>

#include <algorithm>
#include <cwctype>

namespace ce {
// The filter graph posts its event notifications through this hook when the DirectShow library
// is linked into the program; the window system hands it PostMessageW.
typedef BOOL (*GraphNotifyPoster)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Declared weak, so its address is null when no definition is linked in; the constructor checks
// this before calling it.
__attribute__((weak)) void SetGraphNotifyPoster(GraphNotifyPoster poster);
}  // namespace ce

namespace ce::user {

namespace {

// Paints only the update area, filling it with the system background colour passed as a
// colour-index brush.
LRESULT CALLBACK DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    FillRect(hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BACKGROUND + 1)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Installed before main so that the work area is served even before the first window call.
const bool g_installed = [] {
  // Runs during static initialisation of this file; the constructor calls it again and also refers
  // to g_installed.
  InstallSystemParameters();
  return true;
}();

}  // namespace

// The function-local static is initialised once, and safely across threads; the object is
// deliberately leaked.
System& System::Get() {
  // Never destroyed: window calls may still arrive from threads while static objects go away.
  static System* system = new System();
  return *system;
}

// Runs inside the first Get call. The desktop gets thread 0, which makes it a system window, and
// is sized to the screen. desktop is assigned before CreateShell runs.
System::System() {
  (void)g_installed;
  auto cls = std::make_shared<WindowClass>();
  cls->name = L"Desktop";
  cls->atom = nextAtom++;
  cls->proc = DesktopProc;
  cls->system = true;
  classes.push_back(cls);
  auto desk = NewWindow(cls, 0);
  desk->style = WS_VISIBLE;
  desk->rect = ScreenBounds();
  desktop = desk.get();
  CreateShell(*this);
  InstallSystemParameters();
  if (ce::SetGraphNotifyPoster) ce::SetGraphNotifyPoster(&PostMessageW);
}

// Handles step by 4 from nextHandle and are never reused, so the desktop, as the first window,
// gets 0x20000 and the next window 0x20004. A negative wndExtra gives no extra bytes. The window
// is registered but not linked under any parent; the caller sets parent and calls Link.
std::shared_ptr<Window> System::NewWindow(const std::shared_ptr<WindowClass>& cls, DWORD thread) {
  auto w = std::make_shared<Window>();
  w->handle = reinterpret_cast<HWND>(nextHandle);
  nextHandle += 4;
  w->cls = cls;
  w->proc = cls->proc;
  w->thread = thread;
  w->instance = cls->instance;
  w->extra.assign(static_cast<size_t>(std::max(0, cls->wndExtra)), 0);
  ++cls->windows;
  windows[w->handle] = w;
  return w;
}

// A null handle returns null without a lookup.
Window* System::Find(HWND h) const {
  if (!h) return nullptr;
  auto it = windows.find(h);
  return it == windows.end() ? nullptr : it->second.get();
}

// Creates the queue on first use, whereas FindQueue never creates one.
Queue& System::QueueOf(DWORD thread) {
  auto& q = queues[thread];
  if (!q) {
    q = std::make_shared<Queue>();
    q->thread = thread;
  }
  return *q;
}

Queue* System::FindQueue(DWORD thread) const {
  auto it = queues.find(thread);
  return it == queues.end() ? nullptr : it->second.get();
}

// Lengths are compared first, then each character is compared after towlower; b must not be null.
bool EqualNames(const std::wstring& a, LPCWSTR b) {
  size_t n = std::wcslen(b);
  if (n != a.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// Names that pass IS_INTRESOURCE are compared as atoms, and all others by case-insensitive name.
// The first match in registration order wins.
std::shared_ptr<WindowClass> System::FindClass(LPCWSTR name) const {
  if (!name) return nullptr;
  bool atom = IS_INTRESOURCE(name);
  for (const auto& c : classes) {
    if (atom ? c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)) : EqualNames(c->name, name)) {
      return c;
    }
  }
  return nullptr;
}

// Climbs until the parent is the desktop. The desktop itself, whose parent is null, returns
// itself, and null returns null.
Window* System::TopLevelOf(Window* w) const {
  while (w && w->parent && w->parent != desktop) w = w->parent;
  return w;
}

// Strict: the walk starts at w's parent, so a window is never its own descendant.
bool System::IsDescendant(const Window* ancestor, const Window* w) const {
  for (const Window* p = w ? w->parent : nullptr; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// Adds each rectangle's left and top below the desktop. A child at {5,6,...} in a top-level window
// at {100,50,...} has origin (105,56).
POINT System::ClientOrigin(const Window* w) const {
  POINT p{0, 0};
  for (; w && w != desktop; w = w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

RECT System::ScreenRect(const Window* w) const {
  POINT o = ClientOrigin(w);
  return RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// A minimised ancestor or a hidden desktop hides everything below it.
bool System::IsShown(const Window* w) const {
  for (; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) return false;
  }
  return true;
}

RECT System::ScreenBounds() const {
  SIZE size = ce::screen::GetSize();
  return RECT{0, 0, size.cx, size.cy};
}

// Clipping happens only against ancestors and the screen; windows that overlap it do not reduce
// the result.
RECT System::VisibleRect(const Window* w) const {
  if (!IsShown(w)) return RECT{0, 0, 0, 0};
  RECT r = w == desktop ? ScreenBounds() : ScreenRect(w);
  for (const Window* p = w->parent; p && p != desktop; p = p->parent) r = IntersectRects(r, ScreenRect(p));
  return IntersectRects(r, ScreenBounds());
}

namespace {
// Children are stored topmost first, so they are walked in reverse to paint from the bottom up.
void AppendPaintOrder(Window* w, std::vector<Window*>& out) {
  out.push_back(w);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) AppendPaintOrder(*it, out);
}
}  // namespace

std::vector<Window*> System::PaintOrder() const {
  std::vector<Window*> out;
  out.reserve(windows.size());
  AppendPaintOrder(desktop, out);
  return out;
}

// The rectangle is clipped to the client area and then to the visible part, converted to client
// coordinates. Updates accumulate as one bounding rectangle, and the erase flag is sticky until
// the window is painted.
void System::Invalidate(Window* w, const RECT* clientRect, bool erase) {
  if (!w || w->destroying || !IsShown(w)) return;
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (w == desktop) client = ScreenBounds();
  RECT r = clientRect ? IntersectRects(*clientRect, client) : client;
  POINT o = ClientOrigin(w);
  r = IntersectRects(r, OffsetRectBy(VisibleRect(w), -o.x, -o.y));
  if (IsEmptyRect(r)) return;
  w->update = w->hasUpdate ? UnionRects(w->update, r) : r;
  w->hasUpdate = true;
  w->erase = w->erase || erase;
  if (w->thread) {
    Wake(w->thread);
  } else {
    WakeAll();  // any pumping thread paints the system windows
  }
}

// Hidden or destroying descendants are skipped by Invalidate itself, but the walk still visits
// their children.
void System::InvalidateTree(Window* w) {
  Invalidate(w, nullptr, true);
  for (Window* c : w->children) InvalidateTree(c);
}

// Because VisibleRect ignores occlusion, every shown window overlapping the area is invalidated,
// including ones covered by other windows.
void System::Expose(const RECT& screenRect) {
  if (IsEmptyRect(screenRect)) return;
  for (Window* w : PaintOrder()) {
    RECT vis = VisibleRect(w);
    RECT r = IntersectRects(vis, screenRect);
    if (IsEmptyRect(r)) continue;
    POINT o = ClientOrigin(w);
    RECT local = OffsetRectBy(r, -o.x, -o.y);
    Invalidate(w, &local, true);
  }
}

// Does nothing when w is not in the tree or not followed by any window that overlaps.
void System::RepairAbove(const Window* w, const RECT& screenRect) {
  if (IsEmptyRect(screenRect)) return;
  auto order = PaintOrder();
  auto it = std::find(order.begin(), order.end(), w);
  if (it == order.end()) return;
  for (++it; it != order.end(); ++it) {
    RECT r = IntersectRects(VisibleRect(*it), screenRect);
    if (IsEmptyRect(r)) continue;
    POINT o = ClientOrigin(*it);
    RECT local = OffsetRectBy(r, -o.x, -o.y);
    Invalidate(*it, &local, true);
  }
}

// Scans all windows; thread 0 selects the system windows.
bool System::HasPendingPaint(DWORD thread) const {
  for (const auto& [h, w] : windows) {
    if (w->thread == thread && w->hasUpdate && IsShown(w.get())) return true;
  }
  return false;
}

bool System::SystemPaintPending() const { return HasPendingPaint(0); }

void System::Wake(DWORD thread) {
  if (Queue* q = FindQueue(thread)) q->wake.notify_all();
}

void System::WakeAll() {
  for (auto& [t, q] : queues) q->wake.notify_all();
}

namespace {
bool IsTopmost(const Window* w) { return (w->exStyle & WS_EX_TOPMOST) != 0; }
}  // namespace

// A child goes to the bottom of its siblings. Among top-level windows, a topmost one goes first,
// and any other goes right after the last topmost one; inserting N into [T1,T2,N1] gives
// [T1,T2,N,N1].
void System::Link(Window* w) {
  auto& list = w->parent->children;
  if (w->parent != desktop) {
    list.push_back(w);
    return;
  }
  auto at = list.begin();
  if (!IsTopmost(w)) {
    while (at != list.end() && IsTopmost(*at)) ++at;
  }
  list.insert(at, w);
}

// Removes every occurrence; the desktop, which has no parent, is left alone.
void System::Unlink(Window* w) {
  if (!w->parent) return;
  auto& list = w->parent->children;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// The list is copied so that the result reports a real change. A sibling that is not found counts
// as HWND_TOP. For a top-level window the insertion point is held inside its band: with [T1,N1,N2]
// and a topmost w inserted after N1, the point walks back to just below T1, giving [T1,w,N1,N2].
bool System::Restack(Window* w, HWND insertAfter) {
  if (!w->parent) return false;
  auto& list = w->parent->children;
  std::vector<Window*> before = list;
  bool top = w->parent == desktop;
  Unlink(w);
  if (insertAfter == HWND_BOTTOM) {
    if (top) w->exStyle &= ~WS_EX_TOPMOST;
    list.push_back(w);
  } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    if (top && insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (top && insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    if (top) {
      Link(w);
    } else {
      list.insert(list.begin(), w);
    }
  } else {
    Window* after = Find(insertAfter);
    auto it = after ? std::find(list.begin(), list.end(), after) : list.end();
    if (it == list.end()) {
      if (top) {
        Link(w);
      } else {
        list.insert(list.begin(), w);
      }
    } else {
      auto at = it + 1;
      if (top) {  // stay inside the window's band
        if (IsTopmost(w)) {
          while (at != list.begin() && !IsTopmost(*(at - 1))) --at;
        } else {
          while (at != list.end() && IsTopmost(*at)) ++at;
        }
      }
      list.insert(at, w);
    }
  }
  return list != before;
}

// Collects the windows that w owns directly and moves each next to w on its upper side, recursing
// into their own owned windows. A topmost owner makes its owned windows topmost. An owned window
// that is topmost under a non-topmost owner stays where it is, but its own owned windows are still
// raised. Every window that moves is exposed.
bool System::RaiseOwned(Window* w, bool demote) {
  if (w->parent != desktop) return false;
  auto& list = desktop->children;
  std::vector<Window*> owned;
  for (Window* o : list) {
    if (o->owner == w->handle && o != w) owned.push_back(o);
  }
  bool changed = false;
  // From the bottom one up, each put directly above the owner, so the topmost stays the topmost.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    Window* o = *it;
    if (IsTopmost(w)) o->exStyle |= WS_EX_TOPMOST;
    if (demote) o->exStyle &= ~WS_EX_TOPMOST;
    if (IsTopmost(o) && !IsTopmost(w)) {  // above the owner's band already
      changed = RaiseOwned(o, false) || changed;
      continue;
    }
    std::vector<Window*> before = list;
    Unlink(o);
    list.insert(std::find(list.begin(), list.end(), w), o);
    if (list != before) {
      changed = true;
      Expose(VisibleRect(o));
    }
    changed = RaiseOwned(o, demote) || changed;
  }
  return changed;
}

// System windows, whose thread is 0, can never be activated.
bool System::CanActivate(const Window* w) const {
  return w && w->thread != 0 && IsTopLevel(w) && !(w->exStyle & WS_EX_NOACTIVATE) && !w->destroying;
}

// Walks the top-level windows from the top and takes the first one that is shown, enabled and
// activatable and is not the window being left; it returns null when none qualifies.
HWND System::NextActive(const Window* leaving) const {
  for (Window* w : desktop->children) {
    if (w == leaving || !CanActivate(w) || !IsShown(w) || (w->style & WS_DISABLED)) continue;
    return w->handle;
  }
  return nullptr;
}

// Top-level windows are tested in screen coordinates, in z-order, and the first that contains the
// point wins. The descent then moves into client coordinates and takes the topmost visible,
// enabled child at each level. A disabled child leaves the hit on its parent, while a disabled
// top-level window is still returned. The desktop itself is never returned.
Window* System::HitTest(POINT p) const {
  for (Window* w : desktop->children) {
    if (!IsShown(w) || !RectContains(w->rect, p)) continue;
    Window* hit = w;
    POINT local{p.x - w->rect.left, p.y - w->rect.top};
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (Window* c : hit->children) {
        if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || !RectContains(c->rect, local)) continue;
        local = POINT{local.x - c->rect.left, local.y - c->rect.top};
        hit = c;
        deeper = true;
        break;
      }
    }
    return hit;
  }
  return nullptr;
}

// ---- Outside the lock ------------------------------------------------------------------------

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure is copied under the lock and called without it, so the procedure may call back
  // into the window system.
  System& s = System::Get();
  WNDPROC proc;
  bool system;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(hwnd);
    if (!w || !w->proc) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
    system = w->thread == 0;
  }
  if (system) {
    // The mutex is recursive, so a system procedure that sends to a system window on the same
    // thread can take it again.
    std::lock_guard<std::recursive_mutex> guard(s.systemProcLock);
    return proc(hwnd, message, wParam, lParam);
  }
  return proc(hwnd, message, wParam, lParam);
}

void PaintSystemWindows() {
  System& s = System::Get();
  // systemProcLock is taken before lock, as the lock order requires.
  std::lock_guard<std::recursive_mutex> procGuard(s.systemProcLock);
  // Each round paints the lowest pending system window in paint order; at most 64 rounds run per
  // call.
  for (int guard = 0; guard < 64; ++guard) {
    HWND next = nullptr;
    {
      std::lock_guard<std::mutex> lock(s.lock);
      for (Window* w : s.PaintOrder()) {
        if (w->thread == 0 && w->hasUpdate && s.IsShown(w)) {
          next = w->handle;
          break;
        }
      }
    }
    if (!next) return;
    CallWindow(next, WM_PAINT, 0, 0);
    std::lock_guard<std::mutex> lock(s.lock);
    // Clears the flag even if the procedure did not validate, so that the same window cannot be
    // picked again forever.
    if (Window* w = s.Find(next)) w->hasUpdate = false;  // a procedure that did not validate
  }
}

// A window owned by a topmost window joins the topmost band. The top-level ancestor is raised, its
// owned windows follow it, and its visible area is exposed only when the order changed.
void BringToTop(HWND hwnd) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(hwnd);
  if (!w) return;
  Window* top = s.TopLevelOf(w);
  Window* owner = s.Find(top->owner);
  if (owner && IsTopmost(owner)) top->exStyle |= WS_EX_TOPMOST;
  bool changed = s.Restack(top, HWND_TOP);
  changed = s.RaiseOwned(top) || changed;
  if (changed) s.Expose(s.VisibleRect(top));
}

// An empty intersection is normalised to {0,0,0,0}.
RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (IsEmptyRect(r)) return RECT{0, 0, 0, 0};
  return r;
}

// Returns the bounding box; an empty operand is ignored, so the union of an empty and a non-empty
// rectangle is the non-empty one.
RECT UnionRects(const RECT& a, const RECT& b) {
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace ce::user
