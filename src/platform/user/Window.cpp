// Window creation and destruction, and the default window procedure.
#include "WindowSystem.h"

#include <ce/kernel.h>

#include <algorithm>

using ce::user::System;
using ce::user::Window;

namespace {

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(hwnd, message, wParam, lParam);
}

// WM_DESTROY to the window, then its children (each with its own children), then WM_NCDESTROY
// from the children up; the window leaves the tree after its WM_NCDESTROY.
void DestroyTree(HWND hwnd) {
  Send(hwnd, WM_DESTROY);
  // Children are gathered under the lock and destroyed after it is released, because each
  // DestroyTree sends messages, and the procedures that handle them may take the non-recursive
  // std::mutex again.
  std::vector<HWND> children;
  System& s = System::Get();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(hwnd);
    if (!w) return;
    for (Window* c : w->children) {
      // Marking children as destroying before recursing stops CreateWindowExW from adding windows
      // under them, and it makes DestroyWindow on any of them return TRUE at once.
      c->destroying = true;
      children.push_back(c->handle);
    }
  }
  for (HWND c : children) DestroyTree(c);
  Send(hwnd, WM_NCDESTROY);

  std::shared_ptr<Window> doomed;  // freed after the lock is released
  std::lock_guard<std::mutex> guard(s.lock);
  // The window is looked up again because the procedures called above may already have removed it;
  // if so, there is nothing left to do.
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return;
  doomed = it->second;
  Window* w = doomed.get();
  // doomed keeps the Window alive after it leaves windows, so its fields stay readable until the
  // function returns.
  s.Unlink(w);
  for (Window* c : w->children) c->parent = nullptr;  // children already gone unless made late
  s.windows.erase(it);
  // This per-class count is what UnregisterClassW checks before it lets a class go.
  --w->cls->windows;
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [hwnd](const ce::user::Timer& t) {
                   return t.hwnd == hwnd;
                 }),
                 s.timers.end());
  if (ce::user::Queue* q = s.FindQueue(w->thread)) {
    auto forWindow = [hwnd](const MSG& m) { return m.hwnd == hwnd; };
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), forWindow), q->posted.end());
    q->input.erase(std::remove_if(q->input.begin(), q->input.end(), forWindow), q->input.end());
    // Senders still waiting for this window get 0.
    for (auto sent = q->sent.begin(); sent != q->sent.end();) {
      if ((*sent)->hwnd != hwnd) {
        ++sent;
        continue;
      }
      (*sent)->done = true;
      s.Wake((*sent)->sender);
      sent = q->sent.erase(sent);
    }
  }
  s.notifyIcons.erase(std::remove_if(s.notifyIcons.begin(), s.notifyIcons.end(),
                                     [hwnd](const ce::user::NotifyIcon& n) { return n.hwnd == hwnd; }),
                      s.notifyIcons.end());
  // Focus, activation and capture are cleared so that none of them names a freed window.
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
}

}  // namespace

// The window is built and linked under the lock; WM_CREATE, WM_SIZE, WM_MOVE and the show are then
// sent outside it, and IsWindow is checked after each one because a procedure may have destroyed
// the window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  HWND hwnd;
  bool visible = (style & WS_VISIBLE) != 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto cls = s.FindClass(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A WS_CHILD window needs a live parent that is not being destroyed. Any other window belongs
    // to the desktop, and a given parent makes the top-level window of that parent its owner.
    Window* parentWindow = s.desktop;
    HWND owner = nullptr;
    if (style & WS_CHILD) {
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      parentWindow = s.Find(parent);
      if (!parentWindow || parentWindow->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (parent) {
      Window* o = s.Find(parent);
      if (!o || o == s.desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      owner = s.TopLevelOf(o)->handle;
    }
    // Only x and width are tested, so y and height follow them: x = CW_USEDEFAULT with y = 40
    // still puts a top-level window at the work area's top. Children default to zero.
    if (parentWindow == s.desktop) {
      if (x == CW_USEDEFAULT) {
        x = s.workArea.left;
        y = s.workArea.top;
      }
      if (width == CW_USEDEFAULT) {
        width = s.workArea.right - s.workArea.left;
        height = s.workArea.bottom - s.workArea.top;
      }
    } else {
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    auto w = s.NewWindow(cls, me);
    // WS_VISIBLE is kept off so the window starts hidden, and only the ShowWindow at the end shows
    // it.
    w->style = style & ~WS_VISIBLE;
    // Topmost applies only to top-level windows, so children never keep it.
    w->exStyle = parentWindow == s.desktop ? exStyle : exStyle & ~WS_EX_TOPMOST;
    // A window owned by a topmost window is topmost, above its owner.
    if (Window* o = s.Find(owner); o && (o->exStyle & WS_EX_TOPMOST)) w->exStyle |= WS_EX_TOPMOST;
    w->text = windowName ? windowName : L"";
    w->rect = RECT{x, y, x + width, y + height};
    w->parent = parentWindow;
    w->owner = owner;
    if (instance) w->instance = instance;
    // For a child, the menu argument carries the control id that GetDlgItem and GetDlgCtrlID use.
    if (style & WS_CHILD) w->id = reinterpret_cast<LONG_PTR>(menu);
    s.Link(w.get());
    s.QueueOf(me);
    hwnd = w->handle;
  }

  // CREATESTRUCTW orders its fields from lpCreateParams through dwExStyle, which is why the order
  // runs backwards from the call's arguments.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // A procedure returning -1 from WM_CREATE fails the creation and destroys the window.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (visible && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the owning thread may destroy a window, and the desktop can never be destroyed; a second
// call on a window already being destroyed returns TRUE and does nothing.
BOOL DestroyWindow(HWND window) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  std::vector<HWND> owned;
  HWND parent = nullptr;
  RECT exposed{};
  bool focusInside = false, captureInside = false, wasActive = false;
  HWND nextActive = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != me) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows are sought only among the desktop's children, and each is destroyed through
    // its own DestroyWindow before this window.
    for (Window* o : s.desktop->children) {
      if (o->owner == window) owned.push_back(o->handle);
    }
    // The visible rectangle is taken before WS_VISIBLE is cleared; exposing it lets the windows
    // below repaint what this window covered.
    if (s.IsShown(w)) exposed = s.VisibleRect(w);
    w->style &= ~WS_VISIBLE;
    Window* f = s.Find(s.focus);
    focusInside = f && (f == w || s.IsDescendant(w, f));
    Window* c = s.Find(s.capture);
    captureInside = c && (c == w || s.IsDescendant(w, c));
    wasActive = s.active == window;
    if (wasActive) nextActive = s.NextActive(w);
    // Focus falls back to a parent that is a real window and is not itself being destroyed;
    // otherwise SetFocus receives null.
    if (w->parent && w->parent != s.desktop && !w->parent->destroying) parent = w->parent->handle;
    s.Expose(exposed);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (focusInside) SetFocus(parent);
  if (captureInside) ReleaseCapture();
  if (wasActive) SetActiveWindow(nextActive);
  DestroyTree(window);
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  System& s = System::Get();
  switch (message) {
    // The BeginPaint and EndPaint pair validates the update region, so a window that does no
    // painting of its own is not sent WM_PAINT again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(window, &ps)) EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      RECT client;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = s.Find(window);
        // Returning 0 when the class has no background brush makes BeginPaint report fErase as
        // TRUE.
        if (!w || !w->cls->background) return 0;
        brush = w->cls->background;
        // The client rectangle is the whole window size placed at the origin, e.g. rect
        // 10,20,110,70 gives 0,0,100,50.
        client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
      }
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = s.Find(window);
      if (!w) return FALSE;
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = s.Find(window);
      if (!w) return 0;
      // wParam counts the terminator: with wParam 5 and the text "window", four characters and a 0
      // are written, and 4 is returned.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(w->text.begin(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = s.Find(window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_ACTIVATE:
      // On activation, focus moves to the window unless it or one of its children already has it;
      // nothing happens while the window is minimized.
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window)) {
        HWND focus = GetFocus();
        if (focus != window && !IsChild(window, focus)) SetFocus(window);
      }
      return 0;
  }
  return 0;
}
