// The video window's procedure: the window PrepareRoutines makes, the keep-awake rule, keys and
// taps of a recording and a playback, the frame message, the timers and re-layout on a size.
#include <gtest/gtest.h>

#include <ce/device.h>

#include "FullScreen.h"
#include "Navigation.h"
#include "WindowTestSupport.h"

namespace {

using window_test::FakePosition;
using window_test::SolidFrame;
using window_test::WindowTest;

class VideoWindowTest : public WindowTest {
 protected:
  void TearDown() override {
    NavigationTesting::Reset();
    WindowTest::TearDown();
  }
  static LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessage(mainWindow, message, wParam, lParam);
  }
  static void TapAt(int x, int y) { Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
};

TEST_F(VideoWindowTest, PrepareRoutinesMakesAHiddenChildAndPicksTheLayout) {
  struct Case {
    const char* label;
    int width, height;
    bool large;
  } cases[] = {
      {"smaller side exactly 480", 480, 640, true},
      {"smaller side 479", 479, 640, false},
      {"landscape, smaller side 480", 800, 480, true},
      {"landscape, smaller side 479", 800, 479, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Prepare(c.width, c.height);
    EXPECT_EQ(largeLayout, c.large);
    EXPECT_EQ(ProgressBarHeight(), c.large ? 30 : 15);
    WCHAR name[64] = {};
    GetClassNameW(mainWindow, name, 64);
    EXPECT_STREQ(name, L"GrabberRoutine");
    GetWindowTextW(mainWindow, name, 64);
    EXPECT_STREQ(name, L"Grabber Routine");
    EXPECT_EQ(GetParent(mainWindow), parent);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(mainWindow, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE), DWORD{WS_CHILD});
  }
  EXPECT_EQ(log.count("Desktop color depth: 16bpp"), 4u);
}

TEST_F(VideoWindowTest, ASecondRegistrationIsReportedAndLeavesTheWindowAlone) {
  Prepare();
  HWND first = mainWindow;
  PrepareRoutines(parent);
  EXPECT_EQ(mainWindow, first);
  EXPECT_EQ(log.count("RegisterClass(&windowClass) failed: "), 1u);
  EXPECT_EQ(log.count("Condition: RegisterClassW(&windowClass)"), 1u);
}

// Every message resets the idle timer while the backlight is locked; all but key messages also
// send the silent F24 release.
TEST_F(VideoWindowTest, KeepAwakeOnEveryMessageWhileLocked) {
  Prepare();
  struct Case {
    const char* label;
    bool locked;
    UINT message;
    WPARAM wParam;
    DWORD resets, keyEvents;
  } cases[] = {
      {"keep-alive timer", true, WM_TIMER, TIMER_KEEPALIVE, 1, 1},
      {"a message the window ignores", true, WM_NULL, 0, 1, 1},
      {"key down", true, WM_KEYDOWN, VK_LEFT, 1, 0},
      {"key up", true, WM_KEYUP, VK_LEFT, 1, 0},
      {"not locked", false, WM_TIMER, TIMER_KEEPALIVE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    backlightLocked = c.locked;
    ce::ResetPowerRecord();
    Send(c.message, c.wParam);
    const ce::PowerManagerState s = ce::GetPowerManagerState();
    EXPECT_EQ(s.idleTimerResets, c.resets);
    ASSERT_EQ(s.keyEvents.size(), c.keyEvents);
    for (const ce::KeyEventRecord& k : s.keyEvents) {
      EXPECT_EQ(k.vk, 0x87);
      EXPECT_EQ(k.scan, 0);
      EXPECT_EQ(k.flags, 6u);
    }
  }
}

// The keys follow the routine's kind: a recording without its preview bitmap (preview off, or
// before the first preview paint, or after a resize) takes them as one with it.
TEST_F(VideoWindowTest, KeysOfARecording) {
  Prepare();
  ShowVideoWindow();
  useCamera = true;
  HBITMAP preview = CreateCompatibleBitmap(GetDC(nullptr), 8, 8);
  struct Case {
    const char* label;
    bool hidden;
    UINT key;
    bool stops, hides;
  } cases[] = {
      {"Enter stops", false, VK_RETURN, true, false},
      {"F1 stops", false, VK_F1, true, false},
      {"application key 4 stops", false, VK_APP4, true, false},
      {"F2 hides", false, VK_F2, false, true},
      {"arrows do nothing", false, VK_RIGHT, false, false},
      {"hidden: Enter does nothing", true, VK_RETURN, false, true},
      {"hidden: application key 4 does nothing", true, VK_APP4, false, true},
  };
  for (const bool withPreview : {true, false})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SCOPED_TRACE(withPreview ? "with the preview bitmap" : "without a preview bitmap");
    grabbedBitmap = withPreview ? preview : nullptr;
    ShowWindow(parent, SW_SHOWNORMAL);
    routineHidden = c.hidden;
    routineStopRequested = false;
    selectionEnd = 1.0;
    Send(WM_KEYDOWN, c.key);
    EXPECT_EQ(Send(WM_KEYUP, c.key), 0);
    EXPECT_EQ(Queued(mainWindow), c.stops ? std::vector<UINT>{WM_STOPROUTINE} : std::vector<UINT>{});
    EXPECT_EQ(routineStopRequested, c.stops);
    EXPECT_EQ(selectionEnd, c.stops ? 0.0 : 1.0);
    EXPECT_EQ(routineHidden.load(), c.hides);
    // Hiding minimises the main dialog; the navigation start waits on its timer.
    EXPECT_EQ(IsIconic(parent) != FALSE, c.hides && !c.hidden);
  }
  grabbedBitmap = nullptr;
  DeleteObject(preview);
}

TEST_F(VideoWindowTest, KeysOfAPlayback) {
  Prepare();
  ShowVideoWindow();
  FakePosition* timeLine = OpenPlayback(2.0, 62500);
  SolidFrame frame(8, 8, RGB(0, 0, 0));
  struct Case {
    const char* label;
    UINT key;
    bool playingBefore, playingAfter;
    std::vector<double> puts;
    bool stops;
  } cases[] = {
      {"Enter plays a paused reader", VK_RETURN, false, true, {}, false},
      {"Enter pauses a playing reader", VK_RETURN, true, false, {}, false},
      {"right steps forward", VK_RIGHT, false, false, {1.0625}, false},
      {"left steps back", VK_LEFT, false, false, {0.9375}, false},
      {"right while playing only pauses", VK_RIGHT, true, false, {}, false},
      {"F2 stops", VK_F2, false, false, {}, true},
      {"application key 4 stops", VK_APP4, false, false, {}, true},
      {"F1 does nothing", VK_F1, true, true, {}, false},
  };
  // Before its first frame a playback takes its keys as after it.
  for (const bool frameSeen : {true, false})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SCOPED_TRACE(frameSeen ? "a frame seen" : "before the first frame");
    frameDC = frameSeen ? frame.dc : nullptr;
    frameBitmap = frameSeen ? frame.bitmap : nullptr;
    fileReader->SetPlaying(c.playingBefore);
    timeLine->position = 1.0;
    timeLine->puts.clear();
    routineStopRequested = false;
    Send(WM_KEYUP, c.key);
    EXPECT_EQ(fileReader->IsPlaying(), c.playingAfter);
    EXPECT_EQ(timeLine->puts, c.puts);
    EXPECT_EQ(routineStopRequested, c.stops);
    // A playback's stop goes through the reader: nothing is posted.
    EXPECT_TRUE(Queued(mainWindow).empty());
  }
}

// The band lies one band height above the bottom (240 x 320: rows 291 to 304 inside its bounds).
TEST_F(VideoWindowTest, TapsOfAPlaybackSeekOnTheBandAndPressButtons) {
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  FakePosition* timeLine = OpenPlayback(8.0);
  struct Case {
    const char* label;
    bool hidden;
    int x, y;
    std::vector<double> puts;
    bool stops;
  } cases[] = {
      {"one pixel inside the band's bottom bound", false, 60, 304, {2.0}, false},
      {"one pixel inside the band's top bound", false, 180, 291, {6.0}, false},
      {"on the bottom bound: no seek", false, 60, 305, {}, false},
      {"on the top bound: no seek", false, 60, 290, {}, false},
      {"the cancel button", false, 200, 10, {}, true},
      {"hidden: nothing", true, 60, 300, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    routineHidden = c.hidden;
    routineStopRequested = false;
    timeLine->puts.clear();
    TapAt(c.x, c.y);
    EXPECT_EQ(timeLine->puts, c.puts);
    EXPECT_EQ(routineStopRequested, c.stops);
  }
}

TEST_F(VideoWindowTest, TapsOfARecordingPressItsButtonsOnly) {
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  useCamera = true;
  TapAt(200, 290);  // where a playback's band would be
  EXPECT_TRUE(Queued(mainWindow).empty());
  TapAt(193 + 45, 2 + 45);  // the stop button's bottom-right corner
  EXPECT_EQ(Queued(mainWindow), std::vector<UINT>{WM_STOPROUTINE});
  EXPECT_TRUE(routineStopRequested);
}

TEST_F(VideoWindowTest, AFrameAsksForAPaintUnlessHidden) {
  Prepare();
  ShowVideoWindow();
  ValidateRect(mainWindow, nullptr);
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    routineHidden = hidden;
    EXPECT_EQ(Send(WM_VIDEOFRAME), 0);
    RECT update{};
    EXPECT_EQ(GetUpdateRect(mainWindow, &update, FALSE) != FALSE, !hidden);
    ValidateRect(mainWindow, nullptr);
    // What is left once the window is valid again is the posted paint.
    int paints = 0;
    MSG msg{};
    for (int guard = 0; guard < 10 && PeekMessageW(&msg, mainWindow, 0, 0, PM_REMOVE); ++guard) {
      paints += msg.message == WM_PAINT;
      ValidateRect(mainWindow, nullptr);
    }
    EXPECT_EQ(paints > 0, !hidden);
  }
}

TEST_F(VideoWindowTest, TimersRunTheirActions) {
  Settings(R"(<GPS><Navigation start="false"/></GPS>)");
  Prepare();
  EXPECT_EQ(Send(WM_TIMER, TIMER_MEMORY_CHECK), 0);
  EXPECT_EQ(log.count("check..."), 1u);
  EXPECT_EQ(Send(WM_TIMER, TIMER_DISPLAY_OFF), 0);
  EXPECT_FALSE(previewOn);
  EXPECT_EQ(Queued(mainWindow), std::vector<UINT>{WM_VIDEOFRAME});
  // The navigation program is off: the timer's action says so and starts nothing.
  EXPECT_EQ(Send(WM_TIMER, TIMER_NAVIGATION_START), 0);
  EXPECT_EQ(log.count("Condition: IsNavigationAutostartEnabled()"), 1u);
  EXPECT_EQ(Send(WM_TIMER, TIMER_KEEPALIVE), 0);
  EXPECT_TRUE(Queued(mainWindow).empty());
}

// A size follows the parent and lays both maps out on the window's new client rectangle.
TEST_F(VideoWindowTest, ASizeRelaysTheButtonsOnTheNewRectangle) {
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  SetWindowPos(parent, HWND_TOP, 0, 0, 200, 300, SWP_NOZORDER);
  Send(WM_SIZE);
  RECT client{};
  GetClientRect(mainWindow, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 300);
  for (BtnMap* map : {&recordingMap, &playbackMap}) {
    EXPECT_EQ(map->rect.right, 200);
    EXPECT_EQ(map->rect.bottom, 300);
    EXPECT_EQ(map->entries.front().button->_x, 200 - 2 - 45);
  }
  // Hidden, the window keeps its place; the maps still follow it.
  routineHidden = true;
  SetWindowPos(parent, HWND_TOP, 0, 0, 240, 320, SWP_NOZORDER);
  Send(WM_SIZE);
  GetClientRect(mainWindow, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(playbackMap.rect.right, 200);
}

TEST_F(VideoWindowTest, HideAndShowAreEachDoneOnce) {
  Settings(R"(<GPS><Navigation start="false"/></GPS><Application><Auto turnOffDisplay="10"/></Application>)");
  Prepare();
  ShowWindow(parent, SW_SHOWNORMAL);
  displayOffTimer = SetTimer(mainWindow, TIMER_DISPLAY_OFF, 10000, nullptr);
  HideRoutineWindow();
  EXPECT_TRUE(routineHidden);
  EXPECT_EQ(displayOffTimer, 0u);
  EXPECT_TRUE(IsIconic(parent));
  ShowWindow(parent, SW_SHOWNORMAL);
  HideRoutineWindow();  // already hidden: nothing
  EXPECT_FALSE(IsIconic(parent));

  previewOn = false;
  ShowRoutineWindow();
  EXPECT_FALSE(routineHidden);
  EXPECT_TRUE(previewOn);
  EXPECT_EQ(displayOffTimer, TIMER_DISPLAY_OFF);
  ShowWindow(parent, SW_MINIMIZE);
  ShowRoutineWindow();  // already shown: nothing
  EXPECT_TRUE(IsIconic(parent));
}

}  // namespace
