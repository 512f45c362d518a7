// The navigation program hand-off: a timer on the video window after hiding, one start attempt
// per configured path, a message box when the start fails.
#include "Navigation.h"

#include <Config.h>
#include <Language.h>
#include <Log.h>
#include <Util.h>
#include <ce/dialog.h>
#include <ce/kernel.h>
#include <ce/user.h>

#include "VideoRoutines.h"

UINT_PTR navigationTimer = 0;

namespace {

// The path of the last start attempt; at program start a text that no file path equals.
const char kNoNavigation[] = "/:nonav:/";
std::string lastStartedPath = kNoNavigation;

void KillNavigationTimer() {
  if (!navigationTimer) return;
  KillTimer(mainWindow, navigationTimer);
  navigationTimer = 0;
}

}  // namespace

std::string GetNavigationPath() { return GetConfigValue("USR/GPS/Navigation.path", ""); }

bool IsNavigationAutostartEnabled() {
  return GetConfigValue("USR/GPS/Navigation.start", true) && GetNavigationPath() != lastStartedPath;
}

void ScheduleNavigationAutostart() {
  KillNavigationTimer();
  if (!IsNavigationAutostartEnabled()) return;
  const unsigned int delay = GetConfigValue("USR/GPS/Navigation.delay", 2u);
  if (delay == 0)
    AutostartNavigation();
  else
    navigationTimer = SetTimer(mainWindow, TIMER_NAVIGATION_START, TimerPeriodOfSeconds(delay), nullptr);
}

void AutostartNavigation() {
  KillNavigationTimer();
  // The setting or the path may have changed since hiding, or the path was tried already.
  if (!CHECK(IsNavigationAutostartEnabled())) return;
  const std::string path = GetNavigationPath();
  // Before the attempt: a failed start is not retried for the same path.
  lastStartedPath = path;
  LOGI("Starting navigation: %s", Util::Utf8ToCp1251(path));

  const std::wstring program = Util::Utf8ToApiString(path);
  PROCESS_INFORMATION processInfo{};
  if (CreateProcess(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                    &processInfo)) {
    // Nobody waits for the program or watches it.
    CloseHandle(processInfo.hThread);
    CloseHandle(processInfo.hProcess);
    return;
  }
  CHECK_API(false);
  Language* language = Language::GetInstance();
  MessageBox(mainWindow,
             language->Translate("MsgBox/NavigationStartFailed",
                                 L"Failed to start navigation app, please specify valid app path "
                                 L"in the GPS settings")
                 .c_str(),
             language->Translate("MsgBox/Error", L"Error").c_str(), MB_ICONERROR | MB_OK);
}

void CancelNavigationAutostart() { KillNavigationTimer(); }

namespace NavigationTesting {
void Reset() {
  KillNavigationTimer();
  lastStartedPath = kNoNavigation;
}
}  // namespace NavigationTesting
