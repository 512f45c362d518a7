// windemo: opens a window on the device screen (an SDL2 window on a desktop, headless elsewhere).
// A tap on the panel or Enter changes its colour, F1 turns the screen a quarter, the application
// key (F4 on the host) or closing the window ends the program. A one-second timer counts.
//
// Headless with its own script: TROVENA_PRESENTER=headless TROVENA_SCRIPT=src/platform/user/demo/demo.txt windemo
#include <ce/desktop.h>
#include <ce/gdi.h>
#include <ce/kernel.h>
#include <ce/shell.h>
#include <ce/user.h>

#include <cstdio>

namespace {

constexpr int kPanelId = 100;
constexpr UINT_PTR kTickTimer = 1;
const COLORREF kColors[] = {RGB(0, 160, 0), RGB(200, 0, 0), RGB(0, 0, 200)};

// Index into kColors, shared by both window procedures: MainProc advances it and PanelProc paints
// with it, so it stays within 0..2.
int g_color = 0;
int g_ticks = 0;

void Fill(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// The coloured panel: a child window that follows taps.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      Fill(hdc, client, kColors[g_color]);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // A tap ends on the button release. The panel does not change colour itself but tells its
    // parent, as a control would, and the parent then repaints it.
    case WM_LBUTTONUP:
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(kPanelId, 0), reinterpret_cast<LPARAM>(hwnd));
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Layout(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // The panel spans the middle third of the height, with an eighth of the width as the margin on
  // each side; for a 240x320 client the margin is 30 and the panel sits at (30,106), 180x106.
  int margin = client.right / 8;
  MoveWindow(GetDlgItem(hwnd, kPanelId), margin, client.bottom / 3, client.right - 2 * margin, client.bottom / 3, TRUE);
}

void NextOrientation() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  // The CDS_TEST call reads the current orientation into mode, and that value picks the next
  // orientation from kNext.
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
  // Indexed by the current DMDO_ value, it gives the next quarter turn: 0→90→180→270, and 270
  // wraps back to 0.
  static const DWORD kNext[] = {DMDO_90, DMDO_180, DMDO_270, 0, DMDO_0};
  mode.dmDisplayOrientation = kNext[mode.dmDisplayOrientation];
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_RESET, nullptr);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The DemoPanel class must be registered before the main window is created, since its child
      // is made here; Layout replaces this first position.
      CreateWindowExW(0, L"DemoPanel", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd,
                      reinterpret_cast<HMENU>(kPanelId), nullptr, nullptr);
      SetTimer(hwnd, kTickTimer, 1000, nullptr);
      return 0;
    case WM_SIZE: {
      // The demo covers the screen after a turn, as the recorder's main window does.
      RECT work;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      RECT now;
      GetWindowRect(hwnd, &now);
      // Layout waits for a WM_SIZE that finds the window exactly on the work area, so the panel is
      // placed against the final client size.
      if (now.left != work.left || now.top != work.top || now.right != work.right || now.bottom != work.bottom) {
        MoveWindow(hwnd, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
      } else {
        Layout(hwnd);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      Fill(hdc, client, RGB(255, 255, 255));
      wchar_t text[64];
      _snwprintf(text, 64, L"Trovena window demo  %d s", g_ticks);
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, RGB(0, 0, 0));
      RECT line{0, 8, client.right, client.bottom / 3};
      DrawTextW(hdc, text, -1, &line, DT_CENTER | DT_WORDBREAK);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kPanelId) {
        // The index cycles 0, 1, 2, 0 through the three kColors. Only the panel is invalidated,
        // since the main window's paint does not use the colour.
        g_color = (g_color + 1) % 3;
        InvalidateRect(GetDlgItem(hwnd, kPanelId), nullptr, FALSE);
      }
      return 0;
    case WM_TIMER:
      ++g_ticks;
      // The erase flag is FALSE because WM_PAINT fills the whole client area itself.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYUP:
      // Enter goes through the same WM_COMMAND as a tap; its lParam is 0, which the handler never
      // reads.
      if (wParam == VK_RETURN) SendMessageW(hwnd, WM_COMMAND, kPanelId, 0);
      if (wParam == VK_F1) NextOrientation();
      if (wParam == VK_APP4) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTickTimer);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  const char* presenter = ce::desktop::StartPresenter();
  // The presenter must start before any window is made; the exit code 2 sets a script failure
  // apart from the code 1 of a window failure.
  if (!presenter) return 2;  // its script cannot be played
  std::printf("windemo: %s presenter, screen %dx%d\n", presenter, GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN));
  WNDCLASSW panel{};
  panel.lpfnWndProc = PanelProc;
  panel.lpszClassName = L"DemoPanel";
  WNDCLASSW main{};
  main.lpfnWndProc = MainProc;
  main.lpszClassName = L"DemoMain";
  if (!RegisterClassW(&panel) || !RegisterClassW(&main)) return 1;
  HWND hwnd = CreateWindowExW(0, L"DemoMain", L"Trovena demo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  UpdateWindow(hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ce::desktop::StopPresenter();
  return static_cast<int>(msg.wParam);
}
