// The video capture filter on a real V4L2 camera; skipped on machines without one.
#include "FiltersTestSupport.h"

namespace filtertest {
namespace {

// The base fixture runs first; the listing then decides whether a real camera is present.
class V4l2CaptureTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    ce::SetTestCameraCount(-1);
    const auto cameras = ce::EnumerateCameras();
    // Skips when nothing is listed or the first camera listed is the test camera.
    if (cameras.empty() || cameras.front().testCamera) GTEST_SKIP() << "no V4L2 camera";
  }
};

TEST_F(V4l2CaptureTest, ListsFormatsAndStreamsFrames) {
  HRESULT loaded = E_UNEXPECTED;
  auto camera = MakeCamera(L"CAM1:", &loaded);
  ASSERT_EQ(S_OK, loaded);
  auto config = StreamConfig(camera.Get());
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(S_OK, config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)));
    // Whatever the device lists, each offered subtype must be one of these five.
    EXPECT_TRUE(type->subtype == MEDIASUBTYPE_YUY2 || type->subtype == MEDIASUBTYPE_UYVY ||
                type->subtype == MEDIASUBTYPE_YVYU || type->subtype == MEDIASUBTYPE_RGB565 ||
                type->subtype == MEDIASUBTYPE_MJPG);
    // Every capability has a positive frame time.
    EXPECT_GT(VideoInfo(*type).AvgTimePerFrame, 0);
    DeleteMediaType(type);
  }

  auto control = camera.As<IAMCameraControl>(IID_IAMCameraControl);
  LONG min, max, step, def, flags;
  const HRESULT zoom = control->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags);
  // Zoom may or may not exist on a real camera; either answer passes.
  EXPECT_TRUE(zoom == S_OK || zoom == E_PROP_ID_UNSUPPORTED);

  // Through whatever converter a YV12 renderer needs.
  harness::FilterHarness h(camera.Get());
  CMediaType yv12(&MEDIATYPE_Video);
  yv12.SetSubtype(&MEDIASUBTYPE_YV12);
  // YV12 is not among the subtypes checked above, so the samples must pass through a converter.
  ASSERT_EQ(S_OK, h.ConnectOutput({yv12}, true));
  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(3));
  ASSERT_EQ(S_OK, h.Stop());
  const auto samples = h.Samples();
  // Frame times rise between the first and third sample.
  EXPECT_LT(samples[0].start, samples[2].start);
}

}  // namespace
}  // namespace filtertest
