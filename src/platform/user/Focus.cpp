// Keyboard focus, activation of top-level windows, mouse capture and the cursor state.
#include "WindowSystem.h"

#include <ce/kernel.h>

using ce::user::System;
using ce::user::Window;

// Checks the target under the lock, then drops it before activating or sending, since
// SetActiveWindow, GetFocus and SendMessageW take s.lock themselves and the handlers they reach
// may call back in. A null window clears the focus. A window owned by another thread fails with
// ERROR_ACCESS_DENIED, while one with thread 0 can be focused from any thread.
HWND SetFocus(HWND window) {
  System& s = System::Get();
  HWND activateFirst = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (window) {
      Window* w = s.Find(window);
      if (!w || w == s.desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (w->thread != 0 && w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      Window* top = s.TopLevelOf(w);
      // A minimized top-level window takes no focus: this returns null with no error set, and the
      // focus stays where it was.
      if (top->style & WS_MINIMIZE) return nullptr;
      if (s.active != top->handle && s.CanActivate(top)) activateFirst = top->handle;
    }
  }
  // Read before activation, because the WM_ACTIVATE handlers that SetActiveWindow sends may move
  // the focus themselves.
  HWND previous = GetFocus();
  if (activateFirst) SetActiveWindow(activateFirst);
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    old = s.focus;
    // No messages go out when the focus already sits on the window. The return is still previous,
    // which differs from old when an activation handler moved the focus here.
    if (old == window) return previous;
    s.focus = window;
  }
  // WM_KILLFOCUS goes out with the focus already moved, so GetFocus there names the new window.
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && IsWindow(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return previous;
}

HWND GetFocus() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.focus;
}

// Any child handle is raised to its top-level window, so activating a button activates its dialog.
// When CanActivate refuses, the current active window comes back unchanged and no error is set.
HWND SetActiveWindow(HWND window) {
  System& s = System::Get();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (window) {
      Window* w = s.Find(window);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w = s.TopLevelOf(w);
      if (!s.CanActivate(w)) return s.active;
      window = w->handle;
    }
    old = s.active;
    if (old == window) return old;
    s.active = window;
  }
  // The old window is deactivated first, with lParam naming its successor; then the new one gets
  // WA_ACTIVE, with lParam naming its predecessor.
  if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
  if (window && IsWindow(window)) SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.active;
}

// There is no foreground state apart from activation: the top-level window is raised and then
// activated, and GetForegroundWindow reports the active window.
BOOL SetForegroundWindow(HWND window) {
  HWND top;
  {
    System& s = System::Get();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    top = s.TopLevelOf(w)->handle;
  }
  ce::user::BringToTop(top);
  SetActiveWindow(top);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// Capture is not tied to the caller's thread. WM_CAPTURECHANGED goes only to a previous holder
// that differs from the new one, and a null window releases the capture.
HWND SetCapture(HWND window) {
  System& s = System::Get();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (window && !s.Find(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = s.capture;
    s.capture = window;
  }
  if (old && old != window && IsWindow(old)) {
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  return old;
}

BOOL ReleaseCapture() {
  System& s = System::Get();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    old = s.capture;
    s.capture = nullptr;
  }
  // Returns TRUE even when nothing held the capture.
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.capture;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Only these two predefined ids are known, compared as pointer values. The id itself is returned
  // as the handle, and the instance is ignored.
  if (name == IDC_ARROW || name == IDC_WAIT) return reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(name));
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

// Only records the handle, which GetCursor reports; the previous one is returned.
HCURSOR SetCursor(HCURSOR cursor) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.cursor;
}
