// Window classes: registration by name (compared without case) and the class name of a window.
#include "WindowSystem.h"

#include <ce/kernel.h>

#include <algorithm>

using ce::user::System;
using ce::user::WindowClass;

// Rejects a null or integer-atom name, a missing procedure and a negative extra size. A name
// already registered, compared without case, fails with ERROR_CLASS_ALREADY_EXISTS, and each new
// class takes the next atom from a counter.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc ||
      IS_INTRESOURCE(windowClass->lpszClassName) || windowClass->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.FindClass(windowClass->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = windowClass->lpszClassName;
  cls->atom = s.nextAtom++;
  cls->style = windowClass->style;
  cls->proc = windowClass->lpfnWndProc;
  cls->wndExtra = windowClass->cbWndExtra;
  cls->instance = windowClass->hInstance;
  cls->icon = windowClass->hIcon;
  cls->cursor = windowClass->hCursor;
  cls->background = windowClass->hbrBackground;
  s.classes.push_back(cls);
  return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  auto cls = s.FindClass(className);
  // System classes cannot be unregistered, and they report the same error as an unknown name.
  if (!cls || cls->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class stays registered while any live window still uses it.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), cls), s.classes.end());
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR buffer, int count) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  ce::user::Window* w = s.Find(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // count includes the terminator: the name is cut to count - 1 characters and the number copied
  // is returned, so count 1 gives an empty string and 0.
  if (!buffer || count <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring& name = w->cls->name;
  size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}
