// Display orientation through ChangeDisplaySettingsEx: the logical screen turns and the shell, the
// work area and the program's top-level windows follow.
#include "../user/WindowSystem.h"

#include <ce/kernel.h>
#include <ce/screen.h>

#include <vector>

using ce::user::System;
using ce::user::Window;

namespace {

bool IsOrientation(DWORD value) {
  return value == DMDO_0 || value == DMDO_90 || value == DMDO_180 || value == DMDO_270;
}

// Every top-level window of the program learns its (unchanged) size again, so that it can lay
// itself out for the turned screen.
void NotifyTopLevelWindows() {
  struct Target {
    HWND hwnd;
    DWORD thread;
    LPARAM size;
  };
  std::vector<Target> targets;
  System& s = System::Get();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (Window* w : s.desktop->children) {
      if (w->thread == 0 || (w->style & WS_MINIMIZE)) continue;
      targets.push_back(Target{w->handle, w->thread,
                               MAKELPARAM(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top)});
    }
  }
  DWORD me = GetCurrentThreadId();
  for (const Target& t : targets) {
    if (t.thread == me) {
      SendMessageW(t.hwnd, WM_SIZE, SIZE_RESTORED, t.size);
    } else {
      PostMessageW(t.hwnd, WM_SIZE, SIZE_RESTORED, t.size);
    }
  }
}

}  // namespace

LONG ChangeDisplaySettingsExW(LPCWSTR deviceName, LPDEVMODEW devMode, HWND window, DWORD flags,
                              LPVOID param) {
  System::Get();  // the shell exists before the screen turns
  if (!devMode) return DISP_CHANGE_SUCCESSFUL;
  if (flags & ~static_cast<DWORD>(CDS_TEST | CDS_RESET | CDS_UPDATEREGISTRY)) return DISP_CHANGE_BADFLAGS;
  DWORD fields = devMode->dmFields;
  if (fields & ~static_cast<DWORD>(DM_DISPLAYORIENTATION | DM_DISPLAYQUERYORIENTATION)) {
    return DISP_CHANGE_BADMODE;
  }
  if (flags & CDS_TEST) {
    if (fields & DM_DISPLAYQUERYORIENTATION) {
      devMode->dmDisplayOrientation = DMDO_90 | DMDO_180 | DMDO_270;
    } else if (fields & DM_DISPLAYORIENTATION) {
      devMode->dmDisplayOrientation = ce::screen::GetOrientation();
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (!(fields & DM_DISPLAYORIENTATION)) return DISP_CHANGE_SUCCESSFUL;
  DWORD wanted = devMode->dmDisplayOrientation;
  if (!IsOrientation(wanted)) return DISP_CHANGE_BADMODE;
  if (wanted == ce::screen::GetOrientation()) return DISP_CHANGE_SUCCESSFUL;
  if (!ce::screen::SetOrientation(wanted)) return DISP_CHANGE_FAILED;
  ce::shell::LayoutForScreen();
  NotifyTopLevelWindows();
  return DISP_CHANGE_SUCCESSFUL;
}
