// Whole routines through RunRoutines on the headless desktop: a playback of a capture file driven
// by taps and keys, recordings on the test camera stopped by a key, hidden on capture, or ended by
// a quit, with the keep-awake state held for the routine only. The test acts whenever the routine
// loop runs out of messages (the thread's idle hook), so nothing waits on time.
#include <gtest/gtest.h>

#include <ce/desktop.h>
#include <ce/dialog.h>
#include <ce/device.h>
#include <ce/dshow_filters.h>

#include <functional>

#include "BitmapSink.h"
#include "FullScreen.h"
#include "IdleScript.h"
#include "Navigation.h"
#include "WindowTestSupport.h"

namespace {

using window_test::WindowTest;

// The bitmap sink's pacing: each frame waits for the routine loop to have gone idle once since
// the previous one (signalled by IdleScript), or for the sink's own wake-up (a stop or a flush).
HANDLE g_frameGate = nullptr;

void FramePerIdleTurn(HANDLE wake, DWORD) {
  const HANDLE handles[] = {wake, g_frameGate};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

// The routine loop's idle-turn script: each idle turn also lets the playback's next frame
// through.
class IdleScript : public ::IdleScript {
 public:
  explicit IdleScript(std::vector<Step> steps) : ::IdleScript(std::move(steps), FramePerTurn()) {}

 private:
  static Options FramePerTurn() {
    Options options;
    options.eachTurn = [] { SetEvent(g_frameGate); };
    options.wait = INFINITE;
    return options;
  }
};

class RoutineLoopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ce::SetTestCameraCount(1);
    ce::SetTestCameraPacing(false);
    g_frameGate = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetBitmapSinkPacingWait(&FramePerIdleTurn);
  }
  void TearDown() override {
    NavigationTesting::Reset();
    SetBitmapSinkPacingWait(nullptr);
    CloseHandle(g_frameGate);
    g_frameGate = nullptr;
    ce::SetTestCameraPacing(true);
    ce::SetTestCameraCount(-1);
    WindowTest::TearDown();
  }
  // The navigation program is not started unless the test gives its own Navigation attributes.
  void Use(const std::string& application, const std::string& navigation = R"(start="false")") {
    Settings("<Application><Output location=\"" + Util::ApiStringToUtf8(ce::ToCePath(folder.path().string())) +
             "\" maxFileSize=\"0\" maxTotalSize=\"0\"/>" + application + "</Application>" +
             "<GPS><Navigation " + navigation + "/></GPS>");
  }
  static std::vector<std::wstring> Requirements() {
    std::vector<std::wstring> held;
    for (const ce::PowerRequirementRecord& r : ce::GetPowerManagerState().requirements) held.push_back(r.device);
    return held;
  }
  static void Centre(const CBtn& button) { ce::desktop::Tap(button._x + button._width / 2, button._y + button._height / 2); }
  static const CBtn& Button(const BtnMap& map, int bitmapId) {
    for (const BtnMap::Entry& e : map.entries)
      if (e.button->bitmapId == bitmapId) return *e.button;
    ADD_FAILURE() << "no button " << bitmapId;
    return *map.entries.front().button;
  }
};

// Taps seek on the band, set the end mark and accept; a stop left over from the previous routine
// does not end this one.
TEST_F(RoutineLoopTest, APlaybackReturnsTheAcceptedSelection) {
  Use("");
  Prepare();
  const std::string clip = Util::ApiStringToUtf8(ce::ToCePath(Util::ApiStringToUtf8(CaptureFile("p.cpt", 40))));
  PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
  double markedEnd = -1, duration = -1;
  IdleScript script({
      [] { return frameBitmap.load() != nullptr && IsWindowVisible(mainWindow); },
      [&] {
        mediaPosition->get_Duration(&duration);
        ce::desktop::Tap(60, 320 - 20);  // a quarter along the band
        return true;
      },
      [&] {
        Centre(Button(playbackMap, IDB_MARK_END));
        return true;
      },
      [&] {
        markedEnd = markEnd;
        Centre(Button(playbackMap, IDB_ACCEPT));
        return true;
      },
  });
  double start = -5, end = -5;
  EXPECT_EQ(RunRoutines(clip, start, end), S_OK);
  ASSERT_EQ(script.done(), 4u) << "the routine ended before the taps";
  EXPECT_GT(duration, 1.0);
  EXPECT_NEAR(markedEnd, duration / 4, 0.1);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, markedEnd);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  EXPECT_EQ(fileReader, nullptr) << "the routine was closed";
}

// A quit (the program ends from outside) is no acceptance: a playback gives back no selection, so
// the dialog starts no export on its way out.
TEST_F(RoutineLoopTest, AQuitDuringAPlaybackAcceptsNothing) {
  Use("");
  Prepare();
  const std::string clip = Util::ApiStringToUtf8(ce::ToCePath(Util::ApiStringToUtf8(CaptureFile("q.cpt", 40))));
  IdleScript script({
      [] { return frameBitmap.load() != nullptr && IsWindowVisible(mainWindow); },
      [] {
        PostQuitMessage(0);
        return true;
      },
  });
  double start = -5, end = -5;
  EXPECT_EQ(RunRoutines(clip, start, end), S_OK);
  ASSERT_EQ(script.done(), 2u);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 0.0);
  EXPECT_EQ(fileReader, nullptr) << "the routine was closed";
  MSG quit{};
  EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit goes on outwards";
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST_F(RoutineLoopTest, RecordingsEndByKeyByStopOrByQuit) {
  struct Case {
    const char* label;
    const char* application;
    std::function<void()> stop;
    bool hidden;           // during the routine
    bool displayOffTimer;  // during the routine
    double selection;      // both ends afterwards
    bool quitAfter;        // a quit waits for the loops outside the routine
  } cases[] = {
      {"Enter stops a shown recording", R"(<Auto turnOffDisplay="10"/>)",
       [] { ce::desktop::KeyPress(VK_RETURN); }, false, true, 0.0, false},
      {"hidden on capture: no display-off timer", R"(<Auto hideOnCapture="true" turnOffDisplay="10"/>)",
       [] { StopRoutine(); }, true, false, 0.0, false},
      {"a quit ends the routine without touching the selection, then the program", "",
       [] { PostQuitMessage(3); }, false, false, 7.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(std::string(R"(<Backlight lock="true" devices="BKL1, CAM1;;"/>)") + c.application);
    Prepare();
    ce::ResetPowerRecord();
    bool hidden = false, timer = false;
    std::vector<std::wstring> held;
    IdleScript script({
        // Shown, the first preview frame has been painted; hidden, nothing is painted.
        [&] { return c.hidden ? mediaControl != nullptr : grabbedBitmap.load() != nullptr; },
        [&] {
          hidden = routineHidden;
          timer = displayOffTimer != 0;
          held = Requirements();
          c.stop();
          return true;
        },
    });
    selectionStart = selectionEnd = 7.0;
    RecordVideo();
    EXPECT_EQ(script.done(), 2u);
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_FALSE(IsIconic(parent)) << "a recording that ended hidden shows the program again";
    EXPECT_FALSE(routineHidden);
    EXPECT_EQ(timer, c.displayOffTimer);
    EXPECT_EQ(displayOffTimer, 0u);
    EXPECT_EQ(held, (std::vector<std::wstring>{L"BKL1:", L"CAM1:"}));
    EXPECT_TRUE(Requirements().empty()) << "the keep-awake state ends with the routine";
    EXPECT_GT(ce::GetPowerManagerState().keyEvents.size(), 0u);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(useCamera, false) << "the routine was closed";
    EXPECT_EQ(selectionStart, c.selection);
    EXPECT_EQ(selectionEnd, c.selection);
    MSG quit{};
    EXPECT_EQ(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quitAfter);
    if (c.quitAfter) {
      EXPECT_EQ(quit.wParam, 3u) << "the quit keeps its exit code";
    }
    ResetRoutineState();
  }
  EXPECT_EQ(log.count("Running message loop"), 3u);
  EXPECT_EQ(log.count("Profiler stats:"), 3u);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A recording whose graph cannot be built (no camera) ends at once where the driver sees it: not
// hidden, and no navigation program started over it.
TEST_F(RoutineLoopTest, AFailedStartStaysVisible) {
  Use(R"(<Auto hideOnCapture="true" turnOffDisplay="10"/>)", R"(start="true" delay="0" path="\\nav.exe")");
  Prepare();
  ce::SetTestCameraCount(0);
  int boxes = 0;
  ce::SetMessageBoxHook([&](const ce::MessageBoxCall&) { return ++boxes, IDOK; });
  const HRESULT ended = RecordVideo();
  ce::SetMessageBoxHook(nullptr);
  EXPECT_TRUE(FAILED(ended)) << "the caller tells the driver why it did not start";
  EXPECT_FALSE(routineHidden);
  EXPECT_FALSE(IsIconic(parent));
  EXPECT_EQ(log.count("Starting navigation"), 0u);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(log.count("Running message loop"), 1u);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A hidden recording that ends while its navigation start waits cancels it: nothing comes up over
// what the driver is shown next (the box that tells why the recording ended).
TEST_F(RoutineLoopTest, AnEndedRecordingCancelsTheNavigationStart) {
  struct Case {
    const char* label;
    std::function<void()> end;
  } cases[] = {
      {"the driver's stop key once shown",
       [] {
         ShowRoutineWindow();
         ce::desktop::KeyPress(VK_F1);
       }},
      {"the graph's abort (the storage folder gone)",
       [] {
         IMediaEventSink* sink = nullptr;
         ASSERT_EQ(graphBuilder->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
         sink->Notify(EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 0);
         sink->Release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(R"(<Auto hideOnCapture="true"/>)", R"(start="true" delay="4" path="\\nav.exe")");
    Prepare();
    NavigationTesting::Reset();
    int boxes = 0;
    ce::SetMessageBoxHook([&](const ce::MessageBoxCall&) { return ++boxes, IDOK; });
    bool pending = false;
    IdleScript script({[] { return mediaControl != nullptr; },
                       [&] {
                         pending = routineHidden && navigationTimer != 0;
                         c.end();
                         return true;
                       }});
    RecordVideo();
    EXPECT_EQ(script.done(), 2u);
    EXPECT_EQ(useCamera, false) << "the routine was closed";
    Advance(4000);
    Pump();
    ce::SetMessageBoxHook(nullptr);
    EXPECT_TRUE(pending);
    EXPECT_EQ(navigationTimer, 0u);
    EXPECT_EQ(log.count("Starting navigation"), 0u);
    EXPECT_EQ(boxes, 0);
    ResetRoutineState();
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A WM_STOPROUTINE that a nested modal loop dispatches still ends the routine: here the box
// telling that the navigation program did not start, shown while a hidden recording starts, takes
// the stop from the queue.
TEST_F(RoutineLoopTest, AStopDispatchedByANestedLoopEndsTheRoutine) {
  Use(R"(<Auto hideOnCapture="true"/>)", R"(start="true" delay="0" path="\\nav.exe")");
  Prepare();
  bool boxShown = false;
  // 0: no answer, the real box runs its modal loop.
  ce::SetMessageBoxHook([&](const ce::MessageBoxCall&) { return boxShown = true, 0; });
  IdleScript script({[&] {
                       if (!boxShown) return false;
                       PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
                       return true;
                     },
                     [] {
                       ce::desktop::KeyPress(VK_RETURN);  // closes the box
                       return true;
                     },
                     // The routine loop waiting for a message means the stop was lost.
                     [] {
                       ADD_FAILURE() << "the routine outlived its stop";
                       PostQuitMessage(0);
                       return true;
                     }});
  RecordVideo();
  ce::SetMessageBoxHook(nullptr);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(script.done(), 2u);
  EXPECT_EQ(useCamera, false) << "the routine was closed";
  Pump();
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// The next routine shows the program first when it is still hidden.
TEST_F(RoutineLoopTest, TheNextRoutineBringsAHiddenProgramBack) {
  Use("");
  Prepare();
  HideRoutineWindow();
  ASSERT_TRUE(routineHidden);
  const std::string clip = Util::ApiStringToUtf8(ce::ToCePath(Util::ApiStringToUtf8(CaptureFile("p.cpt", 10))));
  bool shown = false;
  IdleScript script({[] { return frameBitmap.load() != nullptr; }, [&] {
                       shown = !routineHidden && !IsIconic(parent);
                       ce::desktop::KeyPress(VK_F2);  // stops a playback
                       return true;
                     }});
  double start = -1, end = -1;
  EXPECT_EQ(RunRoutines(clip, start, end), S_OK);
  EXPECT_TRUE(shown);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(end, 0.0);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
