// Full screen: the main window over the whole screen with the shell's task bar, input-panel button
// and menu windows hidden; the soft input panel shown over it and the main window shifted up when
// a focused edit would be covered. Process-wide state, used on the UI thread only.
#pragma once

#include <ce/types.h>

#include <vector>

struct FullScreenWindow {
  HWND handle = nullptr;  // null when the shell has no such window: every operation skips it
  RECT rect{};            // its window rectangle at InitFullScreen
};

struct FullScreenState {
  HWND mainWindow = nullptr;
  FullScreenWindow inputPanel;
  FullScreenWindow sipButton;
  FullScreenWindow taskBar;
  std::vector<FullScreenWindow> menuWindows;  // the main window's "menu_worker" windows
  RECT startWorkArea{};       // the work area found at InitFullScreen
  RECT normalWorkArea{};      // put back when full screen is left; follows orientation changes
  RECT fullScreenWorkArea{};  // (0, 0, screen width, screen height)
  bool initialised = false;
  bool panelShown = false;  // the last request to ShowSip
  int gap = 0;              // the distance last given to ShowSip
  bool rotating = false;    // set while the display orientation changes: SetFullScreen waits
};

// Finds the shell's windows and the main window's menu windows, records where they are and the
// work area. Returns true.
bool InitFullScreen(HWND mainWindow);
// On: the whole screen as work area, the main window placed and topmost, the shell hidden, the
// input panel as last asked. Off: the main window off screen at the bottom of the z-order, the
// shell shown, the normal work area back. False (doing nothing) before InitFullScreen and while
// rotating.
bool SetFullScreen(bool on);
// Shows or hides the input panel; gap = bottom of the focused edit's parent - bottom of the edit
// - 1 (screen coordinates). False when the panel, its button or the main window is missing.
bool ShowSip(bool show, int gap);
// Places the main window at (0, y) with the screen's size, y < 0 when the shown panel would cover
// the focused edit. Returns the panel's top for a panel sitting on the bottom edge.
int PositionMainWindow();

// The work-area helpers of the display orientation code.
void RestoreStartWorkArea();   // only when initialised
void RestoreNormalWorkArea();  // only when initialised
void ReadNormalWorkArea();     // the platform's current work area becomes the normal one

void SetRotating(bool rotating);
bool IsRotating();
bool IsFullScreenInitialised();

// The state, for tests; ResetFullScreenState forgets everything (nothing else ever does).
const FullScreenState& GetFullScreenState();
void ResetFullScreenState();
