// CBitmapSink in the filter harness: accepted types, frames in bitmaps of the current size, pacing
// on a driven clock, stop and flush cutting a pacing wait short, and end of stream.
#include <gtest/gtest.h>

#include <ce/kernel.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BitmapSink.h"
#include "FilterHarness.h"
#include "FilterTestSupport.h"
#include "LogCapture.h"

namespace {

constexpr REFERENCE_TIME k40ms = 400000;

// ---- What the sink hands out, recorded on the streaming thread ---------------------------------
struct Frame {
  HDC dc;
  HBITMAP bitmap;
  int width, height;
  BITMAP info;  // GetObject of the bitmap at callback time
  bool infoOk;
  COLORREF topLeft, bottomRight;
};

std::mutex g_framesLock;
std::vector<Frame> g_frames;

void RecordFrame(HDC dc, HBITMAP bitmap, int width, int height) {
  Frame f{dc, bitmap, width, height, {}, false, 0, 0};
  f.infoOk = GetObject(bitmap, sizeof(f.info), &f.info) == sizeof(f.info);
  f.topLeft = GetPixel(dc, 0, 0);
  f.bottomRight = GetPixel(dc, width - 1, height - 1);
  std::lock_guard<std::mutex> guard(g_framesLock);
  g_frames.push_back(f);
}

std::vector<Frame> Frames() {
  std::lock_guard<std::mutex> guard(g_framesLock);
  return g_frames;
}

// ---- The tick clock, driven by the test; a pacing wait advances it by what it asked for --------
std::atomic<int64_t> g_clockUs{0};
std::mutex g_waitsLock;
std::vector<DWORD> g_waits;

void AdvanceMs(int64_t ms) { g_clockUs += ms * 1000; }

void RecordWait(HANDLE, DWORD milliseconds) {
  {
    std::lock_guard<std::mutex> guard(g_waitsLock);
    g_waits.push_back(milliseconds);
  }
  AdvanceMs(milliseconds);
}

std::vector<DWORD> TakeWaits() {
  std::lock_guard<std::mutex> guard(g_waitsLock);
  return std::exchange(g_waits, {});
}

class BitmapSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Well past the tick clock's start, so that no sample leaves at tick 0.
    LARGE_INTEGER real;
    QueryPerformanceCounter(&real);
    g_clockUs = real.QuadPart + 1000000;
    ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = [] { return g_clockUs.load(); };
    ce::SetClockHooks(&hooks);
    SetBitmapSinkPacingWait(&RecordWait);
    TakeWaits();
    std::lock_guard<std::mutex> guard(g_framesLock);
    g_frames.clear();
  }
  void TearDown() override {
    SetBitmapSinkPacingWait(nullptr);
    ce::SetClockHooks(nullptr);
    CoUninitialize();
  }
};

// A sink in a harness, its callback set, with the sink's own reference released at the end.
struct SinkUnderTest {
  SinkUnderTest() : sink(CreateBitmapSink()), harness(sink) {
    EXPECT_EQ(S_OK, sink->SetCallback(&RecordFrame));
  }
  ~SinkUnderTest() { sink->Release(); }
  HRESULT Connect(LONG width, LONG height, REFERENCE_TIME frameTime = k40ms) {
    return harness.ConnectInput({harness::VideoType(MEDIASUBTYPE_RGB565, width, height, 16, frameTime)});
  }
  HRESULT Push(const std::vector<uint16_t>& pixels) { return harness.Push(Bytes(pixels), 0, 1); }

  CBitmapSink* sink;
  harness::FilterHarness harness;
};

TEST_F(BitmapSinkTest, AcceptsOnlyRgb565VideoWithAVideoInfoBlock) {
  LogCapture log;
  CBitmapSink* sink = CreateBitmapSink();
  ASSERT_NE(nullptr, sink);
  ASSERT_EQ(nullptr, sink->GetPin(1));
  auto* pin = static_cast<CBitmapSinkInputPin*>(sink->GetPin(0));
  ASSERT_NE(nullptr, pin);

  CMediaType audio = MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16);
  audio.SetType(&MEDIATYPE_Audio);
  CMediaType info2 = MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16);
  info2.SetFormatType(&FORMAT_VideoInfo2);
  CMediaType noBlock = MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16);
  noBlock.ResetFormatBuffer();
  CMediaType shortBlock = MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16);
  shortBlock.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) - 4);

  struct Row {
    const char* label;
    CMediaType type;
    HRESULT expected;
    const char* logged;
  };
  const std::vector<Row> rows = {
      {"RGB565, 25 fps", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16, k40ms), S_OK,
       "+++ Selected capturer media type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_RGB565, format - "
       "FORMAT_VideoInfo, video - 320x240, 25 fps"},
      {"top-down height prints its magnitude", MakeVideoType(MEDIASUBTYPE_RGB565, 176, -144, 16, 666666), S_OK,
       "video - 176x144, 15 fps"},
      {"no frame time prints 0 fps", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, 16, 0), S_OK,
       "video - 320x240, 0 fps"},
      {"RGB555", MakeVideoType(MEDIASUBTYPE_RGB555, 320, 240, 16), VFW_E_INVALID_MEDIA_TYPE,
       "    Bitmap sink media check: type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_RGB555, format - "
       "FORMAT_VideoInfo"},
      {"YUY2", MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240, 16), VFW_E_INVALID_MEDIA_TYPE, nullptr},
      {"audio", audio, VFW_E_INVALID_MEDIA_TYPE, nullptr},
      {"VideoInfo2 format", info2, VFW_E_INVALID_MEDIA_TYPE, nullptr},
      {"no format block", noBlock, VFW_E_INVALID_MEDIA_TYPE, nullptr},
      {"format block too short", shortBlock, VFW_E_INVALID_MEDIA_TYPE, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(r.expected, pin->CheckMediaType(&r.type));
    if (r.logged != nullptr) {
      EXPECT_NE(std::string::npos, log.text().find(r.logged)) << log.text();
    }
  }
  EXPECT_EQ(E_POINTER, pin->CheckMediaType(nullptr));
  EXPECT_EQ(0u, sink->Release());
}

TEST_F(BitmapSinkTest, SizeChangeMakesNewFrameObjectsBeforeTheCallback) {
  SinkUnderTest s;
  ASSERT_EQ(S_OK, s.Connect(4, 2));
  ASSERT_EQ(S_OK, s.harness.Run());
  ASSERT_EQ(S_OK, s.Push(std::vector<uint16_t>(8, 0xFFFF)));
  ASSERT_EQ(S_OK, s.Push(std::vector<uint16_t>(8, 0xFFFF)));

  // Reconnected at another size: a top-down 8 x 4 picture, black with a white last pixel.
  ASSERT_EQ(S_OK, s.harness.Stop());
  ASSERT_EQ(S_OK, s.harness.Graph()->Disconnect(s.harness.FilterInput()));
  ASSERT_EQ(S_OK, s.harness.Graph()->Disconnect(s.harness.Source()->Pin()));
  ASSERT_EQ(S_OK, s.Connect(8, -4));
  ASSERT_EQ(S_OK, s.harness.Run());
  std::vector<uint16_t> picture(32, 0x0000);
  picture.back() = 0xFFFF;
  ASSERT_EQ(S_OK, s.Push(picture));

  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(3u, frames.size());
  struct Expect {
    int width, height;
    bool whiteTopLeft;
  };
  const Expect expected[] = {{4, 2, true}, {4, 2, true}, {8, 4, false}};
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const Frame& f = frames[i];
    EXPECT_EQ(expected[i].width, f.width);
    EXPECT_EQ(expected[i].height, f.height);
    ASSERT_TRUE(f.infoOk);
    EXPECT_EQ(expected[i].width, f.info.bmWidth);
    EXPECT_EQ(expected[i].height, f.info.bmHeight);
    EXPECT_EQ(16, f.info.bmBitsPixel);
    EXPECT_EQ(expected[i].whiteTopLeft, f.topLeft != RGB(0, 0, 0)) << std::hex << f.topLeft;
    EXPECT_NE(RGB(0, 0, 0), f.bottomRight);
  }
  // The same size keeps the objects; a new size replaces them and the old ones are gone.
  EXPECT_EQ(frames[0].dc, frames[1].dc);
  EXPECT_EQ(frames[0].bitmap, frames[1].bitmap);
  BITMAP old;
  EXPECT_EQ(0, GetObject(frames[0].bitmap, sizeof(old), &old));
  EXPECT_EQ(CLR_INVALID, GetPixel(frames[0].dc, 0, 0));
}

// Buffers of one row for a 4 x 2 picture: the conversion fails, is logged, and what it made of
// the first row is still shown.
TEST_F(BitmapSinkTest, ConversionFailureIsLoggedAndTheFrameStillShown) {
  LogCapture log;
  SinkUnderTest s;
  ASSERT_EQ(S_OK, s.harness.ConnectInput({harness::VideoType(MEDIASUBTYPE_RGB565, 4, 2, 16)}, false, 8));
  ASSERT_EQ(S_OK, s.harness.Run());
  ASSERT_EQ(S_OK, s.Push(std::vector<uint16_t>(4, 0xFFFF)));
  const std::vector<Frame> frames = Frames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_NE(RGB(0, 0, 0), frames[0].topLeft);
  EXPECT_EQ(RGB(0, 0, 0), frames[0].bottomRight);
  EXPECT_NE(std::string::npos,
            log.text().find("ASSERT ConvertData(&mediaType, mediaType.subtype, pSample, buffer, false) failed: "
                            "0x80004005"))
      << log.text();
}

TEST_F(BitmapSinkTest, PacesSamplesOneFrameTimeAfterThePreviousLeft) {
  SinkUnderTest s;
  ASSERT_EQ(S_OK, s.Connect(2, 2, k40ms));
  ASSERT_EQ(S_OK, s.harness.Run());
  struct Step {
    const char* label;
    bool pause;
    int64_t afterMs;                // clock advance since the previous sample left
    std::vector<DWORD> waits;       // what the sink asked to wait
  };
  const Step steps[] = {
      {"first sample never waits", false, 0, {}},
      {"10 ms after the previous left waits 30", false, 10, {30}},
      {"55 ms after does not wait", false, 55, {}},
      {"exactly one frame time after does not wait", false, 40, {}},
      {"at once waits a whole frame", false, 0, {40}},
      {"paused: a re-delivered picture is still paced", true, 25, {15}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    if (step.pause) {
      ASSERT_EQ(S_OK, s.harness.Pause());
    }
    AdvanceMs(step.afterMs);
    ASSERT_EQ(S_OK, s.Push({0, 0, 0, 0}));
    EXPECT_EQ(step.waits, TakeWaits());
  }
  EXPECT_EQ(std::size(steps), Frames().size());
}

TEST_F(BitmapSinkTest, FrameTimeOutOfRangeBoundsTheWait) {
  struct Row {
    const char* label;
    REFERENCE_TIME frameTime;
    std::vector<DWORD> waits;  // for a second sample arriving at once
  };
  const Row rows[] = {
      // Unpaced, such frames would flood the window's queue: at least 1 ms apart.
      {"100 us per frame waits 1 ms", 1000, {1}},
      {"999 us per frame waits 1 ms", 9990, {1}},
      {"no frame time waits 1 ms", 0, {1}},
      {"negative frame time waits 1 ms", -k40ms, {1}},
      {"an hour per frame waits at most 5 s", 36000000000LL, {5000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    SinkUnderTest s;
    ASSERT_EQ(S_OK, s.Connect(2, 2, r.frameTime));
    ASSERT_EQ(S_OK, s.harness.Run());
    ASSERT_EQ(S_OK, s.Push({0, 0, 0, 0}));
    ASSERT_EQ(S_OK, s.Push({0, 0, 0, 0}));
    EXPECT_EQ(r.waits, TakeWaits());
  }
}

// The pacing wait blocks on the sink's wake event; stopping or flushing the sink must set it.
std::atomic<bool> g_woken{false};
HANDLE g_waiting = nullptr;  // set when a wait begins

void WaitForWake(HANDLE wake, DWORD) {
  SetEvent(g_waiting);
  g_woken = WaitForSingleObject(wake, harness::kWaitMs) == WAIT_OBJECT_0;
}

TEST_F(BitmapSinkTest, StopAndFlushCutAPacingWaitShort) {
  SetBitmapSinkPacingWait(&WaitForWake);
  g_waiting = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  for (const char* how : {"stop", "flush"}) {
    SCOPED_TRACE(how);
    g_woken = false;
    SinkUnderTest s;
    ASSERT_EQ(S_OK, s.Connect(2, 2, k40ms));
    ASSERT_EQ(S_OK, s.harness.Run());
    ASSERT_EQ(S_OK, s.Push({0, 0, 0, 0}));
    std::thread streaming([&] { s.Push({0, 0, 0, 0}); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_waiting, harness::kWaitMs));
    if (std::string(how) == "stop") {
      EXPECT_EQ(S_OK, s.harness.Stop());
    } else {
      EXPECT_EQ(S_OK, s.harness.FilterInput()->BeginFlush());
    }
    streaming.join();
    EXPECT_TRUE(g_woken);
    if (std::string(how) == "flush") {
      // After the flush the wake is cleared again, so pacing waits once more.
      EXPECT_EQ(S_OK, s.harness.FilterInput()->EndFlush());
      std::thread again([&] { s.Push({0, 0, 0, 0}); });
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_waiting, harness::kWaitMs));
      EXPECT_EQ(S_OK, s.harness.Stop());
      again.join();
    }
  }
  CloseHandle(g_waiting);
}

TEST_F(BitmapSinkTest, EndOfStreamCompletesWhileRunning) {
  for (bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst ? "ended while paused, then run" : "ended while running");
    SinkUnderTest s;
    ASSERT_EQ(S_OK, s.Connect(2, 2));
    ASSERT_EQ(S_OK, pausedFirst ? s.harness.Pause() : s.harness.Run());
    ASSERT_EQ(S_OK, s.Push({0, 0, 0, 0}));
    ASSERT_EQ(S_OK, s.harness.PushEndOfStream());
    if (pausedFirst) {
      for (const auto& event : s.harness.TakeEvents()) EXPECT_NE(EC_COMPLETE, event.first);
      ASSERT_EQ(S_OK, s.harness.Run());
    }
    LONG_PTR result = -1;
    EXPECT_TRUE(s.harness.WaitForEvent(EC_COMPLETE, &result));
    EXPECT_EQ(S_OK, static_cast<HRESULT>(result));
  }
}

}  // namespace
