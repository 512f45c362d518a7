// The notification-area icons: kept by the shell, drawn in the task bar, a tap posts the owner's
// callback message.
#include "../user/WindowSystem.h"

#include <ce/kernel.h>

#include <algorithm>
#include <cwchar>

namespace ce::user {

// Icons sit right to left in the task bar in notifyIcons order, each a square as tall as the bar.
// Example: a bar 480 wide and 26 tall puts icon 0 at 454..480 and icon 1 at 428..454. It reads
// notifyIcons, and both callers shown hold s.lock.
bool NotifyIconRect(const System& s, HWND hwnd, UINT id, RECT* rect) {
  Window* bar = s.Find(s.taskBar);
  if (!bar) return false;
  RECT barRect = s.ScreenRect(bar);
  LONG side = barRect.bottom - barRect.top;
  for (size_t i = 0; i < s.notifyIcons.size(); ++i) {
    if (s.notifyIcons[i].hwnd != hwnd || s.notifyIcons[i].id != id) continue;
    LONG right = barRect.right - static_cast<LONG>(i) * side;
    *rect = RECT{right - side, barRect.top, right, barRect.bottom};
    return true;
  }
  return false;
}

}  // namespace ce::user

using ce::user::NotifyIcon;
using ce::user::System;

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  // Both the full structure size and the device size are accepted; anything else is refused before
  // the lock is taken.
  if (!data || (data->cbSize != sizeof(NOTIFYICONDATAW) && data->cbSize != NOTIFYICONDATA_DEVICE_SIZE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = std::find_if(s.notifyIcons.begin(), s.notifyIcons.end(), [data](const NotifyIcon& icon) {
    return icon.hwnd == data->hWnd && icon.id == data->uID;
  });
  auto apply = [data](NotifyIcon& icon) {
    if (data->uFlags & NIF_MESSAGE) icon.callback = data->uCallbackMessage;
    if (data->uFlags & NIF_ICON) icon.icon = data->hIcon;
    // The tip stops at 64 characters even when no terminator falls within them.
    if (data->uFlags & NIF_TIP) icon.tip.assign(data->szTip, wcsnlen(data->szTip, 64));
  };
  switch (message) {
    case NIM_ADD: {
      // A window and id pair already present, or a window the system does not know, fails the add.
      if (it != s.notifyIcons.end() || !s.Find(data->hWnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      NotifyIcon icon;
      icon.hwnd = data->hWnd;
      icon.id = data->uID;
      apply(icon);
      s.notifyIcons.push_back(icon);
      break;
    }
    case NIM_MODIFY:
      if (it == s.notifyIcons.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      apply(*it);
      break;
    case NIM_DELETE:
      if (it == s.notifyIcons.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Removing an icon moves every later one a slot to the right, because slots follow the
      // index.
      s.notifyIcons.erase(it);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // The whole task bar is redrawn after each successful change, since slots may have shifted.
  if (ce::user::Window* bar = s.Find(s.taskBar)) s.Invalidate(bar, nullptr, true);
  return TRUE;
}

namespace ce::shell {

// Gives the slot in screen coordinates; FALSE for a null rect or an unknown icon.
BOOL GetNotifyIconRect(HWND window, UINT id, RECT* rect) {
  if (!rect) return FALSE;
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  return ce::user::NotifyIconRect(s, window, id, rect) ? TRUE : FALSE;
}

}  // namespace ce::shell
