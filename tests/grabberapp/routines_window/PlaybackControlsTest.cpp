// The playback operations: stop, accept, marks, play from the end and single frame steps, on a
// reader of a small capture file (frame time 62.5 ms, play state) and a time line of 2 seconds
// that records what the operations put; the times are exact in binary.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

namespace {

using window_test::FakePosition;
using window_test::WindowTest;

constexpr double kDuration = 2.0;
constexpr double kFrame = 0.0625;

class PlaybackControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Prepare();
    // The 62500 passed here must read back as a frame time of exactly 0.0625 s, as the next lines
    // assert; every step and end-of-playback case below is worked out from that value.
    timeLine = OpenPlayback(kDuration, 62500);
    ASSERT_NE(timeLine, nullptr);
    double frameTime = 0;
    ASSERT_EQ(fileReader->GetFrameTime(&frameTime), S_OK);
    ASSERT_DOUBLE_EQ(frameTime, kFrame);
  }
  // Where the time line stands, with nothing put yet.
  void StandAt(double seconds) {
    // Clearing the recorded puts makes each case see only what its own operation put, not seeks
    // from earlier cases or from opening.
    timeLine->position = seconds;
    timeLine->puts.clear();
  }

  FakePosition* timeLine = nullptr;
};

TEST_F(PlaybackControlsTest, AcceptReturnsTheMarksWithDefaultsForUnsetOnes) {
  struct Case {
    const char* label;
    double start, end;                  // marks before accepting
    double expectedStart, expectedEnd;
  } cases[] = {
      {"no marks: the whole recording", -1.0, -1.0, 0.0, kDuration},
      {"only an end mark", -1.0, 1.2, 0.0, 1.2},
      {"only a start mark", 0.4, -1.0, 0.4, kDuration},
      {"a start mark at 0.0 is a mark", 0.0, 0.8, 0.0, 0.8},
      {"start after end: handed on in order", 1.5, 0.5, 0.5, 1.5},
      {"a start mark after the default end", 1.5, -1.0, 1.5, kDuration},
  };
  // A mark of -1.0 counts as unset, so AcceptSelection fills it in: 0.0 for the start and
  // kDuration for the end. A start of 0.0 stays a real mark.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // AcceptSelection sets this flag, so it is cleared for each case; otherwise the check below
    // would pass on what the previous case left.
    routineStopRequested = false;
    markStart = c.start;
    markEnd = c.end;
    AcceptSelection();
    EXPECT_TRUE(routineStopRequested);
    EXPECT_DOUBLE_EQ(selectionStart, c.expectedStart);
    EXPECT_DOUBLE_EQ(selectionEnd, c.expectedEnd);
  }
  // A playback ends through the reader's stream, never by a posted stop.
  EXPECT_TRUE(Queued(mainWindow).empty());
}

TEST_F(PlaybackControlsTest, MarksTakeThePosition) {
  StandAt(0.8);
  SetMarkStart();
  StandAt(1.6);
  SetMarkEnd();
  EXPECT_DOUBLE_EQ(markStart, 0.8);
  EXPECT_DOUBLE_EQ(markEnd, 1.6);
}

TEST_F(PlaybackControlsTest, StopClearsTheSelectionAndPostsOnlyForARecording) {
  selectionStart = 0.5;
  selectionEnd = 1.5;
  StopRoutine();
  EXPECT_TRUE(routineStopRequested);
  EXPECT_EQ(selectionStart, 0.0);
  EXPECT_EQ(selectionEnd, 0.0);
  EXPECT_TRUE(Queued(mainWindow).empty());

  ReleaseRoutine();  // a recording has no reader
  routineStopRequested = false;
  selectionEnd = 1.5;
  StopRoutine();
  EXPECT_TRUE(routineStopRequested);
  EXPECT_EQ(selectionEnd, 0.0);
  // Without a reader, the stop reaches the main window as exactly one posted WM_STOPROUTINE.
  EXPECT_EQ(Queued(mainWindow), std::vector<UINT>{WM_STOPROUTINE});
}

TEST_F(PlaybackControlsTest, StepsPutOneFrameOnOrBackWithinTheTimeLine) {
  struct Case {
    const char* label;
    bool forward;
    double from;
    std::vector<double> puts;
    bool skipsPaint;
  } cases[] = {
      {"forward from the start", true, 0.0, {kFrame}, false},
      {"forward onto exactly the end", true, kDuration - kFrame, {kDuration}, false},
      {"forward past the end does nothing", true, kDuration - 0.03125, {}, false},
      {"back by one frame", false, 1.0, {1.0 - kFrame}, true},
      {"back from exactly one frame", false, kFrame, {0.0}, true},
      {"back from less than one frame does nothing", false, 0.03125, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only back steps that put a position set skipNextPaint, so the flag is cleared before each
    // case.
    skipNextPaint = false;
    StandAt(c.from);
    StepPlayback(c.forward);
    // The sizes are asserted before the loop so that a missing put ends the case instead of
    // indexing past the recorded vector.
    ASSERT_EQ(timeLine->puts.size(), c.puts.size());
    for (size_t i = 0; i < c.puts.size(); ++i) EXPECT_DOUBLE_EQ(timeLine->puts[i], c.puts[i]);
    EXPECT_EQ(skipNextPaint, c.skipsPaint);
  }
}

// Key presses only pause a playing reader; the step buttons pause first, so each tap steps.
TEST_F(PlaybackControlsTest, StepWhilePlayingOnlyPausesButStepButtonsStep) {
  // The button maps must be built first, or playbackMap has no entries and the search below finds
  // no step button.
  InitButtonMaps();
  StandAt(1.0);
  fileReader->SetPlaying(true);
  // While the reader plays, a step only pauses it: the time line gets no put.
  StepPlayback(true);
  EXPECT_FALSE(fileReader->IsPlaying());
  EXPECT_TRUE(timeLine->puts.empty());

  fileReader->SetPlaying(true);
  CBtn* stepForward = nullptr;
  for (const BtnMap::Entry& e : playbackMap.entries)
    if (e.button->bitmapId == IDB_STEP_FORWARD) stepForward = e.button;
  ASSERT_NE(stepForward, nullptr);
  // A hit on the step button's top-left corner both pauses the reader and steps, so the time line
  // goes from 1.0 to 1.0625.
  EXPECT_TRUE(playbackMap.HitTest(stepForward->_x, stepForward->_y));
  EXPECT_FALSE(fileReader->IsPlaying());
  EXPECT_EQ(timeLine->puts, std::vector<double>{1.0 + kFrame});
}

TEST_F(PlaybackControlsTest, PlayNearTheEndStartsAgain) {
  struct Case {
    const char* label;
    double from;
    std::vector<double> puts;
  } cases[] = {
      {"exactly two frame times before the end", kDuration - 2 * kFrame, {0.0}},
      {"at the end", kDuration, {0.0}},
      {"three frame times before the end", kDuration - 3 * kFrame, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts paused. Within two frame times of the end, 2.0 - 0.125 = 1.875 or later,
    // StartPlayback seeks back to 0.0; at 1.8125 it just plays.
    fileReader->SetPlaying(false);
    StandAt(c.from);
    StartPlayback();
    EXPECT_TRUE(fileReader->IsPlaying());
    EXPECT_EQ(timeLine->puts, c.puts);
    // Pausing here also checks that PausePlayback stops a reader that StartPlayback set playing.
    PausePlayback();
    EXPECT_FALSE(fileReader->IsPlaying());
  }
}

}  // namespace
