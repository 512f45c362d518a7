// Full screen on and off and the soft input panel, on a 240 x 320 screen.
#include "DisplayTestSupport.h"

namespace {

using FullScreenTest = DisplayTest;

// The first window of the class is returned, or null when none exists.
HWND Shell(const wchar_t* className) { return FindWindowW(className, nullptr); }

// The place of a top-level window in the z-order, 0 at the top.
int ZIndex(HWND hwnd) {
  int i = 0;
  // Walks from the top of the z-order and returns -1 when hwnd is never met.
  for (HWND w = GetWindow(hwnd, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT), ++i) {
    if (w == hwnd) return i;
  }
  return -1;
}

// Before InitFullScreen, both calls fail and nothing moves. After it, SetRotating(true) still
// blocks full screen until rotating is cleared.
TEST_F(FullScreenTest, NothingBeforeInitialisationOrWhileRotating) {
  HWND main = MainWindow();
  EXPECT_FALSE(SetFullScreen(true));
  EXPECT_FALSE(ShowSip(true, 10));
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 240, 320));
  EXPECT_TRUE(IsWindowVisible(Shell(L"HHTaskBar")));
  EXPECT_TRUE(IsRect(WindowRect(main), 0, 26, 240, 320));

  ASSERT_TRUE(InitFullScreen(main));
  SetRotating(true);
  EXPECT_FALSE(SetFullScreen(true));
  EXPECT_TRUE(IsWindowVisible(Shell(L"HHTaskBar")));
  SetRotating(false);
  EXPECT_TRUE(SetFullScreen(true));
}

// Only menu_worker windows owned by the main window are recorded; the one owned by another window
// is ignored. Both work areas equal the area found at initialisation.
TEST_F(FullScreenTest, InitialisationRecordsTheShellAndTheMainWindowsMenus) {
  HWND main = MainWindow();
  HWND other = MainWindow();
  HWND menu = CreateWindowExW(0, L"menu_worker", L"", WS_VISIBLE | WS_POPUP, 0, 294, 240, 26, main, nullptr,
                              nullptr, nullptr);
  HWND foreign = CreateWindowExW(0, L"menu_worker", L"", WS_VISIBLE | WS_POPUP, 0, 294, 240, 26, other, nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(menu && foreign);
  ASSERT_TRUE(InitFullScreen(main));
  const FullScreenState& state = GetFullScreenState();
  ASSERT_EQ(state.menuWindows.size(), 1u);
  EXPECT_EQ(state.menuWindows[0].handle, menu);
  EXPECT_TRUE(IsRect(state.inputPanel.rect, 0, 240, 240, 320));
  EXPECT_TRUE(IsRect(state.startWorkArea, 0, 26, 240, 320));
  EXPECT_TRUE(IsRect(state.normalWorkArea, 0, 26, 240, 320));

  // Formats a handle the way the log lines print it.
  auto hex = [](HWND h) { return Util::StringUtil::format("0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(h))); };
  const std::string expected[] = {
      "+++ Input panel: " + hex(Shell(L"SipWndClass")) + " 0,240 - 240,320",
      "+++ Sip button: " + hex(Shell(L"MS_SIPBUTTON")) + " 96,294 - 144,320",
      "+++ Task bar: " + hex(Shell(L"HHTaskBar")) + " 0,0 - 240,26",
      "+++ Sip: " + hex(menu) + " 0,294 - 240,320",
  };
  for (const std::string& line : expected) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Count(line), 1u);
  }
  // The foreign menu window must never appear in the log.
  EXPECT_EQ(Count("Sip: " + hex(foreign)), 0u);
}

TEST_F(FullScreenTest, OnAndOff) {
  HWND main = MainWindow();
  HWND menu = CreateWindowExW(0, L"menu_worker", L"", WS_VISIBLE | WS_POPUP, 0, 294, 240, 26, main, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(InitFullScreen(main));
  HWND taskBar = Shell(L"HHTaskBar"), button = Shell(L"MS_SIPBUTTON"), panel = Shell(L"SipWndClass");

  // Two rounds show that on and off can be repeated from the restored state.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(SetFullScreen(true));
    EXPECT_TRUE(IsRect(WorkArea(), 0, 0, 240, 320));
    EXPECT_TRUE(IsRect(WindowRect(main), 0, 0, 240, 320));
    // Topmost, above the shell; only its own (hidden) menu window stays above it, as owned windows do.
    for (HWND shell : {taskBar, button, panel}) EXPECT_LT(ZIndex(main), ZIndex(shell));
    // The owned menu window sits directly above its owner even while hidden.
    EXPECT_EQ(GetWindow(main, GW_HWNDPREV), menu);
    EXPECT_TRUE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(taskBar));
    EXPECT_FALSE(IsWindowVisible(button));
    EXPECT_FALSE(IsWindowVisible(menu));
    EXPECT_FALSE(IsWindowVisible(panel));

    ASSERT_TRUE(SetFullScreen(false));
    EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 240, 320));
    // Turning off parks the window off screen at -1000,-1000, keeping its 240 x 320 size (-760 -
    // -1000 = 240, -680 - -1000 = 320), at the bottom of the z-order.
    EXPECT_TRUE(IsRect(WindowRect(main), -1000, -1000, -760, -680));
    EXPECT_EQ(GetWindow(main, GW_HWNDLAST), main);
    EXPECT_FALSE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongW(menu, GWL_EXSTYLE) & WS_EX_TOPMOST) << "left the topmost band with its owner";
    EXPECT_TRUE(IsWindowVisible(taskBar));
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(IsWindowVisible(menu));
  }
}

// With no owned menu windows recorded, the foreign one keeps its visibility through on and off.
TEST_F(FullScreenTest, WithoutMenuWindowsOnlyTheTaskBarAndButtonChange) {
  HWND main = MainWindow();
  HWND other = MainWindow();
  HWND foreign = CreateWindowExW(0, L"menu_worker", L"", WS_VISIBLE | WS_POPUP, 0, 294, 240, 26, other, nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(InitFullScreen(main));
  EXPECT_TRUE(GetFullScreenState().menuWindows.empty());
  ASSERT_TRUE(SetFullScreen(true));
  EXPECT_FALSE(IsWindowVisible(Shell(L"HHTaskBar")));
  EXPECT_TRUE(IsWindowVisible(foreign));
  ASSERT_TRUE(SetFullScreen(false));
  EXPECT_TRUE(IsWindowVisible(Shell(L"HHTaskBar")));
  EXPECT_TRUE(IsWindowVisible(foreign));
}

TEST_F(FullScreenTest, ShowSipMovesTheMainWindowClearOfThePanel) {
  HWND main = MainWindow();
  ASSERT_TRUE(InitFullScreen(main));
  ASSERT_TRUE(SetFullScreen(true));
  HWND panel = Shell(L"SipWndClass");
  struct Case {
    const char* name;
    bool show;
    int gap;
    LONG mainTop;
    bool panelVisible;
  };
  // The gap is the distance to the edited field. Gap 10 gives a top of 10 - 240 + 62 = -168 and
  // gap 80 gives -98, while gap 200 leaves the window at 0.
  const Case cases[] = {
      {"edit near the bottom: the window goes up", true, 10, 10 - 240 + 62, true},
      {"edit above the panel: the window stays", true, 200, 0, true},
      {"gap just reaching the panel top", true, 80, 80 - 240 + 62, true},
      {"hidden again", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(ShowSip(c.show, c.gap));
    EXPECT_TRUE(IsRect(WindowRect(main), 0, c.mainTop, 240, c.mainTop + 320));
    // The panel rectangle is the same in every case; only its visibility changes.
    EXPECT_TRUE(IsRect(WindowRect(panel), 0, 240, 240, 320));
    EXPECT_EQ(IsWindowVisible(panel) != FALSE, c.panelVisible);
    // The SIP button stays hidden in every case while full screen is on.
    EXPECT_FALSE(IsWindowVisible(Shell(L"MS_SIPBUTTON")));
  }
  // Full screen keeps the last request: the panel comes back with the window shifted.
  ShowSip(true, 10);
  SetFullScreen(false);
  ASSERT_TRUE(SetFullScreen(true));
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(WindowRect(main).top, -168);
}

}  // namespace
