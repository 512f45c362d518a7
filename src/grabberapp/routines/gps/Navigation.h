// The hand-off to the user's navigation program when a recording hides the program: started after
// "USR/GPS/Navigation.delay" seconds, at most once for each configured path during a program run.
//
// UI thread only; the delay runs on a timer of the video window (mainWindow), whose WM_TIMER for
// TIMER_NAVIGATION_START calls AutostartNavigation.
#pragma once

#include <ce/types.h>

#include <string>

#include "VideoWindow.h"

// The navigation timer (TIMER_NAVIGATION_START) while it is set, else 0.
extern UINT_PTR navigationTimer;

// "USR/GPS/Navigation.path" (UTF-8).
[[nodiscard]] std::string GetNavigationPath();
// "USR/GPS/Navigation.start" is on and the path is not the one last tried.
[[nodiscard]] bool IsNavigationAutostartEnabled();
// Called when the program is hidden: (re)starts the delay, or starts the program at once.
void ScheduleNavigationAutostart();
// The delay's end: starts the program, or tells the user it could not be started.
void AutostartNavigation();
// The end of a recording: a start still waiting for its delay is dropped (nothing comes up over
// what the driver is shown next), and the path is not taken as tried.
void CancelNavigationAutostart();

namespace NavigationTesting {
// Forgets the path last tried and the timer, as at program start.
void Reset();
}  // namespace NavigationTesting
