// The paint cycle: update regions, BeginPaint/EndPaint, UpdateWindow, and the window DCs that GDI
// asks the window system for.
#include "WindowSystem.h"

#include <ce/kernel.h>
#include <ce/screen.h>

using ce::user::IsEmptyRect;
using ce::user::System;
using ce::user::Window;

namespace {

// GetDC(hwnd): the client area's origin and the window's visible part, in screen coordinates.
bool ProvideWindowDC(HWND hwnd, POINT* origin, RECT* clip) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(hwnd);
  if (!w) return false;
  *origin = s.ClientOrigin(w);
  *clip = s.VisibleRect(w);
  return true;
}

// ReleaseDC of a window's DC, a paint's or GetDC's: the DC was clipped to the window's visible
// rectangle only, so what lies above the window there (its children, windows higher in the
// order) paints again.
void RepairAfterDraw(HWND hwnd, const RECT& clip) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Window* w = s.Find(hwnd)) s.RepairAbove(w, clip);
}

const bool g_provider = [] {
  ce::screen::SetWindowDCProvider(&ProvideWindowDC, &RepairAfterDraw);
  return true;
}();

}  // namespace

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  (void)g_provider;
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!window) {
    s.Expose(s.ScreenBounds());
    return TRUE;
  }
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  s.Invalidate(w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->hasUpdate) return TRUE;
  RECT& u = w->update;
  if (!rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
    w->hasUpdate = false;
    w->erase = false;
    u = RECT{};
    return TRUE;
  }
  // The update is one rectangle: only a band across its whole width or height comes off.
  if (rect->left <= u.left && rect->right >= u.right) {
    if (rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
    else if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
  } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
    if (rect->left <= u.left && rect->right > u.left) u.left = rect->right;
    else if (rect->right >= u.right && rect->left < u.right) u.right = rect->left;
  }
  if (IsEmptyRect(u)) {
    w->hasUpdate = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rect) *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  return w->hasUpdate ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  (void)g_provider;
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  System& s = System::Get();
  POINT origin;
  RECT clip;
  bool erase;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->thread != 0 && w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    RECT update = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    erase = w->hasUpdate && w->erase;
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
    origin = s.ClientOrigin(w);
    clip = ce::user::IntersectRects(s.VisibleRect(w), ce::user::OffsetRectBy(update, origin.x, origin.y));
    paint->rcPaint = update;
  }
  HDC hdc = ce::screen::CreateWindowDC(window, origin, clip);
  paint->hdc = hdc;
  if (erase && hdc) paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  if (paint->hdc) ReleaseDC(window, paint->hdc);  // repairs what lies above the painted part
  System& s = System::Get();
  bool settled;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    settled = !s.HasPendingPaint(GetCurrentThreadId());
  }
  if (settled) ce::screen::Present();
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  System& s = System::Get();
  DWORD me = GetCurrentThreadId();
  // The window's subtree, and whatever else this thread or the system has to paint, from the
  // bottom up, each looked at when its turn comes: the repair after each EndPaint marks only
  // windows later in the order, so one pass leaves no lower window (the desktop under a
  // full-screen dialog) painted over a higher one.
  std::vector<HWND> order;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = s.Find(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    for (Window* v : s.PaintOrder()) {
      if (v->thread == me || v->thread == 0 || v == w || s.IsDescendant(w, v)) order.push_back(v->handle);
    }
  }
  for (HWND h : order) {
    bool system;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      Window* v = s.Find(h);
      if (!v || !v->hasUpdate || !s.IsShown(v)) continue;
      system = v->thread == 0;
    }
    if (!system) {
      SendMessageW(h, WM_PAINT, 0, 0);
      continue;
    }
    ce::user::CallWindow(h, WM_PAINT, 0, 0);
    std::lock_guard<std::mutex> guard(s.lock);
    if (Window* v = s.Find(h)) v->hasUpdate = false;  // a procedure that did not validate
  }
  ce::screen::Present();
  return TRUE;
}
