// The device shell: its windows and the work area, the display orientation, the notification icon.
#include "UserTestSupport.h"

namespace {

using ShellTest = UserTest;

// r starts zeroed and the result of GetWindowRect is not checked, so when the call leaves r
// untouched the caller compares against (0,0 - 0,0).
RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

RECT WorkArea() {
  RECT r{};
  // EXPECT_TRUE logs a failed query but does not stop, so the caller then compares a zeroed
  // rectangle.
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult IsRect(const RECT& r, LONG l, LONG t, LONG rt, LONG b) {
  // Returning an AssertionResult lets EXPECT_TRUE(IsRect(...)) print both rectangles as "(left,top
  // - right,bottom)" when they differ.
  if (Same(r, RECT{l, t, rt, b})) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << " - " << r.right << "," << r.bottom
                                       << ") instead of (" << l << "," << t << " - " << rt << "," << b << ")";
}

DWORD CurrentOrientation() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
  // mode starts zeroed, so the value read here is DMDO_0 unless the CDS_TEST call writes another
  // orientation into it.
  return mode.dmDisplayOrientation;
}

LONG Turn(DWORD orientation) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  // CDS_RESET applies the change, and the DISP_CHANGE_ code goes back unchecked so each test can
  // expect success or DISP_CHANGE_BADMODE.
  return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_RESET, nullptr);
}

TEST_F(ShellTest, ShellWindowsAndWorkAreaOnA240x320Screen) {
  HWND taskBar = FindWindowW(L"HHTaskBar", nullptr);
  HWND panel = FindWindowW(L"SipWndClass", nullptr);
  HWND button = FindWindowW(L"MS_SIPBUTTON", nullptr);
  // Every later check reads one of these three windows, so the test stops here if any is missing.
  ASSERT_TRUE(taskBar && panel && button);
  EXPECT_TRUE(IsRect(WindowRect(taskBar), 0, 0, 240, 26));
  EXPECT_TRUE(IsRect(WindowRect(panel), 0, 240, 240, 320));
  EXPECT_TRUE(IsRect(WindowRect(button), 96, 294, 144, 320));
  EXPECT_TRUE(IsWindowVisible(taskBar));
  EXPECT_FALSE(IsWindowVisible(panel));
  EXPECT_TRUE(IsWindowVisible(button));
  // The work area is the screen minus the 26-pixel task bar at the top, so 294 rows from 26 to
  // 320; the hidden panel's rows 240..320 stay inside it.
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 240, 320));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);

  // A top-level window made with default placement fills the work area.
  HWND w = CreateWindowExW(0, L"Recorder", L"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(IsRect(WindowRect(w), 0, 26, 240, 320));

  // The panel button shows and hides the panel.
  ce::desktop::Tap(120, 310);
  // The tap at (120,310) falls inside the button (x 96..144, y 294..320) and shows the hidden
  // panel; the same tap again hides it.
  EXPECT_TRUE(IsWindowVisible(panel));
  ce::desktop::Tap(120, 310);
  EXPECT_FALSE(IsWindowVisible(panel));
}

TEST_F(ShellTest, WorkAreaSettings) {
  RECT full{0, 0, 240, 320};
  // The whole 240 x 320 screen, task bar rows included, is accepted as a work area.
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &full, SPIF_UPDATEINIFILE));
  EXPECT_TRUE(IsRect(WorkArea(), 0, 0, 240, 320));
  // left and right are both 10, so this rectangle has zero width, and SPI_SETWORKAREA refuses it
  // with ERROR_INVALID_PARAMETER.
  RECT empty{10, 10, 10, 20};
  EXPECT_FALSE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &empty, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, nullptr, 0));
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 240, 320)) << "a null rectangle puts the default back";
  // Setting accepts a null pointer, but reading has nowhere to write, so this call fails.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
}

TEST_F(ShellTest, OrientationTurnsTheScreenAndTheShellFollows) {
  // Fills the work area exactly: y 26 plus height 294 ends at 320.
  HWND w = TopLevel(0, 26, 240, 294);
  EXPECT_EQ(CurrentOrientation(), static_cast<DWORD>(DMDO_0));
  // Cleared after creation so the log below holds only what the turn itself delivers.
  MessageLog::Get().Clear();

  EXPECT_EQ(Turn(DMDO_90), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(CurrentOrientation(), static_cast<DWORD>(DMDO_90));
  // A quarter turn swaps the metrics to 320 x 240.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  // The work area still leaves out the 26-pixel task bar, and the panel keeps its 80-pixel height
  // at the new bottom edge, rows 160..240.
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 320, 240));
  EXPECT_TRUE(IsRect(WindowRect(FindWindowW(L"HHTaskBar", nullptr)), 0, 0, 320, 26));
  EXPECT_TRUE(IsRect(WindowRect(FindWindowW(L"SipWndClass", nullptr)), 0, 160, 320, 240));
  std::vector<Delivered> sizes;
  // Only Recorder windows log messages, so w is the only window whose WM_SIZE can show up here.
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == WM_SIZE) sizes.push_back(d);
  }
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].hwnd, w);
  EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
  // lParam carries w's unchanged 240 x 294 size: the turn sends exactly one WM_SIZE but does not
  // resize the window.
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(240, 294));

  MessageLog::Get().Clear();
  // Asking for the orientation already in force succeeds and sends nothing.
  EXPECT_EQ(Turn(DMDO_90), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(MessageLog::Get().Messages(w, {WM_SIZE}), std::vector<UINT>{}) << "no change, no WM_SIZE";

  EXPECT_EQ(Turn(3), DISP_CHANGE_BADMODE);
  // The rejected request leaves the orientation at DMDO_90.
  EXPECT_EQ(CurrentOrientation(), static_cast<DWORD>(DMDO_90));
  DEVMODEW size{};
  size.dmFields = DM_DISPLAYORIENTATION | 0x00080000;  // pixel width too
  EXPECT_EQ(ChangeDisplaySettingsExW(nullptr, &size, nullptr, CDS_RESET, nullptr), DISP_CHANGE_BADMODE);

  // DMDO_270 is also landscape, so the width stays 320; going back to DMDO_0 restores the
  // 240-pixel width and the default work area.
  EXPECT_EQ(Turn(DMDO_270), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  EXPECT_EQ(Turn(DMDO_0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 240, 320));
}

TEST_F(ShellTest, NotificationIconTapPostsTheCallback) {
  constexpr UINT kCallback = WM_USER + 0x73;
  HWND w = TopLevel(0, 100, 100, 100);
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATA_DEVICE_SIZE;
  data.hWnd = w;
  data.uID = 100;
  // With NIF_MESSAGE a tap on the icon posts uCallbackMessage to hWnd, with uID in wParam, as
  // checked below.
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kCallback;
  wcscpy(data.szTip, L"Trovena");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  // A second NIM_ADD with the same hWnd and uID is refused.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data)) << "the same icon twice";
  RECT icon;
  ASSERT_TRUE(ce::shell::GetNotifyIconRect(w, 100, &icon));
  // The first icon sits at the right end of the task bar: 26 pixels wide (214..240) and as tall as
  // the bar.
  EXPECT_TRUE(IsRect(icon, 214, 0, 240, 26));
  // Pumping before clearing drops whatever creation and the add posted, so only the tap's
  // callbacks are counted.
  Pump();
  MessageLog::Get().Clear();

  // Taps 3 pixels inside the icon's corner, at (217,3).
  ce::desktop::Tap(icon.left + 3, icon.top + 3);
  // The callbacks are posted, so they reach the log only when Pump dispatches them.
  Pump();
  std::vector<Delivered> calls;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == kCallback) calls.push_back(d);
  }
  ASSERT_EQ(calls.size(), 2u);
  // wParam is the icon's uID and lParam the mouse message: one callback for the press and one for
  // the release.
  EXPECT_EQ(calls[0].wParam, 100u);
  EXPECT_EQ(calls[0].lParam, WM_LBUTTONDOWN);
  EXPECT_EQ(calls[1].lParam, WM_LBUTTONUP);

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  // Deleting an icon that is already gone fails.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
  MessageLog::Get().Clear();
  // The same tap on the emptied spot now posts no callback.
  ce::desktop::Tap(icon.left + 3, icon.top + 3);
  Pump();
  EXPECT_EQ(MessageLog::Get().Messages(w, {kCallback}), std::vector<UINT>{});

  data.cbSize = 12;
  // A 12-byte structure size is refused, even though the icon id is free again.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
}

// The input panel shown over a topmost full-screen window is on top, and its keys are key input
// of the focused window: a tap pressed and released on a key, a press that slides off is none.
TEST_F(ShellTest, TheInputPanelsKeysAreKeyInputOfTheFocusedWindow) {
  // Topmost and covering the whole 240 x 320 screen, so the panel's rows 240..320 lie over it.
  HWND full = TopLevel(0, 0, 240, 320, WS_VISIBLE, nullptr, WS_EX_TOPMOST);
  HWND panel = FindWindowW(L"SipWndClass", nullptr);
  ASSERT_TRUE(full && panel);
  SetFocus(full);
  ShowWindow(panel, SW_SHOWNORMAL);
  Pump();
  EXPECT_EQ(WindowFromPoint(POINT{120, 280}), panel) << "above the topmost window";
  EXPECT_EQ(GetFocus(), full) << "the panel takes no focus";
  // Cleared after the focus change and the show, so the first key case sees only its own messages.
  MessageLog::Get().Clear();
  struct Case {
    UINT key;
    WPARAM character;
  };
  // For these keys the WM_CHAR wParam equals the virtual-key code.
  const Case cases[] = {{'1', '1'}, {'0', '0'}, {'7', '7'}, {VK_BACK, VK_BACK}, {VK_RETURN, VK_RETURN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RECT key{};
    ASSERT_TRUE(ce::shell::GetInputPanelKeyRect(c.key, &key));
    EXPECT_TRUE(key.left >= 0 && key.right <= 240 && key.top >= 240 && key.bottom <= 320) << "on the panel";
    // The integer midpoint of the key rectangle, so press and release land on the same key.
    ce::desktop::Tap((key.left + key.right) / 2, (key.top + key.bottom) / 2);
    Pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Delivered& d : MessageLog::Get().Entries()) {
      // Filtering on full checks that the keys went to the focused window.
      if (d.hwnd == full && (d.message == WM_KEYDOWN || d.message == WM_CHAR || d.message == WM_KEYUP))
        got.push_back({d.message, d.wParam});
    }
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, c.key}, {WM_CHAR, c.character}, {WM_KEYUP, c.key}}));
    // Cleared per case so one key's messages do not leak into the next comparison.
    MessageLog::Get().Clear();
  }
  RECT one{}, two{};
  ASSERT_TRUE(ce::shell::GetInputPanelKeyRect('1', &one));
  ASSERT_TRUE(ce::shell::GetInputPanelKeyRect('2', &two));
  // Pressed 2 pixels inside key '1' and released 2 pixels inside key '2'; a press that ends on
  // another key sends no key messages at all.
  ce::desktop::PointerDown(one.left + 2, one.top + 2);
  ce::desktop::PointerUp(two.left + 2, two.top + 2);
  Pump();
  EXPECT_EQ(MessageLog::Get().Messages(full, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}), std::vector<UINT>{}) << "slid off";
  EXPECT_FALSE(ce::shell::GetInputPanelKeyRect('A', &one)) << "no letters";
}

}  // namespace
