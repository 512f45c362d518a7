// Full screen and the soft input panel: the shell's windows are found by class name and shown,
// hidden and moved directly.
#include "FullScreen.h"

#include <ce/shell.h>
#include <ce/user.h>

#include <cstring>

#include "Log.h"

namespace {

// One process-wide state; only ResetFullScreenState clears it.
FullScreenState g_state;  // UI thread only

// Only the low 32 bits of the handle, to fit the %x log format.
unsigned Low32(HWND hwnd) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)); }

// The first top-level window of the class, any title; the rectangle is read only when one is
// found, otherwise handle and rect stay zero.
FullScreenWindow FindShellWindow(LPCWSTR className, const char* label) {
  FullScreenWindow found;
  found.handle = FindWindowW(className, NULL);
  if (found.handle) {
    GetWindowRect(found.handle, &found.rect);
    LOGI("%s: 0x%x %d,%d - %d,%d", label, Low32(found.handle), found.rect.left, found.rect.top,
         found.rect.right, found.rect.bottom);
  }
  return found;
}

BOOL CALLBACK CollectMenuWindow(HWND hwnd, LPARAM) {
  // Reads g_state.mainWindow, so InitFullScreen sets it before enumerating; returning TRUE keeps
  // the enumeration going over every top-level window.
  if (GetWindow(hwnd, GW_OWNER) != g_state.mainWindow) return TRUE;
  wchar_t className[260];
  if (GetClassNameW(hwnd, className, 260) == 0 || std::wcscmp(className, L"menu_worker") != 0) return TRUE;
  FullScreenWindow menu;
  menu.handle = hwnd;
  GetWindowRect(hwnd, &menu.rect);
  LOGI("Sip: 0x%x %d,%d - %d,%d", Low32(hwnd), menu.rect.left, menu.rect.top, menu.rect.right, menu.rect.bottom);
  // Each InitFullScreen call appends; nothing but ResetFullScreenState empties the list.
  g_state.menuWindows.push_back(menu);
  return TRUE;
}

RECT CurrentWorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// SPIF_UPDATEINIFILE also writes the new work area to the user profile.
void SetWorkArea(RECT area) { SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, SPIF_UPDATEINIFILE); }

void Show(const FullScreenWindow& w, int command) {
  if (w.handle) ShowWindow(w.handle, command);
}

}  // namespace

bool InitFullScreen(HWND mainWindow) {
  g_state.mainWindow = mainWindow;
  g_state.inputPanel = FindShellWindow(TEXT("SipWndClass"), "Input panel");
  g_state.sipButton = FindShellWindow(TEXT("MS_SIPBUTTON"), "Sip button");
  g_state.taskBar = FindShellWindow(TEXT("HHTaskBar"), "Task bar");
  EnumWindows(CollectMenuWindow, 0);
  g_state.startWorkArea = CurrentWorkArea();
  // The normal work area starts as the start one; ApplyScreenRotation replaces it after each turn.
  g_state.normalWorkArea = g_state.startWorkArea;
  g_state.initialised = true;
  return true;
}

int PositionMainWindow() {
  int height = GetSystemMetrics(SM_CYSCREEN);
  int width = GetSystemMetrics(SM_CXSCREEN);
  const RECT& panel = g_state.inputPanel.rect;
  // The panel's top once moved to sit on the bottom edge, keeping its recorded height: screen
  // height 320 with a panel rect from 0 to 80 gives 0 + 320 - 80 = 240.
  int panelTop = panel.top + height - panel.bottom;
  int y = 0;
  // Shifted only when the panel is shown and would cover the edit; height 320, panelTop 240, gap
  // 50 passes (270 >= 240) and gives y = 50 - 240 + 62 = -128.
  if (g_state.panelShown && height - g_state.gap >= panelTop) y = g_state.gap - panelTop + 62;
  RECT now{};
  GetWindowRect(g_state.mainWindow, &now);
  // Already in place: no SetWindowPos, same return value.
  if (now.left == 0 && now.top == y && now.right == width && now.bottom == y + height) return panelTop;
  SetWindowPos(g_state.mainWindow, NULL, 0, y, width, height, SWP_NOZORDER);
  return panelTop;
}

bool ShowSip(bool show, int gap) {
  if (!g_state.inputPanel.handle || !g_state.sipButton.handle || !g_state.mainWindow) return false;
  g_state.panelShown = show;
  g_state.gap = gap;
  int top = PositionMainWindow();
  // A hidden panel goes back to its recorded top; a shown one sits on the bottom edge.
  if (!show) top = g_state.inputPanel.rect.top;
  SetWindowPos(g_state.inputPanel.handle, NULL, g_state.inputPanel.rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(g_state.inputPanel.handle, show ? SW_SHOWNORMAL : SW_HIDE);
  // The input-panel button stays hidden both ways.
  ShowWindow(g_state.sipButton.handle, SW_HIDE);
  return true;
}

bool SetFullScreen(bool on) {
  if (!g_state.initialised || g_state.rotating) return false;
  if (on) {
    g_state.fullScreenWorkArea = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SetWorkArea(g_state.fullScreenWorkArea);
    PositionMainWindow();
    // Made topmost only after being placed over the whole screen.
    SetWindowPos(g_state.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Show(g_state.taskBar, SW_HIDE);
    Show(g_state.sipButton, SW_HIDE);
    for (const FullScreenWindow& menu : g_state.menuWindows) Show(menu, SW_HIDE);
    // Repeats the last panel request, so a panel shown before full screen stays shown.
    ShowSip(g_state.panelShown, g_state.gap);
  } else {
    // Off: the main window is moved off screen and to the bottom of the z-order rather than
    // hidden.
    SetWindowPos(g_state.mainWindow, HWND_BOTTOM, -1000, -1000, 0, 0, SWP_NOSIZE);
    Show(g_state.taskBar, SW_SHOWNORMAL);
    Show(g_state.sipButton, SW_SHOWNORMAL);
    for (const FullScreenWindow& menu : g_state.menuWindows) Show(menu, SW_SHOWNORMAL);
    SetWorkArea(g_state.normalWorkArea);
  }
  return true;
}

void RestoreStartWorkArea() {
  if (g_state.initialised) SetWorkArea(g_state.startWorkArea);
}

void RestoreNormalWorkArea() {
  if (g_state.initialised) SetWorkArea(g_state.normalWorkArea);
}

// Unconditional, unlike the two restore helpers above.
void ReadNormalWorkArea() { g_state.normalWorkArea = CurrentWorkArea(); }

void SetRotating(bool rotating) { g_state.rotating = rotating; }
bool IsRotating() { return g_state.rotating; }
bool IsFullScreenInitialised() { return g_state.initialised; }

const FullScreenState& GetFullScreenState() { return g_state; }
void ResetFullScreenState() { g_state = FullScreenState{}; }
