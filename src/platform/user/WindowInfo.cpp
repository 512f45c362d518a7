// Questions about windows and their relations, window text, and the window longs.
#include "WindowSystem.h"

#include <ce/kernel.h>

#include <algorithm>
#include <cstring>

using ce::user::System;
using ce::user::Window;
using ce::user::IsEmptyRect;

namespace {

// Runs f on the live window under the lock; fails with ERROR_INVALID_WINDOW_HANDLE otherwise.
template <class R, class F>
R WithWindow(HWND hwnd, R failure, F f) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = s.Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return failure;
  }
  // f runs with the lock still held, so it must not send messages or call anything that takes the
  // lock again.
  return f(s, w);
}

}  // namespace

BOOL IsWindow(HWND window) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.Find(window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
  return WithWindow<BOOL>(window, FALSE, [](System& s, Window* w) {
    // A window is visible only if it and every ancestor, up to and including the topmost parent in
    // the chain, carry WS_VISIBLE.
    for (; w; w = w->parent) {
      if (!(w->style & WS_VISIBLE)) return FALSE;
    }
    return TRUE;
  });
}

BOOL IsWindowEnabled(HWND window) {
  return WithWindow<BOOL>(window, FALSE, [](System&, Window* w) { return (w->style & WS_DISABLED) ? FALSE : TRUE; });
}

BOOL IsIconic(HWND window) {
  return WithWindow<BOOL>(window, FALSE, [](System&, Window* w) { return (w->style & WS_MINIMIZE) ? TRUE : FALSE; });
}

BOOL IsChild(HWND parent, HWND window) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* p = s.Find(parent);
  Window* w = s.Find(window);
  if (!p || !w) return FALSE;
  // The walk climbs only through WS_CHILD links and stops at the desktop, so an owned popup is not
  // its owner's child, and a window is never a child of itself.
  for (Window* up = w; up && up != s.desktop && (up->style & WS_CHILD); up = up->parent) {
    if (up->parent == p) return TRUE;
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  return WithWindow<HWND>(window, nullptr, [](System& s, Window* w) -> HWND {
    // Children report their parent and popups their owner; an overlapped window reports null even
    // when it has an owner.
    if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
  });
}

HWND GetWindow(HWND window, UINT command) {
  return WithWindow<HWND>(window, nullptr, [command](System& s, Window* w) -> HWND {
    if (command == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (command == GW_OWNER) return w->owner;
    // Sibling commands follow the order of the parent's children list and return null for a window
    // without a parent; at either end of the list, next and previous also give null.
    if (!w->parent) return nullptr;
    const auto& list = w->parent->children;
    auto it = std::find(list.begin(), list.end(), w);
    switch (command) {
      case GW_HWNDFIRST:
        return list.front()->handle;
      case GW_HWNDLAST:
        return list.back()->handle;
      case GW_HWNDNEXT:
        return it + 1 == list.end() ? nullptr : (*(it + 1))->handle;
      case GW_HWNDPREV:
        return it == list.begin() ? nullptr : (*(it - 1))->handle;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  });
}

HWND GetDesktopWindow() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.desktop->handle;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  // Searches top-level windows only, in the desktop's child order, and skips windows being
  // destroyed. An integer class name is compared with the atom, a string name through EqualNames.
  for (Window* w : s.desktop->children) {
    if (w->destroying) continue;
    if (className && !(IS_INTRESOURCE(className) ? w->cls->atom == reinterpret_cast<uintptr_t>(className)
                                                   : ce::user::EqualNames(w->cls->name, className))) {
      continue;
    }
    if (windowName && !ce::user::EqualNames(w->text, windowName)) continue;
    return w->handle;
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> list;
  {
    System& s = System::Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // Handles are copied under the lock and the callback runs without it; each handle is checked
    // again first, so windows destroyed by an earlier callback are skipped.
    for (Window* w : s.desktop->children) list.push_back(w->handle);
  }
  for (HWND h : list) {
    // A callback that returns FALSE stops the enumeration, and EnumWindows then returns FALSE.
    if (IsWindow(h) && !callback(h, lParam)) return FALSE;
  }
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  return WithWindow<HWND>(dialog, nullptr, [id](System&, Window* w) -> HWND {
    for (Window* c : w->children) {
      // Only direct children are searched, and the stored LONG_PTR id is compared as an int.
      if (static_cast<int>(c->id) == id) return c->handle;
    }
    // A missing id fails with the same error code as an invalid dialog handle.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  });
}

int GetDlgCtrlID(HWND window) {
  return WithWindow<int>(window, 0, [](System&, Window* w) {
    // Only child windows report an id, because only for them does CreateWindowExW store the menu
    // argument as one.
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
  });
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  return WithWindow<DWORD>(window, 0, [processId](System&, Window* w) {
    // Every window reports the calling process as its owner.
    if (processId) *processId = GetCurrentProcessId();
    return w->thread;
  });
}

// ---- Text -----------------------------------------------------------------------------------

namespace {
// True for windows of the calling thread or of thread 0. An invalid handle gives DWORD(-1) and
// counts as not owned, which sends the caller to the WithWindow path, and that path fails with the
// error.
bool OwnedByCaller(HWND hwnd) {
  DWORD thread = WithWindow<DWORD>(hwnd, DWORD(-1), [](System&, Window* w) { return w->thread; });
  return thread == 0 || thread == GetCurrentThreadId();
}
}  // namespace

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int count) {
  if (!buffer || count <= 0) return 0;
  // The buffer is set to an empty string first, so it holds one even when the handle turns out to
  // be invalid.
  buffer[0] = 0;
  // Own-thread windows answer WM_GETTEXT through their procedure; the text of other threads'
  // windows is read from storage without sending a message.
  if (OwnedByCaller(window)) {
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
  }
  return WithWindow<int>(window, 0, [buffer, count](System&, Window* w) {
    size_t n = std::min(w->text.size(), static_cast<size_t>(count - 1));
    std::copy_n(w->text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
  });
}

int GetWindowTextLengthW(HWND window) {
  if (OwnedByCaller(window)) return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  return WithWindow<int>(window, 0, [](System&, Window* w) { return static_cast<int>(w->text.size()); });
}

// ---- Window longs ---------------------------------------------------------------------------

namespace {

// Extra bytes are addressed by byte offset: with 8 extra bytes, index 4 with size 4 fits, but
// index 6 with size 4 does not.
bool ExtraRange(const Window* w, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

// size separates the 32-bit call from the pointer-sized one. Pointer slots refuse the 32-bit size
// by breaking to ERROR_INVALID_INDEX, and extra bytes are read as a LONG or a LONG_PTR at that
// index.
LONG_PTR GetLong(HWND window, int index, size_t size) {
  return WithWindow<LONG_PTR>(window, 0, [index, size](System& s, Window* w) -> LONG_PTR {
    switch (index) {
      case GWLP_WNDPROC:
        if (size < sizeof(LONG_PTR)) break;
        return reinterpret_cast<LONG_PTR>(w->proc);
      case GWLP_HINSTANCE:
        if (size < sizeof(LONG_PTR)) break;
        return reinterpret_cast<LONG_PTR>(w->instance);
      case GWLP_HWNDPARENT:
        if (size < sizeof(LONG_PTR)) break;
        if (w->style & WS_CHILD) return w->parent ? reinterpret_cast<LONG_PTR>(w->parent->handle) : 0;
        return reinterpret_cast<LONG_PTR>(w->owner);
      case GWLP_ID:
        return w->id;
      case GWL_STYLE:
        // Styles pass through LONG, so a set high bit such as WS_POPUP is sign-extended in the
        // pointer-sized result.
        return static_cast<LONG>(w->style);
      case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
      case GWLP_USERDATA:
        return w->userData;
      default: {
        if (!ExtraRange(w, index, size)) return 0;
        if (size == sizeof(LONG)) {
          LONG v;
          // memcpy reads the bytes with no alignment requirement, because the index may be any
          // byte offset.
          std::memcpy(&v, w->extra.data() + index, sizeof v);
          return v;
        }
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  });
}

// Each change is made inside WithWindow; if a style change hides the window, its former visible
// rectangle is exposed afterwards, under a second lock.
LONG_PTR SetLong(HWND window, int index, LONG_PTR value, size_t size) {
  RECT exposed{};
  bool shown = false;
  LONG_PTR old = WithWindow<LONG_PTR>(window, 0, [&](System& s, Window* w) -> LONG_PTR {
    LONG_PTR previous = 0;
    switch (index) {
      case GWLP_WNDPROC:
        // A null procedure is refused, and the break leads to ERROR_INVALID_INDEX.
        if (size < sizeof(LONG_PTR) || !value) break;
        previous = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
      case GWLP_HINSTANCE:
        if (size < sizeof(LONG_PTR)) break;
        previous = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
      case GWLP_HWNDPARENT:
        // Only a non-child window has an owner that can be changed here; a child's parent cannot
        // be changed through this slot.
        if (size < sizeof(LONG_PTR) || (w->style & WS_CHILD)) break;
        previous = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(value);
        return previous;
      case GWLP_ID:
        previous = w->id;
        w->id = value;
        return previous;
      case GWL_STYLE: {
        previous = static_cast<LONG>(w->style);
        // Changing WS_VISIBLE through the style acts like showing or hiding: becoming shown
        // invalidates the whole tree, and becoming hidden exposes what the window covered.
        bool wasShown = s.IsShown(w);
        RECT before = s.VisibleRect(w);
        w->style = static_cast<DWORD>(value);
        bool nowShown = s.IsShown(w);
        if (wasShown && !nowShown) exposed = before;
        shown = !wasShown && nowShown;
        if (shown) s.InvalidateTree(w);
        return previous;
      }
      case GWL_EXSTYLE:
        previous = static_cast<LONG>(w->exStyle);
        // Topmost is a z-order band: only SetWindowPos moves a window into or out of it.
        w->exStyle = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
        return previous;
      case GWLP_USERDATA:
        previous = w->userData;
        w->userData = value;
        return previous;
      default: {
        // Extra-byte writes return the old value at the same size, and a 32-bit write leaves the
        // other bytes of a pointer-sized slot unchanged.
        if (!ExtraRange(w, index, size)) return 0;
        if (size == sizeof(LONG)) {
          LONG v, nv = static_cast<LONG>(value);
          std::memcpy(&v, w->extra.data() + index, sizeof v);
          std::memcpy(w->extra.data() + index, &nv, sizeof nv);
          return v;
        }
        std::memcpy(&previous, w->extra.data() + index, sizeof previous);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return previous;
      }
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  });
  if (!IsEmptyRect(exposed)) {
    System& s = System::Get();
    std::lock_guard<std::mutex> guard(s.lock);
    s.Expose(exposed);
  }
  return old;
}

}  // namespace

// The 32-bit forms cast the pointer-sized result to LONG, which drops its upper half where
// LONG_PTR is wider.
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetLong(window, index, sizeof(LONG))); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetLong(window, index, value, sizeof(LONG)));
}
LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetLong(window, index, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetLong(window, index, value, sizeof(LONG_PTR));
}
