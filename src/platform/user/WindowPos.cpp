// Showing, hiding, moving, sizing and stacking windows; coordinates and hit testing.
#include "WindowSystem.h"

#include <ce/kernel.h>

using ce::user::System;
using ce::user::Window;
using ce::user::IsEmptyRect;

namespace {

// Sends synchronously; every call in this file is made after the lock has been released, because a
// window procedure may run on this very thread.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(hwnd, message, wParam, lParam);
}

// What leaving the screen costs a window: the focus goes to its parent, the activation to the
// next window of the program (lock held; the caller applies the result without the lock).
struct Departure {
  bool moveFocus = false;
  HWND focusTo = nullptr;
  bool moveActivation = false;
  HWND activateTo = nullptr;
};

// Focus moves only when the focused window is w or lies inside it, so that a focused sibling keeps
// its focus. A child hands focus to its parent, and a top-level window hands it to null.
// Activation moves only when w itself is active, and goes to the first candidate that NextActive
// finds.
Departure Depart(System& s, Window* w) {
  Departure d;
  Window* f = s.Find(s.focus);
  if (f && (f == w || s.IsDescendant(w, f))) {
    d.moveFocus = true;
    d.focusTo = (w->parent && w->parent != s.desktop) ? w->parent->handle : nullptr;
  }
  if (s.active == w->handle) {
    d.moveActivation = true;
    d.activateTo = s.NextActive(w);
  }
  return d;
}

// Runs without the lock because SetFocus and SetActiveWindow call into the window system
// themselves. Focus is settled before activation.
void Apply(const Departure& d) {
  if (d.moveFocus) SetFocus(d.focusTo);
  if (d.moveActivation) SetActiveWindow(d.activateTo);
}

bool IsMinimizeCommand(int command) {
  return command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
}

}  // namespace

// The state is read under the lock, and the lock is dropped to send WM_SHOWWINDOW. The window is
// then looked up again, because the procedure may have destroyed it. Every branch except SW_HIDE
// returns the visibility from before the call.
BOOL ShowWindow(HWND window, int command) {
  System& s = System::Get();
  bool wasVisible, wasMinimized;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = (w->style & WS_VISIBLE) != 0;
    wasMinimized = (w->style & WS_MINIMIZE) != 0;
  }

  if (command == SW_HIDE) {
    // Hiding a window that is already hidden sends nothing and reports FALSE.
    if (!wasVisible) return FALSE;
    Send(window, WM_SHOWWINDOW, FALSE, 0);
    Departure d;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = s.Find(window);
      // The window was destroyed during WM_SHOWWINDOW; it was visible, so the result is still
      // TRUE.
      if (!w) return TRUE;
      // The rectangle is taken before WS_VISIBLE is cleared, since VisibleRect is empty for a
      // hidden window; Expose then repaints whatever the window uncovered.
      RECT before = s.VisibleRect(w);
      w->style &= ~WS_VISIBLE;
      // Drops the pending update, so a hidden window is never painted.
      w->hasUpdate = false;
      s.Expose(before);
      d = Depart(s, w);
    }
    Apply(d);
    return TRUE;
  }

  if (IsMinimizeCommand(command)) {
    // A window that is already minimised and visible gets no messages at all.
    if (wasMinimized && wasVisible) return TRUE;
    if (!wasVisible) Send(window, WM_SHOWWINDOW, TRUE, 0);
    Departure d;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* w = s.Find(window);
      if (!w) return wasVisible;
      RECT before = s.VisibleRect(w);
      w->style |= WS_VISIBLE | WS_MINIMIZE;
      w->style &= ~WS_MAXIMIZE;
      w->hasUpdate = false;
      // A minimised top-level window sinks to the bottom; Restack with HWND_BOTTOM also clears its
      // WS_EX_TOPMOST.
      if (s.IsTopLevel(w)) s.Restack(w, HWND_BOTTOM);
      s.Expose(before);
      d = Depart(s, w);
    }
    Apply(d);
    Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
    return wasVisible;
  }

  // The showing commands.
  bool restore = wasMinimized && (command == SW_SHOWNORMAL || command == SW_RESTORE ||
                                  command == SW_SHOWNOACTIVATE || command == SW_MAXIMIZE);
  bool maximize = command == SW_MAXIMIZE;
  // Only SW_SHOWNA and SW_SHOWNOACTIVATE leave the activation alone; SW_SHOW, SW_SHOWNORMAL and
  // the rest activate.
  bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (!wasVisible) Send(window, WM_SHOWWINDOW, TRUE, 0);
  LPARAM size = 0;
  bool sized = false, topLevel = false, canActivate = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w) return wasVisible;
    topLevel = s.IsTopLevel(w);
    canActivate = s.CanActivate(w);
    w->style |= WS_VISIBLE;
    if (restore) w->style &= ~WS_MINIMIZE;
    // Maximising applies only to top-level windows. sized compares sizes only, so a window that
    // already has the work area's size but sits elsewhere moves without a WM_SIZE. For example, a
    // rectangle of {10,10,110,110} against a work area of {0,0,240,294} gives widths 100 and 240,
    // so sized is true.
    if (maximize && topLevel) {
      RECT before = w->rect;
      w->rect = s.workArea;
      w->style |= WS_MAXIMIZE;
      sized = before.right - before.left != w->rect.right - w->rect.left ||
              before.bottom - before.top != w->rect.bottom - w->rect.top;
      // Repaints the area the window left; an empty old rectangle is skipped.
      if (!IsEmptyRect(before)) s.Expose(before);
    }
    if (restore && topLevel) s.Restack(w, HWND_TOP);
    size = MAKELPARAM(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    // The whole subtree is repainted on first showing, on restoring and on maximising, but not for
    // a window that was already visible and stays in place.
    if (!wasVisible || restore || maximize) s.InvalidateTree(w);
  }
  // Sent after the lock is released. A restore that maximises reports SIZE_MAXIMIZED together with
  // the new work-area size.
  if (restore || sized) Send(window, WM_SIZE, maximize ? SIZE_MAXIMIZED : SIZE_RESTORED, size);
  // A showing command that activates brings the window to the top of its band, also a window that
  // takes no activation (the shell's input panel over a topmost full-screen window).
  if (topLevel && activate && (restore || !wasMinimized)) {
    // A minimised window given a non-restoring command such as SW_SHOW stays where it is in the
    // stack. A window that takes no activation is still raised, but SetActiveWindow is skipped for
    // it.
    ce::user::BringToTop(window);
    if (canActivate) SetActiveWindow(window);
  }
  return wasVisible;
}

// All changes are made under one hold of the lock; focus, activation and the messages follow once
// it is released. The function returns TRUE whenever the window exists, even when nothing changed.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  System& s = System::Get();
  bool moved = false, sized = false, showNow = false;
  Departure d;
  RECT rect{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w || w == s.desktop) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT before = s.VisibleRect(w);
    bool wasShown = s.IsShown(w);
    RECT r = w->rect;
    // A move keeps the current size. For example, {10,10,60,40} moved to (20,10) becomes
    // {20,10,70,40}, and moved is true because x differs.
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    // Negative sizes clamp to 0, and the size is anchored at the possibly new left and top. With
    // width -5 the width becomes 0, and sized is true because 0 differs from 50.
    if (!(flags & SWP_NOSIZE)) {
      width = width < 0 ? 0 : width;
      height = height < 0 ? 0 : height;
      sized = width != r.right - r.left || height != r.bottom - r.top;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    w->rect = r;
    bool wasTopmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    // Restack returns true only when the sibling order actually changed.
    bool restacked = !(flags & SWP_NOZORDER) && s.Restack(w, insertAfter);
    if (!(flags & SWP_NOZORDER) && s.IsTopLevel(w)) {
      // When this call takes a window out of the topmost band, the windows it owns are demoted
      // with it.
      restacked = s.RaiseOwned(w, wasTopmost && !(w->exStyle & WS_EX_TOPMOST)) || restacked;
    }
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      showNow = true;
    }
    // With both SWP_SHOWWINDOW and SWP_HIDEWINDOW set, the show is applied first and then undone,
    // so the window ends up hidden.
    if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      w->hasUpdate = false;
      d = Depart(s, w);
    }
    bool nowShown = s.IsShown(w);
    // The old visible area is exposed only if the window was shown before, and the new area is
    // invalidated only if it is shown now. SWP_NOREDRAW suppresses both.
    if (!(flags & SWP_NOREDRAW) && (moved || sized || restacked || showNow || wasShown != nowShown)) {
      if (wasShown) s.Expose(before);
      if (nowShown) s.InvalidateTree(w);
    }
    rect = r;
  }
  Apply(d);
  // WM_MOVE and WM_SIZE carry the final rectangle, packed into 16-bit halves by MAKELPARAM.
  if (moved) Send(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (sized) Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  return TRUE;
}

// This never restacks. A repaint value of FALSE becomes SWP_NOREDRAW, so nothing is invalidated.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The handle is checked outside the lock; if the window disappears before BringToTop runs, that
// call returns quietly and this one still reports TRUE.
BOOL BringWindowToTop(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  ce::user::BringToTop(window);
  return TRUE;
}

// Returns the previous disabled state. changed is true when the request flips the state: enable
// TRUE on a disabled window, or FALSE on an enabled one.
BOOL EnableWindow(HWND window, BOOL enable) {
  System& s = System::Get();
  bool wasDisabled, changed, focusInside = false, captureInside = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
    changed = wasDisabled == static_cast<bool>(enable);
    if (enable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      Window* f = s.Find(s.focus);
      // Only disabling takes focus and capture away, and only when they are held by w or by a
      // window inside it.
      focusInside = f && (f == w || s.IsDescendant(w, f));
      Window* c = s.Find(s.capture);
      captureInside = c && (c == w || s.IsDescendant(w, c));
    }
  }
  // Both are released outside the lock, before WM_ENABLE is sent.
  if (focusInside) SetFocus(nullptr);
  if (captureInside) ReleaseCapture();
  if (changed) Send(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

// ---- Coordinates ----------------------------------------------------------------------------

BOOL GetWindowRect(HWND window, LPRECT rect) {
  // The desktop reports the current screen bounds rather than its stored rectangle. Other windows
  // get their rectangle in screen coordinates by adding up their ancestors' offsets. A missing
  // window and a missing output pointer give different error codes.
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(window);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w == s.desktop ? s.ScreenBounds() : s.ScreenRect(w);
  return TRUE;
}

// The client rectangle is the whole window rectangle moved to the origin; no frame or caption is
// subtracted.
BOOL GetClientRect(HWND window, LPRECT rect) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(window);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r = w == s.desktop ? s.ScreenBounds() : w->rect;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

namespace {
// Takes the lock for this one lookup. The origin is the sum of the rectangle offsets up to the
// desktop.
bool Origin(HWND window, POINT* origin) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *origin = s.ClientOrigin(w);
  return true;
}
}  // namespace

BOOL ScreenToClient(HWND window, LPPOINT point) {
  POINT o;
  if (!point || !Origin(window, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  POINT o;
  if (!point || !Origin(window, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

// A null handle stands for the screen, with origin (0,0). For example, an origin of (10,20) mapped
// to one of (30,5) gives dx=-20 and dy=15. A null point array yields only the offset.
// SetLastError(0) lets a caller tell a real zero offset from the 0 returned on failure, and the
// packed result truncates each offset to 16 bits.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if ((from && !Origin(from, &a)) || (to && !Origin(to, &b))) return 0;
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<SHORT>(dx), static_cast<SHORT>(dy));
}

// Returns the deepest visible, enabled child under the point; see HitTest.
HWND WindowFromPoint(POINT point) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.HitTest(point);
  return w ? w->handle : nullptr;
}

// Reports the last position stored in cursorPos; the hardware is not queried.
BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = s.cursorPos;
  return TRUE;
}
