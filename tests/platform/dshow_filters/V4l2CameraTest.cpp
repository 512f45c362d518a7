// The video capture filter on emulated USB cameras: the V4L2 backend's own calls against a device
// that behaves as a UVC camera does (formats, rates, buffers, damaged frames, zoom, unplugging).
#include "EmulatedCameras.h"
#include "EmulatedPicture.h"
#include "FiltersTestSupport.h"

#include <linux/videodev2.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace filtertest {
namespace {

using camemu::CameraSpec;
using camemu::RgbPicture;

// Frame times in 100 ns units: 333333 for 30 fps and 666666 for 15 fps.
constexpr REFERENCE_TIME k30 = UNITS / 30;
constexpr REFERENCE_TIME k15 = UNITS / 15;

// Lists MJPEG before YUYV; the capability order below follows the order of formats.
CameraSpec MjpegFirst() {
  CameraSpec spec;
  spec.card = "MJPEG camera";
  spec.formats = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV};
  return spec;
}

// The machine's cameras are the emulated ones for the life of the fixture.
class V4l2CameraTest : public FiltersTest {
 protected:
  // Base SetUp runs first; then a camera variable set on the machine is saved and cleared, so only
  // the emulated cameras are listed.
  void SetUp() override {
    FiltersTest::SetUp();
    ce::SetTestCameraCount(-1);
    if (const char* configured = std::getenv("TROVENA_CAMERA")) saved_ = configured;
    unsetenv("TROVENA_CAMERA");
  }
  // Restores the saved value before base TearDown; if none was saved, the variable stays as the
  // test left it, and each test that sets it unsets it again.
  void TearDown() override {
    if (saved_) setenv("TROVENA_CAMERA", saved_->c_str(), 1);
    FiltersTest::TearDown();
  }

  // The picture of a sample in the camera's subtype (or of a converter after it).
  static RgbPicture PictureOf(const harness::CollectedSample& sample, const GUID& subtype, LONG width, LONG height) {
    RgbPicture picture;
    if (subtype == MEDIASUBTYPE_MJPG) {
      camemu::DecodeJpeg(sample.data.data(), sample.data.size(), &picture);
      return picture;
    }
    std::vector<BYTE> rgb565(static_cast<size_t>(width) * height * 2);
    const BYTE* words = sample.data.data();
    if (subtype == MEDIASUBTYPE_YUY2) {
      ce::ConvertPicture(sample.data.data(), ce::PixelFormat::YUY2, false, rgb565.data(), ce::PixelFormat::RGB565,
                         false, width, height);
      words = rgb565.data();
    }
    return camemu::FromRgb565(words, width, height, static_cast<size_t>(width) * 2);
  }

  // The emulated cameras; Plug returns an index that Unplug and State take.
  camemu::EmulatedCameras cameras;

 private:
  // Holds the camera variable from before the test, or nothing if it was unset.
  std::optional<std::string> saved_;
};

TEST_F(V4l2CameraTest, DeviceManagerListsTheCaptureNodesOnly) {
  CameraSpec front, rear;
  front.card = "Front camera";
  rear.card = "Rear camera";
  // Plugged in this order, front becomes the first capture node and rear the second.
  const int first = cameras.Plug(front);
  const int second = cameras.Plug(rear);

  // Each camera has a metadata node beside its capture node; only capture nodes are cameras.
  auto listed = ce::EnumerateCameras();
  ASSERT_EQ(2u, listed.size());
  EXPECT_EQ(L"CAM1:", listed[0].legacyName);
  // Each camera takes two nodes, capture and metadata, so the second camera's capture node is
  // /dev/video2, not /dev/video1.
  EXPECT_EQ("/dev/video0", listed[0].devicePath);
  EXPECT_EQ("Front camera", listed[0].card);
  EXPECT_EQ(L"CAM2:", listed[1].legacyName);
  EXPECT_EQ("/dev/video2", listed[1].devicePath);

  // A value that gives no camera is said on stderr, once while it stays so.
  struct Row {
    const char* configured;
    const char* card;  // the one camera listed; null: none
    bool warned;
  };
  // The rows depend on their order: the second /dev/video7 row prints nothing because the same
  // value was already warned about in the row before.
  const Row rows[] = {
      {"/dev/video2", "Rear camera", false},
      {"/dev/video1", nullptr, true},  // a metadata node
      {"/dev/video7", nullptr, true},  // no such node
      {"/dev/video7", nullptr, false},  // listed again
      {"test", "Test camera", false},
      {"bogus", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.configured);
    setenv("TROVENA_CAMERA", row.configured, 1);
    // Captures stderr around the listing only, so the warning is compared alone.
    testing::internal::CaptureStderr();
    listed = ce::EnumerateCameras();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, row.warned ? std::string("camera: TROVENA_CAMERA=") + row.configured +
                                     " is not test or a V4L2 capture device; no camera\n"
                               : "");
    // A configured value gives exactly one camera or none, never both plugged ones.
    ASSERT_EQ(row.card ? 1u : 0u, listed.size());
    if (!row.card) continue;
    // The one configured camera is always named CAM1:, whichever node it is.
    EXPECT_EQ(L"CAM1:", listed[0].legacyName);
    EXPECT_EQ(row.card, listed[0].card);
  }
  // Unset so the listings below see every plugged camera again.
  unsetenv("TROVENA_CAMERA");

  // An unplugged camera's nodes are gone: the rear camera moves up to "CAM1:"; with the last one
  // gone the machine has no camera (the test camera is no stand-in).
  cameras.Unplug(first);
  listed = ce::EnumerateCameras();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ("/dev/video2", listed[0].devicePath);
  // Zero open handles after several listings shows each one closes every node it opened.
  EXPECT_EQ(0, cameras.State(first).openHandles) << "the listing closes what it opens";
  cameras.Unplug(second);
  EXPECT_TRUE(ce::EnumerateCameras().empty());
}

// The capability list is each format's sizes and rates in the camera's own format order.
TEST_F(V4l2CameraTest, CapabilitiesFollowTheCamerasFormatsInOrder) {
  struct Cap {
    GUID subtype;
    LONG width, height;
    REFERENCE_TIME interval;
  };
  const GUID& yuy2 = MEDIASUBTYPE_YUY2;
  const GUID& mjpg = MEDIASUBTYPE_MJPG;
  // Default spec, YUYV first: YUYV has 640x480 and 1280x720, MJPEG also 1920x1080, each size at 30
  // then 15 fps.
  const std::vector<Cap> yuyvThenMjpeg = {
      {yuy2, 640, 480, k30},    {yuy2, 640, 480, k15},    {yuy2, 1280, 720, k30},  {yuy2, 1280, 720, k15},
      {mjpg, 640, 480, k30},    {mjpg, 640, 480, k15},    {mjpg, 1280, 720, k30},  {mjpg, 1280, 720, k15},
      {mjpg, 1920, 1080, k30},  {mjpg, 1920, 1080, k15}};
  // The MJPEG-first order: the six MJPEG entries (from index 4 on) followed by the four YUYV ones.
  std::vector<Cap> mjpegThenYuyv(yuyvThenMjpeg.begin() + 4, yuyvThenMjpeg.end());
  mjpegThenYuyv.insert(mjpegThenYuyv.end(), yuyvThenMjpeg.begin(), yuyvThenMjpeg.begin() + 4);
  struct Row {
    const char* label;
    CameraSpec spec;
    std::vector<Cap> expected;
  };
  const Row rows[] = {{"YUYV first", CameraSpec{}, yuyvThenMjpeg}, {"MJPEG first", MjpegFirst(), mjpegThenYuyv}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // One camera is plugged per row, so it is CAM1: each time; it is unplugged at the end of the
    // row.
    const int plugged = cameras.Plug(row.spec);
    {
      HRESULT loaded = E_UNEXPECTED;
      auto camera = MakeCamera(L"CAM1:", &loaded);
      ASSERT_EQ(S_OK, loaded);
      auto config = StreamConfig(camera.Get());
      int count = 0, size = 0;
      ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
      ASSERT_EQ(row.expected.size(), static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(S_OK, config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)));
        const Cap& want = row.expected[static_cast<size_t>(i)];
        EXPECT_TRUE(type->subtype == want.subtype);
        EXPECT_EQ(want.width, VideoInfo(*type).bmiHeader.biWidth);
        // The absolute height is compared, since a type may be top-down with a negative height.
        EXPECT_EQ(want.height, std::abs(VideoInfo(*type).bmiHeader.biHeight));
        EXPECT_EQ(want.interval, VideoInfo(*type).AvgTimePerFrame);
        // MinFrameInterval equals the type's frame time: each capability carries a single rate.
        EXPECT_EQ(want.interval, caps.MinFrameInterval);
        DeleteMediaType(type);
      }
    }
    cameras.Unplug(plugged);
  }
}

TEST_F(V4l2CameraTest, StreamsTheChosenFormatAtItsRateInTheBuffersGranted) {
  struct Row {
    const char* label;
    GUID subtype;
    LONG width, height;
    int fps;
    uint32_t pixelFormat;
  };
  const Row rows[] = {
      {"YUYV VGA at 30", MEDIASUBTYPE_YUY2, 640, 480, 30, V4L2_PIX_FMT_YUYV},
      {"YUYV 720p at 15", MEDIASUBTYPE_YUY2, 1280, 720, 15, V4L2_PIX_FMT_YUYV},
      {"MJPEG 720p at 30", MEDIASUBTYPE_MJPG, 1280, 720, 30, V4L2_PIX_FMT_MJPEG},
      {"MJPEG 1080p at 15", MEDIASUBTYPE_MJPG, 1920, 1080, 15, V4L2_PIX_FMT_MJPEG},
  };
  // One default camera serves every row; each row opens and releases its own filter.
  const int plugged = cameras.Plug();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    {
      auto camera = MakeCamera();
      ASSERT_TRUE(ChooseFormat(camera.Get(), row.subtype, row.width, row.height, row.fps));
      harness::FilterHarness h(camera.Get());
      ASSERT_EQ(S_OK, h.ConnectOutput());
      ASSERT_EQ(S_OK, h.Run());
      ASSERT_TRUE(h.WaitForSamples(3));

      // Read while running, so it shows what the backend set on the device.
      const camemu::CameraState state = cameras.State(plugged);
      EXPECT_TRUE(state.streaming);
      EXPECT_EQ(row.pixelFormat, state.pixelFormat);
      EXPECT_EQ(uint32_t(row.width), state.width);
      EXPECT_EQ(uint32_t(row.height), state.height);
      EXPECT_EQ(1u, state.intervalNumerator);
      // V4L2 states the frame period as a fraction, 1 / fps.
      EXPECT_EQ(uint32_t(row.fps), state.intervalDenominator);
      // The camera grants fewer buffers than asked, and streaming must still work with what it
      // grants.
      EXPECT_LT(state.buffersGranted, state.buffersAsked) << "the camera granted fewer buffers";
      ASSERT_EQ(S_OK, h.Stop());

      const auto samples = h.Samples();
      for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const harness::CollectedSample& sample = samples[i];
        // The camera's microsecond stamps, counted from the first frame.
        EXPECT_NEAR(static_cast<double>(i) * UNITS / row.fps, static_cast<double>(sample.start), 10.0);
        if (row.subtype == MEDIASUBTYPE_MJPG) {
          // An MJPEG sample is smaller than one raw frame, since its size is bytesused, not the
          // buffer length.
          EXPECT_LT(sample.data.size(), static_cast<size_t>(row.width * row.height * 2)) << "bytesused, not the buffer";
        } else {
          // YUYV is exactly 2 bytes per pixel: 640 * 480 * 2 = 614400 at VGA.
          EXPECT_EQ(static_cast<size_t>(row.width * row.height * 2), sample.data.size());
        }
        const RgbPicture picture = PictureOf(sample, row.subtype, row.width, row.height);
        EXPECT_TRUE(camemu::ShowsBars(picture));
        // The number drawn into each picture equals its index, so no frame was lost or repeated.
        EXPECT_EQ(static_cast<int>(i), camemu::FrameNumber(picture));
      }
      // After Stop the device no longer streams.
      EXPECT_FALSE(cameras.State(plugged).streaming);
    }
    // Once the filter is released, no handle or buffer mapping on the device is left.
    const camemu::CameraState released = cameras.State(plugged);
    EXPECT_EQ(0, released.openHandles);
    EXPECT_EQ(0, released.mappings);
  }
}

// The camera streams MJPEG, yet the samples checked are 1280x720 RGB565, so they must pass through
// a decoder.
TEST_F(V4l2CameraTest, MjpegFramesReachAnRgbRendererThroughTheDecompressor) {
  struct Row {
    const char* label;
    bool huffmanTables;
  };
  for (const Row& row : {Row{"complete JPEG", true}, Row{"JPEG without Huffman tables", false}}) {
    SCOPED_TRACE(row.label);
    CameraSpec spec = MjpegFirst();
    // Without Huffman tables the camera sends JPEGs that omit them; both rows must decode to the
    // same bars and frame numbers.
    spec.huffmanTables = row.huffmanTables;
    const int plugged = cameras.Plug(spec);
    {
      auto camera = MakeCamera();
      ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_MJPG, 1280, 720, 30));
      harness::FilterHarness h(camera.Get());
      CMediaType rgb(&MEDIATYPE_Video);
      rgb.SetSubtype(&MEDIASUBTYPE_RGB565);
      ASSERT_EQ(S_OK, h.ConnectOutput({rgb}, true));
      ASSERT_EQ(S_OK, h.Run());
      ASSERT_TRUE(h.WaitForSamples(2));
      ASSERT_EQ(S_OK, h.Stop());
      const auto samples = h.Samples();
      for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The samples are RGB565, so PictureOf reads their words directly.
        const RgbPicture picture = PictureOf(samples[i], MEDIASUBTYPE_RGB565, 1280, 720);
        EXPECT_TRUE(camemu::ShowsBars(picture));
        EXPECT_EQ(static_cast<int>(i), camemu::FrameNumber(picture));
      }
    }
    cameras.Unplug(plugged);
  }
}

TEST_F(V4l2CameraTest, FlaggedFramesAreDropped) {
  struct Row {
    const char* label;
    CameraSpec spec;
    GUID subtype;
  };
  CameraSpec yuyv;
  // With damagedEvery = 3, frames 2 and 5 come flagged, as the comment below says.
  yuyv.damagedEvery = 3;
  CameraSpec mjpeg = MjpegFirst();
  mjpeg.damagedEvery = 3;
  for (const Row& row : {Row{"YUYV", yuyv, MEDIASUBTYPE_YUY2}, Row{"MJPEG", mjpeg, MEDIASUBTYPE_MJPG}}) {
    SCOPED_TRACE(row.label);
    const int plugged = cameras.Plug(row.spec);
    {
      auto camera = MakeCamera();
      ASSERT_TRUE(ChooseFormat(camera.Get(), row.subtype, 640, 480, 30));
      harness::FilterHarness h(camera.Get());
      ASSERT_EQ(S_OK, h.ConnectOutput());
      ASSERT_EQ(S_OK, h.Run());
      ASSERT_TRUE(h.WaitForSamples(4));
      ASSERT_EQ(S_OK, h.Stop());
      // Frames 2 and 5 came flagged: they are not among the samples, and the times show the gap.
      const auto samples = h.Samples();
      // The frame numbers expected once 2 and 5 are gone.
      const int numbers[] = {0, 1, 3, 4};
      for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(numbers[i], camemu::FrameNumber(PictureOf(samples[i], row.subtype, 640, 480)));
        // Each sample keeps its own frame's stamp: frame 3 starts at 3 * 333333 = 999999, so the
        // gap shows in the times.
        EXPECT_NEAR(static_cast<double>(numbers[i]) * k30, static_cast<double>(samples[i].start), 10.0);
      }
      // The camera reports that it flagged at least one frame.
      EXPECT_GE(cameras.State(plugged).framesDamaged, 1u);
    }
    cameras.Unplug(plugged);
  }
}

TEST_F(V4l2CameraTest, ZoomIsSetWhereTheCameraHasItAndRefusedWhereNot) {
  CameraSpec withZoom, withoutZoom;
  withoutZoom.zoom = false;
  const int zoomed = cameras.Plug(withZoom);
  const int plain = cameras.Plug(withoutZoom);

  // CAM1: is the zoomed camera because it was plugged first.
  auto camera = MakeCamera(L"CAM1:");
  auto control = camera.As<IAMCameraControl>(IID_IAMCameraControl);
  LONG min = 0, max = 0, step = 0, def = 0, flags = 0, value = 0;
  ASSERT_EQ(S_OK, control->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags));
  EXPECT_EQ(100, min);
  EXPECT_EQ(500, max);
  EXPECT_EQ(10, step);
  EXPECT_EQ(200, def);
  EXPECT_EQ(CameraControl_Flags_Manual, flags);
  // The device holds 300, not the default 200 GetRange reported: asking for the range does not
  // touch the device.
  ASSERT_EQ(300, cameras.State(zoomed).zoom);
  EXPECT_EQ(S_OK, control->Set(CameraControl_Zoom, min, CameraControl_Flags_Manual));
  // Set writes through to the device at once.
  EXPECT_EQ(100, cameras.State(zoomed).zoom);
  EXPECT_EQ(S_OK, control->Get(CameraControl_Zoom, &value, &flags));
  EXPECT_EQ(100, value);
  // 510 is past the maximum of 500 and is refused.
  EXPECT_EQ(E_INVALIDARG, control->Set(CameraControl_Zoom, max + 10, CameraControl_Flags_Manual));

  auto other = MakeCamera(L"CAM2:");
  auto otherControl = other.As<IAMCameraControl>(IID_IAMCameraControl);
  // On the camera without zoom, GetRange, Set and Get all give E_PROP_ID_UNSUPPORTED.
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, otherControl->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, otherControl->Set(CameraControl_Zoom, 100, CameraControl_Flags_Manual));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED, otherControl->Get(CameraControl_Zoom, &value, &flags));
  // The failed Set left that camera's zoom at 300.
  EXPECT_EQ(300, cameras.State(plain).zoom);
}

TEST_F(V4l2CameraTest, UnplugEndsTheStreamWithTheDeviceErrorAndLeavesNothingOpen) {
  struct Row {
    const char* label;
    bool paced;  // paced: the test unplugs while the backend waits in poll; else DQBUF fails
  };
  for (const Row& row : {Row{"seen by DQBUF", false}, Row{"seen by poll", true}}) {
    SCOPED_TRACE(row.label);
    CameraSpec spec;
    // Unpaced, the camera vanishes after frame 3, so the next DQBUF fails.
    if (!row.paced) spec.unplugAfterFrames = 3;
    // Paced, frames come only as Advance moves the emulated clock.
    cameras.SetPaced(row.paced);
    const int plugged = cameras.Plug(spec);
    {
      auto camera = MakeCamera();
      ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_YUY2, 640, 480, 30));
      harness::FilterHarness h(camera.Get());
      ASSERT_EQ(S_OK, h.ConnectOutput());
      ASSERT_EQ(S_OK, h.Run());
      if (row.paced) {
        // Frame 0 is due at once, frames 1 and 2 a period apart each.
        ASSERT_TRUE(h.WaitForSamples(1));
        for (size_t n = 2; n <= 3; ++n) {
          // 33334 microseconds is just over one 1/30 s period (33333.3), so exactly one more frame
          // falls due each time.
          cameras.Advance(std::chrono::microseconds(33334));
          ASSERT_TRUE(h.WaitForSamples(n));
        }
        // Unplugged while the backend waits for frame 3, which is never due.
        cameras.Unplug(plugged);
      }
      LONG_PTR reason = 0;
      ASSERT_TRUE(h.WaitForEvent(EC_ERRORABORT, &reason));
      // The abort event carries ERROR_DEV_NOT_EXIST as an HRESULT.
      EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST), static_cast<HRESULT>(reason));
      // End of stream follows the error.
      EXPECT_TRUE(h.WaitForEndOfStream());
      // Both rows deliver three frames before the loss.
      EXPECT_EQ(3u, h.Samples().size());
      EXPECT_EQ(S_OK, h.Stop());
    }
    // Pacing is turned off before the replugged camera streams below and before the next row.
    cameras.SetPaced(false);
    const camemu::CameraState state = cameras.State(plugged);
    EXPECT_FALSE(state.plugged);
    EXPECT_EQ(0, state.openHandles);
    EXPECT_EQ(0, state.mappings);
    // The camera's node is gone, so nothing is listed.
    EXPECT_TRUE(ce::EnumerateCameras().empty()) << "the node is gone, and no test camera stands in";

    // Plugged back, the camera takes its node again and streams.
    const int again = cameras.Plug();
    // Plugged again, the camera reuses the freed /dev/video0.
    EXPECT_EQ("/dev/video0", cameras.State(again).node);
    {
      auto camera = MakeCamera();
      harness::FilterHarness h(camera.Get());
      ASSERT_EQ(S_OK, h.ConnectOutput());
      ASSERT_EQ(S_OK, h.Run());
      // Streams with no format chosen, on the fresh filter's default.
      EXPECT_TRUE(h.WaitForSamples(2));
      EXPECT_EQ(S_OK, h.Stop());
    }
    cameras.Unplug(again);
  }
}

}  // namespace
}  // namespace filtertest
