// Recording and playback routines end to end: OpenClip builds and runs the graph, frames reach the
// window, CloseClip stops it, clears the routine state and leaves a capture file that plays back.
#include "CFileReader.h"
#include "RoutineTestSupport.h"

namespace routine_test {
namespace {

class ClipRoutineTest : public RoutineTest {
 protected:
  // Records a few frames into the storage folder.
  void Record(int count) {
    WatchFrames();
    ASSERT_EQ(S_OK, OpenClip("CAM"));
    ASSERT_TRUE(graphBuilder);
    PumpUntil([&] { return frames >= count; });
  }
};

TEST_F(ClipRoutineTest, RecordingWritesCaptureFileAndShowsThePreview) {
  Record(3);
  EXPECT_TRUE(useCamera);
  EXPECT_FALSE(ownFile);
  // A recording gets graph events too: a lost camera or a failing writer ends it.
  EXPECT_TRUE(capture && sampleGrabber && mediaControl && basicVideo && mediaEvent);
  EXPECT_FALSE(mediaPosition || fileReader);
  EXPECT_TRUE(IsWindowVisible(mainWindow));
  EXPECT_EQ(0, TakeStops()) << "no stop while the routine runs";

  // The camera's colour bars arrive in the preview: white and pure red are both in it, whichever
  // way the picture is turned.
  ASSERT_GT(videoWidth, 0);
  {
    PreviewLockHold hold;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, grabbedBitmap);
    bool white = false, red = false;
    for (int y = 0; y < videoHeight; y += 2)
      for (int x = 0; x < videoWidth; x += 2) {
        const COLORREF c = GetPixel(dc, x, y);
        white |= c == RGB(255, 255, 255);
        red |= GetRValue(c) > 240 && GetGValue(c) < 16 && GetBValue(c) < 16;
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(white);
    EXPECT_TRUE(red);
  }

  CloseClip();
  EXPECT_FALSE(graphBuilder || capture || sampleGrabber || mediaControl || basicVideo);
  EXPECT_FALSE(useCamera);
  EXPECT_EQ(0, videoWidth);
  EXPECT_EQ(nullptr, grabbedBitmap.load()) << "the window's bitmaps are freed";
  EXPECT_EQ(1, TakeStops());

  const auto files = CaptureFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_GE(files[0].second, 1u) << files[0].first;
  EXPECT_EQ(0u, LogCount("Condition: SUCCEEDED")) << "no graph call failed";
}

// The storage folder is a name, not a format: a '%' in it is a plain character of the files' path.
TEST_F(ClipRoutineTest, AStorageFolderWithPercentSignsRecords) {
  for (const char* folder : {"p%s", "p%d", "100%", "a%%b%n"}) {
    SCOPED_TRACE(folder);
    Options options;
    options.folder = folder;
    Mount(options);
    ASSERT_TRUE(fs::create_directory(fs::path(storage.posix()) / folder));
    frames = 0;
    Record(3);
    CloseClip();
    Pump();
    const auto files = CaptureFiles(folder);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(folder, files[0].first.parent_path().filename().string());
    EXPECT_EQ(0u, files[0].first.filename().string().rfind("capture ", 0)) << files[0].first;
    EXPECT_GE(files[0].second, 1u);
  }
  EXPECT_EQ(0u, LogCount("Condition: SUCCEEDED")) << "no graph call failed";
}

// Recordings in a folder whose name holds ".avi" are capture files like any other: they play.
TEST_F(ClipRoutineTest, APlaybackFromAFolderNamedAviPlays) {
  Options options;
  options.folder = "trip.avi";
  Mount(options);
  ASSERT_TRUE(fs::create_directory(fs::path(storage.posix()) / options.folder));
  Record(3);
  CloseClip();
  Pump();
  const auto files = CaptureFiles(options.folder);
  ASSERT_EQ(1u, files.size());

  frames = 0;
  ASSERT_EQ(S_OK, OpenClip(Util::ApiStringToUtf8(ce::ToCePath(files[0].first.string()))));
  EXPECT_TRUE(ownFile && fileReader && mediaPosition);
  PumpUntil([&] { return frames >= 1; });
  EXPECT_NE(nullptr, frameBitmap.load());
  EXPECT_GT(videoWidth, 0);
}

// The camera keeps its own format (the first, 640 x 480) unless the setting names a capability.
TEST_F(ClipRoutineTest, CameraFormatSetting) {
  struct Row {
    const char* label;
    std::string format;
    int32_t pixels;
  };
  const Row rows[] = {
      {"camera's own format", "", 640 * 480},
      {"the named capability", "320 x 240 @ 15", 320 * 240},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Options options;
    options.cameraFormat = row.format;
    Mount(options);
    frames = 0;
    Record(1);
    EXPECT_EQ(row.pixels, videoWidth * videoHeight);
    CloseClip();
    Pump();
  }
}

TEST_F(ClipRoutineTest, PlaybackOfARecordingReachesTheFrameCallbackAndEndsOnAStopRequest) {
  Record(3);
  // A recording's duration runs on the monotonic clock, which the test drives.
  Advance(500);
  CloseClip();
  Pump();  // what the recording left in the queue, as the next routine loop removes it
  const auto files = CaptureFiles();
  ASSERT_EQ(1u, files.size());

  frames = 0;
  selectionStart = selectionEnd = -5.0;
  const std::string clip = Util::ApiStringToUtf8(ce::ToCePath(files[0].first.string()));
  ASSERT_EQ(S_OK, OpenClip(clip));
  EXPECT_TRUE(ownFile);
  EXPECT_FALSE(useCamera);
  EXPECT_TRUE(fileReader && mediaEvent && mediaPosition && mediaControl);
  EXPECT_FALSE(capture || sampleGrabber);
  EXPECT_EQ(0.0, selectionStart);
  EXPECT_GT(selectionEnd, 0.0) << "the selection covers the whole recording";

  PumpUntil([&] { return frames >= 1; });
  EXPECT_NE(nullptr, frameDC.load());
  EXPECT_NE(nullptr, frameBitmap.load());
  EXPECT_GT(videoWidth, 0);

  // An aborted stream without a stop request pauses the graph on its last frame.
  ASSERT_EQ(S_OK, fileReader->RequestStop());
  PumpUntil([&] {
    OAFilterState state = State_Stopped;
    return graphNotices > 0 && SUCCEEDED(mediaControl->GetState(0, &state)) && state == State_Paused;
  });
  EXPECT_EQ(0, TakeStops()) << "the routine stays open";

  // The stop operation's way: a stop request, then the stream's end ends the routine.
  routineStopRequested = true;
  graphNotices = 0;
  ASSERT_EQ(S_OK, fileReader->RequestStop());
  PumpUntil([&] { return graphNotices > 0; });
  EXPECT_EQ(1, TakeStops());

  CloseClip();
  EXPECT_EQ(nullptr, frameDC.load());
  EXPECT_FALSE(fileReader || mediaEvent || mediaPosition);
  EXPECT_GT(selectionEnd, 0.0) << "the caller reads the selection after the close";
  EXPECT_EQ(1, TakeStops());
  HandleGraphEvent();  // a notice left in the queue after the close does nothing
  EXPECT_EQ(0, TakeStops());
}

}  // namespace
}  // namespace routine_test
