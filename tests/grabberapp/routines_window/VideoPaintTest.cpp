// Painting of the video window probed by pixels in the back buffer: the picture's fit, the
// preview and its notice, the recording buttons, the progress band with its marks, the opacity,
// the end of the recordings, and the surfaces' life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "SampleGrabber.h"
#include "WindowTestSupport.h"

namespace {

using window_test::FakePosition;
using window_test::Rgb565;
using window_test::SolidFrame;
using window_test::WindowTest;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRest = RGB(150, 174, 190);
constexpr COLORREF kMark = RGB(255, 0, 0);
constexpr COLORREF kPicture = RGB(0, 255, 0);

class VideoPaintTest : public WindowTest {
 protected:
  void TearDown() override {
    if (sampleGrabber) sampleGrabber->Release();
    sampleGrabber = nullptr;
    WindowTest::TearDown();
  }
  static void Paint() {
    InvalidateRect(mainWindow, nullptr, FALSE);
    UpdateWindow(mainWindow);
  }
  static WORD At(int x, int y) { return Rgb565(GetPixel(backbufferBitmapContext, x, y)); }
  static void ExpectAt(int x, int y, COLORREF colour) {
    EXPECT_EQ(At(x, y), Rgb565(colour)) << "at (" << x << ", " << y << ")";
  }
  // The picture covers exactly the rectangle: probed on its corners and one pixel outside.
  static void ExpectPicture(const RECT& r, COLORREF colour, int w, int h) {
    for (const auto& [x, y] : {std::pair{r.left, r.top}, std::pair{r.right - 1, r.top},
                               std::pair{r.left, r.bottom - 1}, std::pair{r.right - 1, r.bottom - 1}})
      ExpectAt(x, y, colour);
    if (r.top > 0) ExpectAt(r.left, r.top - 1, kBlack);
    if (r.bottom < h) ExpectAt(r.left, r.bottom, kBlack);
    if (r.left > 0) ExpectAt(r.left - 1, r.top, kBlack);
    if (r.right < w) ExpectAt(r.right, r.top, kBlack);
  }
  // A recording's state with a preview bitmap of the video size filled with one colour.
  void StartPreview(int width, int height, COLORREF colour) {
    sampleGrabber = CreateSampleGrabber();
    ASSERT_NE(sampleGrabber, nullptr);
    useCamera = true;
    videoWidth = width;
    videoHeight = height;
    Paint();  // makes the preview bitmap
    ASSERT_NE(grabbedBitmap.load(), nullptr);
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, Rgb565(colour));
    ASSERT_GT(SetBitmapBits(grabbedBitmap, static_cast<DWORD>(pixels.size() * 2), pixels.data()), 0);
  }
};

// A playback frame is lifted by 16 pixels (32 in the large layout), not above the top edge.
TEST_F(VideoPaintTest, ThePictureKeepsItsAspect) {
  struct Case {
    const char* label;
    int screenW, screenH, videoW, videoH;
    RECT picture;
  } cases[] = {
      {"320 x 240 in 240 x 320: 240 x 180 from y = 70, lifted", 240, 320, 320, 240, {0, 54, 240, 234}},
      {"square video in a portrait window", 240, 320, 100, 100, {0, 24, 240, 264}},
      {"320 x 240 in 640 x 480: stretched over all", 640, 480, 320, 240, {0, 0, 640, 480}},
      {"320 x 240 in 320 x 240: copied one to one", 320, 240, 320, 240, {0, 0, 320, 240}},
      {"tall video in a landscape window: centred across", 320, 240, 120, 240, {100, 0, 220, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Prepare(c.screenW, c.screenH);
    ShowVideoWindow();
    SolidFrame frame(c.videoW, c.videoH, kPicture);
    frameDC = frame.dc;
    frameBitmap = frame.bitmap;
    videoWidth = c.videoW;
    videoHeight = c.videoH;
    Paint();
    ExpectPicture(c.picture, kPicture, c.screenW, c.screenH);
    FreeBitmaps();
    frameDC = nullptr;
  }
}

TEST_F(VideoPaintTest, ARecordingShowsItsPreviewAndButtonsOrTheNotice) {
  Settings(R"(<GPS><Display transparency="300"/></GPS>)");
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  StartPreview(320, 240, kPicture);
  Paint();
  ExpectPicture(RECT{0, 70, 240, 250}, kPicture, 240, 320);
  // The stop button at full opacity: its red square at the centre.
  ExpectAt(193 + 22, 2 + 22, RGB(230, 40, 40));
  // The composed picture reaches the screen once the window system has settled.
  Pump();
  std::vector<uint16_t> screen;
  int screenW = 0, screenH = 0;
  ce::screen::CopyPixels(&screen, &screenW, &screenH);
  ASSERT_EQ(screenW, 240);
  EXPECT_EQ(screen[160 * 240 + 120], Rgb565(kPicture));
  EXPECT_EQ(screen[64 * 240 + 215], Rgb565(kWhite)) << "the hide button's arrow, below the shell's task bar";

  previewOn = false;
  Paint();
  ExpectAt(120, 160, kBlack);
  ExpectAt(193 + 22, 2 + 22, RGB(230, 40, 40));
  // The notice, white, centred across at the bottom: the top holds the buttons and the GPS panel,
  // which would cover it. Nothing white left of the buttons at the top.
  int ink = 0, top = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 190; ++x) (y < 160 ? top : ink) += At(x, y) == Rgb565(kWhite);
  EXPECT_GT(ink, 20);
  EXPECT_EQ(top, 0);
  int lowest = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 240; ++x)
      if (At(x, y) == Rgb565(kWhite)) lowest = y;
  EXPECT_GT(lowest, 300) << "at the bottom";
  EXPECT_EQ(log.count("Creating grabber context and bitmap"), 1u);
}

// 240 x 320: band rows 290 to 304 (frame on 290, border on 291, inside 292 to 302); D = 2.0 s
// over 236 pixels, so a time t lands at 2 + 118 t.
TEST_F(VideoPaintTest, TheBandShowsThePositionAndTheMarks) {
  Settings(R"(<GPS><Display transparency="300"/></GPS>)");
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  FakePosition* timeLine = OpenPlayback(2.125, 62500);
  SolidFrame frame(32, 24, kPicture);
  frameDC = frame.dc;
  frameBitmap = frame.bitmap;
  videoWidth = 32;
  videoHeight = 24;
  struct Probe {
    int x;
    COLORREF colour;
  };
  struct Case {
    const char* label;
    double position, start, end;
    std::vector<Probe> probes;  // on row 297
  } cases[] = {
      {"half way",
       1.0,
       -1.0,
       -1.0,
       {{0, kBlack}, {1, kWhite}, {2, kBlack}, {119, kBlack}, {120, kRest}, {237, kRest}, {238, kWhite}, {239, kBlack}}},
      {"at the start a start mark at 0.0 lies on the left border", 0.0, 0.0, -1.0, {{0, kMark}, {1, kMark}, {2, kRest}}},
      {"an end mark", 0.0, -1.0, 1.5, {{176, kRest}, {177, kMark}, {178, kMark}, {179, kRest}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    timeLine->position = c.position;
    markStart = c.start;
    markEnd = c.end;
    Paint();
    for (const Probe& p : c.probes) ExpectAt(p.x, 297, p.colour);
    ExpectAt(100, 290, kBlack);
    ExpectAt(100, 291, kWhite);
    ExpectAt(100, 303, kWhite);
    ExpectAt(100, 305, kBlack);
  }
}

TEST_F(VideoPaintTest, OpacityGovernsButtonsAndBand) {
  struct Case {
    const char* label;
    const char* setting;
    COLORREF cancel, band;
  } cases[] = {
      {"300 is full opacity", "300", kWhite, kRest},
      {"0 hides buttons and band", "0", kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Settings(std::string(R"(<GPS><Display transparency=")") + c.setting + R"("/></GPS>)");
    VideoWindowTesting::ForgetOpacity();
    Prepare();
    ShowVideoWindow();
    InitButtonMaps();
    OpenPlayback(2.125, 62500);
    SolidFrame frame(32, 24, kPicture);
    frameDC = frame.dc;
    frameBitmap = frame.bitmap;
    videoWidth = 32;
    videoHeight = 24;
    Paint();
    ExpectAt(193 + 22, 2 + 22, c.cancel);  // the cross's centre
    ExpectAt(150, 297, c.band);
    ReleaseRoutine();
    frameDC = nullptr;
  }
}

// Within two frame times of the end the reader stops, and the next paint shows play.
TEST_F(VideoPaintTest, TheEndOfTheRecordingsStopsTheReader) {
  struct Case {
    const char* label;
    double position, duration;
    bool playing;
  } cases[] = {
      {"two frame times before the end", 2.0, 2.125, false},
      {"three frame times before the end", 1.9375, 2.125, true},
      {"a time line shorter than two frames", 0.0, 0.1, false},
  };
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakePosition* timeLine = OpenPlayback(c.duration, 62500);
    SolidFrame frame(32, 24, kPicture);
    frameDC = frame.dc;
    frameBitmap = frame.bitmap;
    videoWidth = 32;
    videoHeight = 24;
    timeLine->position = c.position;
    fileReader->SetPlaying(true);
    Paint();
    EXPECT_EQ(fileReader->IsPlaying(), c.playing);
    EXPECT_EQ(PauseButton().visible, c.playing);
    EXPECT_EQ(PlayButton().visible, !c.playing);
    ReleaseRoutine();
    frameDC = nullptr;
  }
}

TEST_F(VideoPaintTest, SurfacesLastUntilARealResize) {
  Prepare();
  ShowVideoWindow();
  InitButtonMaps();
  StartPreview(64, 48, kPicture);
  EXPECT_TRUE(sizedForVideo);
  const size_t resizes = log.count("Resizing window...");
  ResizeWindow(false);  // already over its parent
  EXPECT_EQ(log.count("Resizing window..."), resizes);
  EXPECT_NE(backbufferBitmap, nullptr);

  const size_t before = log.text().size();
  ResizeWindow(true);
  const std::string freed = log.text().substr(before);
  std::vector<size_t> order;
  for (const char* line : {"Resizing window...", "Main window position: x = 0, y = 0, w = 240, h = 320",
                           "Freeing grabber context", "Freeing grabber bitmap", "Freeing backbuffer context",
                           "Freeing ProgressBas bitmap", "Freeing backbuffer bitmap"}) {
    SCOPED_TRACE(line);
    order.push_back(freed.find(line));
    EXPECT_NE(order.back(), std::string::npos);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  for (const void* handle : {static_cast<const void*>(grabbedBitmapContext), static_cast<const void*>(grabbedBitmap.load()),
                             static_cast<const void*>(backbufferBitmapContext), static_cast<const void*>(backbufferBitmap),
                             static_cast<const void*>(hdcProgressBar), static_cast<const void*>(bmpProgressBar)})
    EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(log.count("failed"), 0u);
  FreeBitmaps();  // nothing left to free
  EXPECT_EQ(log.count("Freeing"), 5u);
}

}  // namespace
