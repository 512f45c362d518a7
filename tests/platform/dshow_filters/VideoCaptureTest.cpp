// The video capture filter on the test camera: camera names, stream configuration, zoom, states
// and the picture.
#include "FiltersTestSupport.h"

#include <atomic>
#include <cstdio>
#include <set>

namespace filtertest {
namespace {

// Frame times in 100 ns units: 333333 at 30 fps, 666666 at 15 fps.
constexpr REFERENCE_TIME k30 = UNITS / 30;
constexpr REFERENCE_TIME k15 = UNITS / 15;

class VideoCaptureTest : public FiltersTest {};

// Returns -1 when there is no IAMStreamConfig or the count call fails, so an unopened camera is
// told apart from one with no formats.
int CapabilityCount(IBaseFilter* camera) {
  auto config = StreamConfig(camera);
  int count = -1, size = 0;
  if (!config || config->GetNumberOfCapabilities(&count, &size) != S_OK) return -1;
  return count;
}

TEST_F(VideoCaptureTest, LoadOpensTheCameraOfTheName) {
  // Two test cameras, so CAM3: names none.
  ce::SetTestCameraCount(2);
  struct Row {
    const char* label;
    const wchar_t* name;
    HRESULT expected;
  };
  // CAM* picks the first camera; names match in any case; the trailing colon is required.
  const Row rows[] = {
      {"first camera", L"CAM*", S_OK},
      {"legacy name", L"CAM1:", S_OK},
      {"second camera, any case", L"cam2:", S_OK},
      {"no third camera", L"CAM3:", VFW_E_NO_CAPTURE_HARDWARE},
      {"no colon", L"CAM1", VFW_E_NO_CAPTURE_HARDWARE},
      {"another device", L"COM1:", VFW_E_NO_CAPTURE_HARDWARE},
      {"empty", L"", VFW_E_NO_CAPTURE_HARDWARE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HRESULT loaded = E_UNEXPECTED;
    auto camera = MakeCamera(row.name, &loaded);
    // The filter is still made when Load fails.
    ASSERT_TRUE(camera);
    EXPECT_EQ(row.expected, loaded);
    // A camera that could not be opened offers nothing.
    EXPECT_EQ(SUCCEEDED(row.expected) ? 12 : -1, CapabilityCount(camera.Get()));
    ce::ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, FirstPin(camera.Get(), PINDIR_OUTPUT)->EnumMediaTypes(types.Receive()));
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // An unopened camera's pin enumerates nothing, so Next gives S_FALSE.
    EXPECT_EQ(SUCCEEDED(row.expected) ? S_OK : S_FALSE, types->Next(1, &type, &fetched));
    // Next leaves type null when it fetched nothing.
    if (type != nullptr) DeleteMediaType(type);
  }
}

TEST_F(VideoCaptureTest, EveryCameraTheDeviceManagerListsLoads) {
  ce::SetTestCameraCount(3);
  DEVMGR_DEVICE_INFORMATION info{};
  // dwSize must be set before FindFirstDevice fills the struct.
  info.dwSize = sizeof info;
  HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  int found = 0;
  // A do-while, since FindFirstDevice already filled info with the first camera.
  do {
    SCOPED_TRACE(found);
    HRESULT loaded = E_UNEXPECTED;
    auto camera = MakeCamera(info.szLegacyName, &loaded);
    EXPECT_EQ(S_OK, loaded);
    ++found;
  } while (FindNextDevice(search, &info));
  FindClose(search);
  // Found once per test camera set above.
  EXPECT_EQ(3, found);
}

TEST_F(VideoCaptureTest, LoadNeedsATextName) {
  auto filter = MakeFilter(CLSID_VideoCapture);
  auto persist = filter.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_TRUE(persist);

  auto* empty = new TextBag();
  EXPECT_EQ(E_INVALIDARG, persist->Load(empty, nullptr));  // the bag's own answer
  empty->Release();
  // After the failed Load no camera is open.
  EXPECT_EQ(-1, CapabilityCount(filter.Get()));

  auto* number = new TextBag();
  VARIANT value;
  VariantInit(&value);
  // A number, not a string, under the right name is refused too.
  value.vt = VT_I4;
  value.lVal = 1;
  number->Put(L"VCapName", value);
  EXPECT_EQ(E_INVALIDARG, persist->Load(number, nullptr));
  number->Release();

  // A good name afterwards opens the camera.
  auto* bag = new TextBag();
  bag->PutText(L"VCapName", L"CAM1:");
  EXPECT_EQ(S_OK, persist->Load(bag, nullptr));
  bag->Release();
  // A good Load after two failed ones still opens the camera: the failures left nothing behind.
  EXPECT_EQ(12, CapabilityCount(filter.Get()));
  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_TRUE(classId == CLSID_VideoCapture);
}

TEST_F(VideoCaptureTest, WithoutLoadTheFirstCameraIsUsed) {
  auto filter = MakeFilter(CLSID_VideoCapture);
  ASSERT_TRUE(filter);
  EXPECT_EQ(12, CapabilityCount(filter.Get()));
}

// The capabilities in their order: the default size first, both rates, both subtypes.
TEST_F(VideoCaptureTest, StreamConfigListsTheTestCameraFormats) {
  // Twelve entries: 640x480 first, then 320x240 and 1280x720, each at 30 then 15 fps, YUY2 before
  // RGB565 each time.
  struct Expected {
    const GUID* subtype;
    LONG width, height;
    REFERENCE_TIME interval;
  };
  const Expected expected[] = {
      {&MEDIASUBTYPE_YUY2, 640, 480, k30},   {&MEDIASUBTYPE_RGB565, 640, 480, k30},
      {&MEDIASUBTYPE_YUY2, 640, 480, k15},   {&MEDIASUBTYPE_RGB565, 640, 480, k15},
      {&MEDIASUBTYPE_YUY2, 320, 240, k30},   {&MEDIASUBTYPE_RGB565, 320, 240, k30},
      {&MEDIASUBTYPE_YUY2, 320, 240, k15},   {&MEDIASUBTYPE_RGB565, 320, 240, k15},
      {&MEDIASUBTYPE_YUY2, 1280, 720, k30},  {&MEDIASUBTYPE_RGB565, 1280, 720, k30},
      {&MEDIASUBTYPE_YUY2, 1280, 720, k15},  {&MEDIASUBTYPE_RGB565, 1280, 720, k15},
  };
  auto camera = MakeCamera();
  // Found as the camera settings find it: through the capture graph builder, unconnected.
  ce::ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Receive())));
  ce::ComPtr<ICaptureGraphBuilder2> capture;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(capture.Receive())));
  ASSERT_EQ(S_OK, capture->SetFiltergraph(graph.Get()));
  ASSERT_EQ(S_OK, graph->AddFilter(camera.Get(), L"Source"));
  ce::ComPtr<IAMStreamConfig> config;
  // The filter is not connected, so the interface must be found on it without a connection.
  ASSERT_EQ(S_OK, capture->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, camera.Get(), IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(config.Receive())));

  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  // 128 is the size of VIDEO_STREAM_CONFIG_CAPS.
  EXPECT_EQ(128, size);
  ASSERT_EQ(12, count);
  std::set<std::string> texts;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(S_OK, config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_TRUE(type->majortype == MEDIATYPE_Video);
    EXPECT_TRUE(type->subtype == *expected[i].subtype);
    EXPECT_TRUE(type->formattype == FORMAT_VideoInfo);
    ASSERT_GE(type->cbFormat, sizeof(VIDEOINFOHEADER));
    const VIDEOINFOHEADER& info = VideoInfo(*type);
    EXPECT_EQ(expected[i].width, info.bmiHeader.biWidth);
    // RGB is top-down.
    EXPECT_EQ(type->subtype == MEDIASUBTYPE_RGB565 ? -expected[i].height : expected[i].height,
              info.bmiHeader.biHeight);
    EXPECT_EQ(16, info.bmiHeader.biBitCount);
    EXPECT_EQ(expected[i].interval, info.AvgTimePerFrame);
    // Two bytes per pixel: 640 * 480 * 2 = 614400.
    EXPECT_EQ(static_cast<DWORD>(expected[i].width * expected[i].height * 2), info.bmiHeader.biSizeImage);
    EXPECT_TRUE(caps.guid == FORMAT_VideoInfo);
    EXPECT_EQ(expected[i].width, caps.InputSize.cx);
    EXPECT_EQ(expected[i].height, caps.MaxOutputSize.cy);
    EXPECT_EQ(expected[i].interval, caps.MinFrameInterval);
    char text[40];
    // Makes "640 x 480 @ 30": UNITS / 333333 truncates to 30.
    std::snprintf(text, sizeof text, "%d x %d @ %d", int(info.bmiHeader.biWidth), int(std::abs(info.bmiHeader.biHeight)),
                  int(UNITS / info.AvgTimePerFrame));
    texts.insert(text);
    DeleteMediaType(type);
  }
  // Six texts: each size and rate appears, and the two subtypes of a pair collapse into one.
  EXPECT_EQ((std::set<std::string>{"640 x 480 @ 30", "640 x 480 @ 15", "320 x 240 @ 30", "320 x 240 @ 15",
                                   "1280 x 720 @ 30", "1280 x 720 @ 15"}),
            texts);
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps;
  // Index 12 is one past the end: S_FALSE with type left null, while -1 is an invalid argument.
  EXPECT_EQ(S_FALSE, config->GetStreamCaps(12, &type, reinterpret_cast<BYTE*>(&caps)));
  EXPECT_EQ(nullptr, type);
  EXPECT_EQ(E_INVALIDARG, config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE*>(&caps)));
}

TEST_F(VideoCaptureTest, SetFormatChoosesWhatThePinOffers) {
  auto camera = MakeCamera();
  auto config = StreamConfig(camera.Get());
  ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_RGB565, 320, 240, 15));

  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(S_OK, config->GetFormat(&current));
  EXPECT_TRUE(current->subtype == MEDIASUBTYPE_RGB565);
  // RGB565 is top-down: -240.
  EXPECT_EQ(-240, VideoInfo(*current).bmiHeader.biHeight);

  ce::ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, FirstPin(camera.Get(), PINDIR_OUTPUT)->EnumMediaTypes(types.Receive()));
  AM_MEDIA_TYPE* offered[2] = {};
  ULONG fetched = 0;
  // After SetFormat the pin offers only the chosen type: asking for 2 fetches 1 and returns
  // S_FALSE.
  EXPECT_EQ(S_FALSE, types->Next(2, offered, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_TRUE(CMediaType(*offered[0]) == CMediaType(*current));
  DeleteMediaType(offered[0]);

  // Not a capability: nothing changes.
  CMediaType odd = harness::VideoType(MEDIASUBTYPE_RGB565, 800, -600, 16, k15);
  // 800x600 is not a capability, so it is refused and the choice stays.
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, config->SetFormat(&odd));

  {
    harness::FilterHarness h(camera.Get());
    ASSERT_EQ(S_OK, h.ConnectOutput());
    EXPECT_TRUE(h.OutputType() == CMediaType(*current));
    // While connected, even the current type is refused.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, config->SetFormat(current));
    ASSERT_EQ(S_OK, h.Run());
    ASSERT_TRUE(h.WaitForSamples(1));
    EXPECT_EQ(320u * 240 * 2, h.Samples()[0].data.size());
    // While running, the answer is the running state, not the connection.
    EXPECT_EQ(VFW_E_NOT_STOPPED, config->SetFormat(nullptr));
  }
  DeleteMediaType(current);

  // Unconnected again: a null type offers every capability.
  ASSERT_EQ(S_OK, config->SetFormat(nullptr));
  ASSERT_EQ(S_OK, FirstPin(camera.Get(), PINDIR_OUTPUT)->EnumMediaTypes(types.Receive()));
  AM_MEDIA_TYPE* all[12] = {};
  // All 12 capabilities are offered again.
  EXPECT_EQ(S_OK, types->Next(12, all, &fetched));
  EXPECT_EQ(12u, fetched);
  for (AM_MEDIA_TYPE* type : all) DeleteMediaType(type);
}

TEST_F(VideoCaptureTest, ZoomHasASmallManualRange) {
  auto camera = MakeCamera();
  auto control = camera.As<IAMCameraControl>(IID_IAMCameraControl);
  ASSERT_TRUE(control);
  LONG min = 0, max = 0, step = 0, def = 0, flags = 0;
  ASSERT_EQ(S_OK, control->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags));
  EXPECT_EQ(100, min);
  EXPECT_EQ(400, max);
  EXPECT_EQ(100, step);
  EXPECT_EQ(100, def);
  EXPECT_EQ(CameraControl_Flags_Manual, flags);

  EXPECT_EQ(S_OK, control->Set(CameraControl_Zoom, 300, CameraControl_Flags_Manual));
  LONG value = 0;
  ASSERT_EQ(S_OK, control->Get(CameraControl_Zoom, &value, &flags));
  EXPECT_EQ(300, value);
  EXPECT_EQ(S_OK, control->Set(CameraControl_Zoom, min, CameraControl_Flags_Manual));
  ASSERT_EQ(S_OK, control->Get(CameraControl_Zoom, &value, &flags));
  EXPECT_EQ(min, value);

  EXPECT_EQ(E_INVALIDARG, control->Set(CameraControl_Zoom, 500, CameraControl_Flags_Manual));
  // Only manual control is accepted, even for a value inside the range.
  EXPECT_EQ(E_INVALIDARG, control->Set(CameraControl_Zoom, 200, CameraControl_Flags_Auto));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, control->GetRange(CameraControl_Focus, &min, &max, &step, &def, &flags));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, control->Set(CameraControl_Pan, 0, CameraControl_Flags_Manual));
  ASSERT_EQ(S_OK, control->Get(CameraControl_Zoom, &value, &flags));
  // The refused Sets left zoom at the minimum.
  EXPECT_EQ(min, value);
}

// The frame counter of the test picture: 16 cells in the bottom band, the top bit left.
LONGLONG CounterOf(const std::vector<BYTE>& picture, const GUID& subtype, LONG w, LONG h) {
  LONGLONG n = 0;
  // Cell k is centred at k * (w / 16) + w / 32 on the last row, leftmost cell as top bit: at w =
  // 320 the cells are at x = 10, 30, ... 310.
  for (LONG k = 0; k < 16; ++k) {
    const LONG x = k * (w / 16) + w / 32, y = h - 1;
    // A cell is white when Y is 235 in YUY2 or the word is 0xFFFF in RGB565.
    const bool white = subtype == MEDIASUBTYPE_YUY2 ? Yuy2At(picture, w, x, y).y == 235
                                                    : Rgb565At(picture, w, x, y) == 0xFFFF;
    n = (n << 1) | (white ? 1 : 0);
  }
  return n;
}

TEST_F(VideoCaptureTest, TestPictureIsTheSameForEveryRunAtEverySize) {
  // The eight bars left to right, as RGB565 words and as limited-range YUV.
  constexpr WORD kBarWords[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
  constexpr Yuv kBarYuv[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                              {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  struct Row {
    const char* label;
    const GUID* subtype;
    LONG width, height;
  };
  const Row rows[] = {
      {"YUY2 320x240", &MEDIASUBTYPE_YUY2, 320, 240},     {"RGB565 320x240", &MEDIASUBTYPE_RGB565, 320, 240},
      {"YUY2 640x480", &MEDIASUBTYPE_YUY2, 640, 480},     {"RGB565 640x480", &MEDIASUBTYPE_RGB565, 640, 480},
      {"YUY2 1280x720", &MEDIASUBTYPE_YUY2, 1280, 720},   {"RGB565 1280x720", &MEDIASUBTYPE_RGB565, 1280, 720},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const LONG w = row.width, h = row.height;
    const bool yuy2 = *row.subtype == MEDIASUBTYPE_YUY2;
    auto camera = MakeCamera();
    ASSERT_TRUE(ChooseFormat(camera.Get(), *row.subtype, w, h, 30));
    harness::FilterHarness harness(camera.Get());
    ASSERT_EQ(S_OK, harness.ConnectOutput());

    // Two runs on one connection, samples cleared between them, to compare their frames.
    std::vector<harness::CollectedSample> runs[2];
    for (auto& run : runs) {
      harness.ClearSamples();
      ASSERT_EQ(S_OK, harness.Run());
      ASSERT_TRUE(harness.WaitForSamples(6));
      ASSERT_EQ(S_OK, harness.Stop());
      run = harness.Samples();
    }
    // Each run starts again at frame 0.
    for (size_t n = 0; n < 6; ++n) EXPECT_EQ(runs[0][n].data, runs[1][n].data);

    const auto& frames = runs[0];
    for (LONGLONG n = 0; n < 6; ++n) {
      SCOPED_TRACE(n);
      const std::vector<BYTE>& picture = frames[n].data;
      ASSERT_EQ(static_cast<size_t>(w * h * 2), picture.size());
      EXPECT_TRUE(frames[n].hasTime);
      // Frame n runs from n * k30 to (n + 1) * k30: frame 2 spans 666666 to 999999.
      EXPECT_EQ(n * k30, frames[n].start);
      EXPECT_EQ((n + 1) * k30, frames[n].stop);
      // Only the first frame of a run is marked as a discontinuity.
      EXPECT_EQ(n == 0, frames[n].discontinuity);
      EXPECT_EQ(n, CounterOf(picture, *row.subtype, w, h));
      // Bars: the middle of each at the top and at the last bar row.
      for (int bar = 0; bar < 8; ++bar) {
        // Each bar's centre: at w = 320, bar 0 is at x = 20 and bar 7 at x = 300.
        const LONG x = bar * (w / 8) + w / 16;
        // Rows 0 and h * 2 / 3 - 1 (159 when h = 240) are the top and bottom of the bar area.
        for (LONG y : {LONG(0), h * 2 / 3 - 1}) {
          if (yuy2) {
            EXPECT_EQ(kBarYuv[bar], Yuy2At(picture, w, x, y)) << "bar " << bar;
          } else {
            EXPECT_EQ(kBarWords[bar], Rgb565At(picture, w, x, y)) << "bar " << bar;
          }
        }
      }
      // The block moves w/80 columns a frame; its edges on the first and last block row.
      const LONG left = static_cast<LONG>(n * (w / 80)), right = left + w / 8;
      // The block's rows run from h * 2 / 3 to h * 5 / 6 - 1: 160 to 199 when h = 240.
      for (LONG y : {h * 2 / 3, h * 5 / 6 - 1}) {
        auto white = [&](LONG x) {
          return yuy2 ? Yuy2At(picture, w, x, y).y == 235 : Rgb565At(picture, w, x, y) == 0xFFFF;
        };
        EXPECT_TRUE(white(left));
        EXPECT_TRUE(white(right - 1));
        EXPECT_FALSE(white(right));
        // At frame 0 the block starts at column 0, so there is no column to its left.
        if (left > 0) {
          EXPECT_FALSE(white(left - 1));
        }
      }
    }
  }
}

TEST_F(VideoCaptureTest, StreamsOnlyWhileRunningThroughEveryStateOrder) {
  auto camera = MakeCamera();
  ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_YUY2, 320, 240, 30));
  harness::FilterHarness h(camera.Get());
  ASSERT_EQ(S_OK, h.ConnectOutput());

  // Paused and stopped again without running: the camera delivered nothing.
  ASSERT_EQ(S_OK, h.Pause());
  EXPECT_EQ(State_Paused, h.FilterState());
  ASSERT_EQ(S_OK, h.Stop());
  EXPECT_EQ(State_Stopped, h.FilterState());
  // Pausing without running delivered nothing.
  EXPECT_TRUE(h.Samples().empty());

  // Stopped, paused, running, paused, running, paused, stopped: the numbering goes on across a
  // pause and starts again after a stop.
  ASSERT_EQ(S_OK, h.Pause());
  ASSERT_EQ(S_OK, h.Run());
  EXPECT_EQ(State_Running, h.FilterState());
  ASSERT_TRUE(h.WaitForSamples(3));
  ASSERT_EQ(S_OK, h.Pause());
  EXPECT_EQ(State_Paused, h.FilterState());
  // The count at the pause; three more samples must follow once running again.
  const size_t beforeResume = h.Samples().size();
  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(beforeResume + 3));
  ASSERT_EQ(S_OK, h.Pause());
  ASSERT_EQ(S_OK, h.Stop());
  auto samples = h.Samples();
  // Counter and start time equal the index across the pause, so a pause neither skips nor restarts
  // the numbering.
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<LONGLONG>(i), CounterOf(samples[i].data, MEDIASUBTYPE_YUY2, 320, 240));
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * k30, samples[i].start);
  }

  // Running straight from stopped, then stopped straight from running.
  h.ClearSamples();
  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(2));
  ASSERT_EQ(S_OK, h.Stop());
  samples = h.Samples();
  // After a stop, the next run starts again at frame 0.
  EXPECT_EQ(0, CounterOf(samples[0].data, MEDIASUBTYPE_YUY2, 320, 240));
  EXPECT_TRUE(h.TakeEvents().empty());  // a live source never ends its stream
}

// A clock the test drives, in microseconds.
std::atomic<int64_t> g_now{0};
// Hooked as the monotonic clock, so the test alone moves time.
int64_t DrivenClock() { return g_now.load(); }

TEST_F(VideoCaptureTest, FramesArePacedByTheClockAndLateOnesSkipped) {
  ce::ClockHooks hooks;
  hooks.monotonicMicroseconds = &DrivenClock;
  // The clock starts at 5 s, yet frame times still start at 0: they count from the run's start.
  g_now = 5'000'000;
  ce::SetClockHooks(&hooks);
  // Pacing makes the camera wait for each frame's due time.
  ce::SetTestCameraPacing(true);

  auto camera = MakeCamera();
  ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_YUY2, 320, 240, 30));
  harness::FilterHarness h(camera.Get());
  ASSERT_EQ(S_OK, h.ConnectOutput());
  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(1));  // frame 0 at once
  g_now += 33'334;                   // one period
  ASSERT_TRUE(h.WaitForSamples(2));
  // Now 133335 microseconds after start, past frame 4's due time (133333) but before frame 5's
  // (166667), so frames 2 and 3 are skipped and frame 4 is sent.
  g_now += 100'001;                  // three periods: frames 2 and 3 were never taken
  ASSERT_TRUE(h.WaitForSamples(3));
  // Frame 5 is not due before the clock moves again, so the stop finds three.
  ASSERT_EQ(S_OK, h.Stop());
  // The real clock is restored once the stream is stopped.
  ce::SetClockHooks(nullptr);

  const auto samples = h.Samples();
  ASSERT_EQ(3u, samples.size());
  // Frames 2 and 3 were skipped, not sent late.
  const LONGLONG numbers[] = {0, 1, 4};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(numbers[i], CounterOf(samples[i].data, MEDIASUBTYPE_YUY2, 320, 240));
    EXPECT_EQ(numbers[i] * k30, samples[i].start);
  }
}

}  // namespace
}  // namespace filtertest
