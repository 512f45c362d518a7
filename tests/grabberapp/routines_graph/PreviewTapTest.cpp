// The preview tap behind a sample grabber in the filter harness (which frames are shown, the
// conversion into the preview bitmap, the published size, a bitmap not ready yet), and the
// preview's switching off by the display-off timer and the preview buttons.
#include <thread>

#include "FilterHarness.h"
#include "GpsPanel.h"
#include "RoutineTestSupport.h"
#include "SampleGrabber.h"

namespace routine_test {
namespace {

constexpr LONG kW = 32;
constexpr LONG kH = 16;

// Row y of the picture is RGB565 word 0x0800 * (y % 32) (shades of red), column 0 white.
std::vector<BYTE> Frame() {
  std::vector<BYTE> frame(size_t(kW) * kH * 2);
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW; ++x) {
      const WORD word = x == 0 ? 0xFFFF : WORD(0x0800 * (y % 32));
      frame[size_t(y * kW + x) * 2] = BYTE(word);
      frame[size_t(y * kW + x) * 2 + 1] = BYTE(word >> 8);
    }
  return frame;
}

class PreviewTapTest : public RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    previewOn = true;
    routineHidden = false;
    ResetPreviewTapForTests();
    ResetEvent(previewWaitStop);  // as OpenClip leaves it
  }
  void TearDown() override {
    harness.reset();
    ReleaseGrabber();
    {
      PreviewLockHold hold;
      if (grabbedBitmap) DeleteObject(grabbedBitmap);
      grabbedBitmap = nullptr;
    }
    routineHidden = false;
    previewOn = true;
    KillDisplayOffTimer();
    RoutineTest::TearDown();
  }
  void ReleaseGrabber() {
    if (sampleGrabber) sampleGrabber->Release();
    sampleGrabber = nullptr;
  }

  // Settings with the period and the video angle, then a grabber set up as a recording's: it
  // accepts the connected RGB565 type, then names the preview type.
  void Connect(unsigned period, int videoAngle) {
    settings.reset();
    settings = std::make_unique<Config>("", "USR");
    ASSERT_TRUE(settings->MountXml(
        "USR", "<root><Application><Preview period=\"" + std::to_string(period) + "\"/><Rotation videoAngle=\"" +
                   std::to_string(videoAngle) + "\"/></Application></root>"));
    sampleGrabber = CreateSampleGrabber();
    ASSERT_TRUE(sampleGrabber);
    ASSERT_EQ(S_OK, sampleGrabber->SetAutorotation(false));
    const CMediaType connected = harness::VideoType(MEDIASUBTYPE_RGB565, kW, -kH, 16);
    ASSERT_EQ(S_OK, sampleGrabber->SetAcceptedMediaType(&connected, false));
    ASSERT_EQ(S_OK, sampleGrabber->SetCallback(&GrabberCallback));
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, sampleGrabber->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    harness = std::make_unique<harness::FilterHarness>(filter, L"Grabber");
    filter->Release();
    ASSERT_EQ(S_OK, harness->ConnectInput({connected}));
    ASSERT_EQ(S_OK, harness->ConnectOutput());
    AM_MEDIA_TYPE preview{};
    preview.majortype = MEDIATYPE_Video;
    preview.subtype = MEDIASUBTYPE_RGB565;
    preview.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(S_OK, sampleGrabber->SetAcceptedMediaType(&preview, false));
    ASSERT_EQ(S_OK, harness->Run());
  }
  void MakeBitmap(int w, int h) {
    PreviewLockHold hold;
    HDC screen = GetDC(nullptr);
    grabbedBitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
  }
  // Pushes frames; returns the frame notices they posted (removed from the queue).
  int PushFrames(int count) {
    const std::vector<BYTE> frame = Frame();
    for (int i = 0; i < count; ++i) EXPECT_EQ(S_OK, harness->Push(frame, i * 400000, (i + 1) * 400000));
    EXPECT_TRUE(harness->WaitForSamples(size_t(count))) << "every sample goes on downstream";
    harness->ClearSamples();
    return TakeFrameNotices();
  }
  static int TakeFrameNotices() {
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, mainWindow, WM_VIDEOFRAME, WM_VIDEOFRAME, PM_REMOVE)) ++n;
    return n;
  }
  static COLORREF PixelOf(int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    PreviewLockHold hold;
    HGDIOBJ old = SelectObject(dc, grabbedBitmap);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }

  std::unique_ptr<harness::FilterHarness> harness;
};

TEST_F(PreviewTapTest, EveryPeriodThFrameIsConvertedIntoThePreviewBitmap) {
  Connect(10, 90);
  MakeBitmap(kW, kH);
  // Frames 1, 11 and 21 of the run are shown.
  EXPECT_EQ(3, PushFrames(21));
  EXPECT_EQ(0, PushFrames(9));
  EXPECT_EQ(1, PushFrames(1)) << "the phase runs on: frame 31";
  EXPECT_EQ(kW, videoWidth);
  EXPECT_EQ(kH, videoHeight);
  EXPECT_EQ(RGB(255, 255, 255), PixelOf(0, 3));
  EXPECT_EQ(RGB(0, 0, 0), PixelOf(5, 0));
  EXPECT_GT(GetRValue(PixelOf(5, kH - 1)), GetRValue(PixelOf(5, 1))) << "rows keep their order";
  EXPECT_EQ(0u, LogCount("ASSERT")) << log.text();
}

TEST_F(PreviewTapTest, PublishedSizeAndSkippedFrames) {
  struct Row {
    const char* label;
    int videoAngle;
    bool previewOn;
    bool hidden;
    int notices;
    int32_t width, height;
  };
  const Row rows[] = {
      {"upright camera", 90, true, false, 1, kW, kH},
      {"quarter turn: the size is published turned", 0, true, false, 1, kH, kW},
      {"preview off", 90, false, false, 0, 0, 0},
      {"program hidden", 90, true, true, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ResetPreviewTapForTests();
    Connect(1, row.videoAngle);
    MakeBitmap(kW * kH, 1);  // room for either way round
    videoWidth = videoHeight = 0;
    previewOn = row.previewOn;
    routineHidden = row.hidden;
    EXPECT_EQ(row.notices, PushFrames(1));
    EXPECT_EQ(row.width, videoWidth);
    EXPECT_EQ(row.height, videoHeight);
    harness.reset();
    ReleaseGrabber();
    PreviewLockHold hold;
    DeleteObject(grabbedBitmap);
    grabbedBitmap = nullptr;
  }
}

// Without the preview bitmap the frame is announced with its size, the streaming thread waits
// for the UI thread to make the bitmap, and the next frame is tried although the period says no.
TEST_F(PreviewTapTest, BitmapNotReadyIsWaitedForAndTheNextFrameTried) {
  Connect(10, 90);
  const std::vector<BYTE> frame = Frame();
  std::thread streaming([&] { EXPECT_EQ(S_OK, harness->Push(frame, 0, 400000)); });
  int notices = 0;
  MessageLog::Get().handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (hwnd == mainWindow && message == WM_VIDEOFRAME) {
      ++notices;
      EXPECT_EQ(kW, videoWidth);
      MakeBitmap(videoWidth, videoHeight);
    }
    return false;
  };
  PumpUntil([&] { return notices == 1; });
  streaming.join();
  MessageLog::Get().handler = nullptr;
  EXPECT_EQ(1u, LogCount("Frame capture FAILED: bitmap is not ready"));
  EXPECT_EQ(1, PushFrames(1)) << "the frame that found no bitmap was not counted";
  EXPECT_EQ(RGB(255, 255, 255), PixelOf(0, 0));
  EXPECT_EQ(0, PushFrames(9));
}

// A frame that finds no bitmap waits for one 5 s of the clock at most, and not at all once the
// routine stops: the UI thread's Stop waits for this streaming thread.
TEST_F(PreviewTapTest, AStopEndsTheWaitForTheBitmap) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped while waiting" : "nobody makes the bitmap");
    ResetPreviewTapForTests();
    ResetEvent(previewWaitStop);
    Connect(10, 90);
    const std::vector<BYTE> frame = Frame();
    std::thread streaming([&] { EXPECT_EQ(S_OK, harness->Push(frame, 0, 400000)); });
    // The notice is posted just before the wait.
    int notices = 0;
    MessageLog::Get().handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
      notices += hwnd == mainWindow && message == WM_VIDEOFRAME;
      return false;
    };
    PumpUntil([&] { return notices == 1; });
    MessageLog::Get().handler = nullptr;
    if (stop) {
      CloseClip();  // the stop path of a routine: the graph is stopped after the wake
    } else {
      Advance(4999);
      EXPECT_TRUE(harness->Samples().empty()) << "still waiting";
      Advance(1);
    }
    streaming.join();
    EXPECT_EQ(1u, harness->Samples().size()) << "the frame went on downstream";
    EXPECT_EQ(nullptr, grabbedBitmap.load());
    harness.reset();
    ReleaseGrabber();
    TakeStops();
  }
}

TEST_F(PreviewTapTest, DisplayOffTimerAndPreviewButtons) {
  Options options;
  options.turnOffDisplay = 10;
  Mount(options);
  InitButtonMaps();
  int timerTicks = 0;
  int notices = 0;
  MessageLog::Get().handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (hwnd == mainWindow && message == WM_VIDEOFRAME) ++notices;
    if (hwnd == mainWindow && message == WM_TIMER && wParam == TIMER_DISPLAY_OFF) {
      ++timerTicks;
      OnDisplayOffTimer();
    }
    return false;
  };

  previewOn = false;
  StartDisplayOffTimer();
  EXPECT_TRUE(previewOn);
  EXPECT_EQ(TIMER_DISPLAY_OFF, displayOffTimer);
  Advance(9999);
  Pump();
  EXPECT_TRUE(previewOn);
  Advance(1);
  Pump();
  EXPECT_EQ(1, timerTicks);
  EXPECT_FALSE(previewOn) << "ten seconds after the start the preview goes off";
  EXPECT_EQ(0u, displayOffTimer);
  EXPECT_NE(nullptr, gpsFont) << "the notice is drawn in the GPS font";
  EXPECT_EQ(1, notices);
  EXPECT_TRUE(PreviewOffButton().visible) << "the timer swaps no buttons";
  Advance(20000);
  Pump();
  EXPECT_EQ(1, timerTicks) << "the timer was killed";

  OnPreviewOnButton();
  EXPECT_TRUE(previewOn);
  EXPECT_TRUE(PreviewOffButton().visible);
  EXPECT_FALSE(PreviewOnButton().visible);
  EXPECT_EQ(TIMER_DISPLAY_OFF, displayOffTimer) << "the ten seconds start again";

  OnPreviewOffButton();
  EXPECT_FALSE(previewOn);
  EXPECT_EQ(0u, displayOffTimer);
  EXPECT_TRUE(PreviewOnButton().visible);
  EXPECT_FALSE(PreviewOffButton().visible);
  EXPECT_EQ(1, TakeFrameNotices());
  Advance(20000);
  Pump();
  EXPECT_EQ(1, timerTicks);

  // A turn-off time whose milliseconds pass 32 bits (4294968 s would wrap to 704 ms) waits as
  // long as a timer can.
  options.turnOffDisplay = 4294968;
  Mount(options);
  StartDisplayOffTimer();
  EXPECT_EQ(TIMER_DISPLAY_OFF, displayOffTimer);
  Advance(704);
  Pump();
  Advance(24 * 3600 * 1000);
  Pump();
  EXPECT_TRUE(previewOn);
  EXPECT_EQ(1, timerTicks);
  KillDisplayOffTimer();

  // With no turn-off time the preview stays on until the button.
  Mount(Options{});
  StartDisplayOffTimer();
  EXPECT_TRUE(previewOn);
  EXPECT_EQ(0u, displayOffTimer);
  Advance(600000);
  Pump();
  EXPECT_TRUE(previewOn);
}

}  // namespace
}  // namespace routine_test
