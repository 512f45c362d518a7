// The converters inserted by intelligent connect: the test camera to a renderer that takes only
// YV12, RenderStream through an intermediate filter, and MJPEG into a YUV filter.
#include "FiltersTestSupport.h"
#include "JpegFixture.h"

#include <ce/dshow_base.h>

#include <atomic>

namespace filtertest {
namespace {

// Adds nothing beyond FiltersTest.
class IntelligentConnectTest : public FiltersTest {};

// Only the major type and subtype are set, a partial pattern for the sink's accepted list.
CMediaType Pattern(const GUID& subtype) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  return type;
}

// The classes of the graph's filters, in EnumFilters order.
std::vector<CLSID> FilterClasses(IGraphBuilder* graph) {
  std::vector<CLSID> classes;
  ce::ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(filters.Receive()))) return classes;
  IBaseFilter* filter = nullptr;
  ULONG fetched = 0;
  while (filters->Next(1, &filter, &fetched) == S_OK) {
    CLSID id = GUID_NULL;
    filter->GetClassID(&id);
    classes.push_back(id);
    filter->Release();
  }
  return classes;
}

// Each match adds the bool true as 1.
int Count(const std::vector<CLSID>& classes, REFCLSID wanted) {
  int n = 0;
  for (const CLSID& id : classes) n += id == wanted;
  return n;
}

// Passes video through unchanged, counting the samples.
class PassThrough : public CTransInPlaceFilter {
 public:
  PassThrough() : CTransInPlaceFilter(NAME("Pass-through"), nullptr, GUID_NULL, nullptr, false) {}
  // Any video subtype is accepted, so the camera's format can reach it unchanged.
  HRESULT CheckInputType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The count is atomic because Transform runs on the streaming thread while the test thread reads
  // it.
  HRESULT Transform(IMediaSample*) override {
    ++samples;
    return S_OK;
  }
  std::atomic<int> samples{0};
};

// From RGB the integer matrix lands within one step of the bars' values.
void ExpectBarsInYv12(const std::vector<BYTE>& picture, LONG w, LONG h, int tolerance) {
  constexpr Yuv kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                            {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  ASSERT_EQ(static_cast<size_t>(w * h * 3 / 2), picture.size());
  for (int bar = 0; bar < 8; ++bar) {
    SCOPED_TRACE(bar);
    const Yuv got = Yv12At(picture, w, h, bar * (w / 8) + 4, 10);
    EXPECT_NEAR(kBars[bar].y, got.y, tolerance);
    EXPECT_NEAR(kBars[bar].u, got.u, tolerance);
    EXPECT_NEAR(kBars[bar].v, got.v, tolerance);
  }
}

// The camera gives YUY2 and the sink takes only YV12, so connecting must place the colour
// converter between them.
TEST_F(IntelligentConnectTest, ColourConverterGoesBetweenTheCameraAndAYv12Renderer) {
  auto camera = MakeCamera();
  ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_YUY2, 320, 240, 30));
  harness::FilterHarness h(camera.Get(), L"Source");
  ASSERT_EQ(S_OK, h.ConnectOutput({Pattern(MEDIASUBTYPE_YV12)}, true));

  const std::vector<CLSID> classes = FilterClasses(h.Graph());
  // The existing comment names the four filters expected: camera, harness source and sink, and
  // converter.
  EXPECT_EQ(4u, classes.size());  // camera, harness source and sink, converter
  EXPECT_EQ(1, Count(classes, CLSID_Colour));
  EXPECT_TRUE(h.Sink()->Pin()->CurrentMediaType().subtype == MEDIASUBTYPE_YV12);

  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(2));
  ASSERT_EQ(S_OK, h.Stop());
  const auto samples = h.Samples();
  // The second frame is checked with no tolerance.
  ExpectBarsInYv12(samples[1].data, 320, 240, 0);
  // The second sample starts one frame time, UNITS / 30, in.
  EXPECT_EQ(UNITS / 30, samples[1].start);
}

TEST_F(IntelligentConnectTest, RenderStreamConnectsThroughTheIntermediate) {
  auto camera = MakeCamera();
  ASSERT_TRUE(ChooseFormat(camera.Get(), MEDIASUBTYPE_RGB565, 320, 240, 30));
  harness::FilterHarness h(camera.Get(), L"Source");
  // The test's own reference keeps the filter alive through its reads after Stop. It is dropped at
  // the end with NonDelegatingRelease.
  auto* passThrough = new PassThrough();
  passThrough->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, h.Graph()->AddFilter(passThrough, L"Grabber"));
  // With only YV12 accepted, RenderStream must add a converter after the pass-through.
  h.Sink()->accepted = {Pattern(MEDIASUBTYPE_YV12)};

  ce::ComPtr<ICaptureGraphBuilder2> capture;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(capture.Receive())));
  ASSERT_EQ(S_OK, capture->SetFiltergraph(h.Graph()));
  ASSERT_EQ(S_OK, capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), passThrough,
                                        h.Sink()));
  // The camera's RGB565 reaches the intermediate as it is; the converter follows it.
  AM_MEDIA_TYPE intermediate{};
  // ConnectionMediaType fills the caller's structure; FreeMediaType releases its format block
  // afterwards.
  ASSERT_EQ(S_OK, FirstPin(passThrough, PINDIR_INPUT)->ConnectionMediaType(&intermediate));
  EXPECT_TRUE(intermediate.subtype == MEDIASUBTYPE_RGB565);
  FreeMediaType(intermediate);
  EXPECT_EQ(1, Count(FilterClasses(h.Graph()), CLSID_Colour));

  ASSERT_EQ(S_OK, h.Run());
  ASSERT_TRUE(h.WaitForSamples(3));
  ASSERT_EQ(S_OK, h.Stop());
  // Every sample reaching the sink passed through the intermediate, so it counted at least the
  // three waited for.
  EXPECT_GE(passThrough->samples.load(), 3);
  ExpectBarsInYv12(h.Samples()[2].data, 320, 240, 1);
  passThrough->NonDelegatingRelease();
}

// The converter's input is offered only MJPEG, so connecting must place the MJPEG decoder before
// it, and the converter ends up with YUY2.
TEST_F(IntelligentConnectTest, MjpegDecompressorGoesBeforeAYuvInput) {
  auto converter = MakeFilter(CLSID_Colour);
  harness::FilterHarness h(converter.Get());
  CMediaType mjpeg = harness::VideoType(MEDIASUBTYPE_MJPG, kJpegWidth, kJpegHeight, 24);
  // Compressed frames vary in size, so the type is marked variable-size.
  mjpeg.SetVariableSize();
  ASSERT_EQ(S_OK, h.ConnectInput({mjpeg}, true, 1 << 16));
  ASSERT_EQ(S_OK, h.ConnectOutput({Pattern(MEDIASUBTYPE_YV12)}));
  EXPECT_EQ(1, Count(FilterClasses(h.Graph()), CLSID_MjpegDec));
  EXPECT_TRUE(h.InputType().subtype == MEDIASUBTYPE_YUY2);

  ASSERT_EQ(S_OK, h.Run());
  ASSERT_EQ(S_OK, h.Push(StripesJpeg(TJSAMP_420), 0, 1));
  ASSERT_TRUE(h.WaitForSamples(1));
  ASSERT_EQ(S_OK, h.Stop());
  const auto picture = h.Samples()[0].data;
  ASSERT_EQ(static_cast<size_t>(kJpegWidth * kJpegHeight * 3 / 2), picture.size());
  // Tolerances of 3 and 4 leave room for JPEG losses; (8, 8) and (56, 8) probe a white and a black
  // stripe.
  EXPECT_NEAR(235, Yv12At(picture, kJpegWidth, kJpegHeight, 8, 8).y, 3);
  EXPECT_NEAR(16, Yv12At(picture, kJpegWidth, kJpegHeight, 56, 8).y, 3);
  EXPECT_NEAR(240, Yv12At(picture, kJpegWidth, kJpegHeight, 24, 8).v, 4);  // red
}

}  // namespace
}  // namespace filtertest
