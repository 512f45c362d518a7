// The hand-off of an accepted row to the video routine itself: RunRoutines plays the record's
// capture files (one tab-separated list) in the video window of the dialog, and what the user does
// there decides where the dialog goes next. The test acts when the routine loop goes idle.
#include <ce/com.h>
#include <ce/desktop.h>

#include <gtest/gtest.h>

#include <functional>

#include "AviTestSupport.h"
#include "BitmapSink.h"
#include "IdleScript.h"
#include "RecordsTestSupport.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace {

using namespace records_test;

// Each frame of the bitmap sink waits for one idle turn of the routine loop (or for the sink's
// own wake-up at a stop), so the playback never runs ahead of the test.
HANDLE g_frameGate = nullptr;
void FramePerIdleTurn(HANDLE wake, DWORD) {
  const HANDLE handles[] = {wake, g_frameGate};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

// Once the first frame is on the screen, the user's action runs; each idle turn lets the next
// frame through, and a routine that never gets there is ended by a quit.
IdleScript::Options FramePerTurn() {
  IdleScript::Options options;
  options.eachTurn = [] { SetEvent(g_frameGate); };
  options.wait = INFINITE;
  return options;
}

// The default host playback: the video routine.
class RoutineHost : public TestHost {
 public:
  HRESULT PlayRecord(const std::string& clip, double& start, double& end) override {
    played.push_back(clip);
    return RecordsHost::PlayRecord(clip, start, end);
  }
};

class PlaybackHandOffTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    g_frameGate = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetBitmapSinkPacingWait(&FramePerIdleTurn);
    // Two recordings of 10 frames at 25 per second, the second 1 s after the first's end.
    const uint64_t t0 = FileTimeOf(2011, 3, 14, 8, 0, 0);
    for (int i = 0; i < 2; ++i) {
      const avi_test::Recording rec = avi_test::JpegRecording(
          32, 24, 10, 40000, t0 + static_cast<uint64_t>(i) * 14 * kSecond / 10, i * 10);
      avi_test::WriteRecording(Posix("store/p" + std::to_string(i) + ".cpt").string(), rec);
    }
  }
  void TearDown() override {
    ce::desktop::SetIdleHook(nullptr, nullptr);
    FreeBitmaps();
    mainWindow = nullptr;
    frameDC = nullptr;
    frameBitmap = nullptr;
    sizedForVideo = false;
    routineStopRequested = false;
    markStart = markEnd = -1.0;
    SetBitmapSinkPacingWait(nullptr);
    CloseHandle(g_frameGate);
    g_frameGate = nullptr;
    RecordsTest::TearDown();
    CoUninitialize();
  }
};

// The end mark set before the start mark.
void AcceptReversedMarks() {
  markStart = 1.2;
  markEnd = 0.4;
  AcceptSelection();
}

TEST_F(PlaybackHandOffTest, TheRecordPlaysAndTheUsersChoiceLeadsOn) {
  struct Case {
    const char* label;
    void (*action)();
    int purpose;
    unsigned mode;
    double start, end;  // the export's part; end < 0: the whole time line
  } cases[] = {
      {"stopped", &StopRoutine, SP_Playback, IM_RecordList, 0, 0},
      {"accepted", &AcceptSelection, SP_Export, IM_FolderSelect, 0.0, -1},
      {"reversed marks export the marked part", &AcceptReversedMarks, SP_Export, IM_FolderSelect, 0.4, 1.2},
  };
  RoutineHost routineHost;
  routineHost.dialog = host.dialog;
  CurrentHost() = &routineHost;
  PrepareRoutines(routineHost.dialog);
  ASSERT_NE(mainWindow, nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    routineHost.purpose = SP_Playback;
    ASSERT_TRUE(RecordsList(routineHost).FillRecordsList("*.cpt"));
    ASSERT_EQ(routineHost.records.size(), 1u);
    {
      IdleScript idle({[&] {
                         if (!frameBitmap.load() || !IsWindowVisible(mainWindow)) return false;
                         c.action();
                         return true;
                       }},
                      FramePerTurn());
      RecordsList(routineHost).FinishRecordSelection(true);
      EXPECT_EQ(idle.done(), 1u) << "the playback ended before its first frame";
    }
    ASSERT_EQ(routineHost.played.size(), 1u);
    EXPECT_EQ(routineHost.played[0], StorePath("p0.cpt") + "\t" + StorePath("p1.cpt"));
    routineHost.played.clear();
    EXPECT_EQ(fileReader, nullptr) << "the routine was closed";
    EXPECT_FALSE(IsWindowVisible(mainWindow));
    EXPECT_EQ(routineHost.purpose, c.purpose);
    EXPECT_EQ(routineHost.currMode, c.mode);
    if (c.mode == IM_FolderSelect) {
      EXPECT_EQ(routineHost.markStart, c.start);
      if (c.end < 0) {
        // The whole time line: longer than the first file's 0.4 s alone.
        EXPECT_GT(routineHost.markEnd, 0.5);
      } else {
        EXPECT_EQ(routineHost.markEnd, c.end);
      }
    } else {
      EXPECT_EQ(routineHost.markStart, routineHost.markEnd);
      EXPECT_EQ(ListSelection(), 0);
    }
    routineHost.currMode = IM_MainMenu;
  }
  CurrentHost() = &host;
}

// A record whose files went (a card pulled out) after an accepted playback: OK on its row does not
// go on to an export with the previous playback's marks; the driver is told why it cannot be
// played, and the list stays.
TEST_F(PlaybackHandOffTest, ARecordThatCannotBePlayedIsToldAndTheListStays) {
  RoutineHost routineHost;
  routineHost.dialog = host.dialog;
  CurrentHost() = &routineHost;
  PrepareRoutines(routineHost.dialog);
  ASSERT_NE(mainWindow, nullptr);
  routineHost.purpose = SP_Playback;
  ASSERT_TRUE(RecordsList(routineHost).FillRecordsList("*.cpt"));
  {
    IdleScript idle({[&] {
                       if (!frameBitmap.load() || !IsWindowVisible(mainWindow)) return false;
                       AcceptSelection();
                       return true;
                     }},
                    FramePerTurn());
    RecordsList(routineHost).FinishRecordSelection(true);
    ASSERT_EQ(idle.done(), 1u);
  }
  ASSERT_EQ(routineHost.currMode, IM_FolderSelect);
  RecordsList(routineHost).FinishExport(false);  // Cancel in the folder tree
  ASSERT_EQ(routineHost.currMode, IM_RecordList);
  fs::remove(Posix("store/p0.cpt"));
  fs::remove(Posix("store/p1.cpt"));
  boxes.clear();
  routineHost.switches.clear();

  RecordsList(routineHost).FinishRecordSelection(true);
  EXPECT_EQ(routineHost.played.size(), 2u);
  EXPECT_EQ(routineHost.currMode, IM_RecordList);
  EXPECT_EQ(routineHost.purpose, SP_Playback);
  EXPECT_EQ(routineHost.switches, (std::vector<unsigned>{IM_Capture, IM_RecordList})) << "no export started";
  EXPECT_EQ(routineHost.markStart, 0.0);
  EXPECT_EQ(routineHost.markEnd, 0.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find(L"The record cannot be played ("), 0u) << Util::ApiStringToUtf8(boxes[0].text);
  EXPECT_EQ(boxes[0].caption, L"Error");
  EXPECT_EQ(boxes[0].owner, routineHost.dialog);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(ListSelection(), 0);
  EXPECT_EQ(fileReader, nullptr) << "the routine was closed";
  CurrentHost() = &host;
}

}  // namespace
