// Camera capabilities: the format texts and their listing, the choice of the wanted one and the
// zoom, on fake stream configurations and on the platform's test camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ce/device.h>
#include <ce/dshow_base.h>

#include "CameraSettings.h"
#include "LogCapture.h"

namespace {

// ---- Fakes -------------------------------------------------------------------------------------

// One capability of the fake stream configuration.
struct Cap {
  // Each default describes a 320 x 240 YUY2 video capability with a full VIDEOINFOHEADER block and
  // a frame time of 666666 (100 ns units). That is 10,000,000 / 666666 = 15 frames per second
  // truncated, so an unmodified Cap lists as "320 x 240 @ 15".
  LONG width = 320;
  LONG height = 240;
  REFERENCE_TIME avgTimePerFrame = 666666;
  GUID subtype = MEDIASUBTYPE_YUY2;
  // Size of the format block that GetStreamCaps allocates. A value of 0 leaves pbFormat null and
  // cbFormat 0, and a value below the header size gives a truncated block.
  ULONG formatBytes = sizeof(VIDEOINFOHEADER);
  GUID majortype = MEDIATYPE_Video;
  GUID formattype = FORMAT_VideoInfo;
  // Returned by GetStreamCaps before any type is built. With givesType false and result S_OK, the
  // call succeeds but hands back a null type.
  HRESULT result = S_OK;
  bool givesType = true;
};

// Serves the caps vector by index through the capability calls and records which capability the
// code under test applies with SetFormat.
class FakeStreamConfig : public ce::ComObject<IAMStreamConfig> {
 public:
  std::vector<Cap> caps;
  // Reported as the capability record size. A test sets another value to make the code under test
  // reject the configuration before reading any capability.
  int capsSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  std::vector<std::string> setFormats;  // "subtype index" of each SetFormat, by the type's width tag

  // Records only the index tag and always succeeds, so setFormats lists the applied capabilities
  // in call order.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override {
    // The capability index rides in the format's dwBitRate.
    setFormats.push_back(std::to_string(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->dwBitRate));
    return S_OK;
  }
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
  // The count always follows caps, so a test changes the capabilities just by assigning the
  // vector.
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
    *count = static_cast<int>(caps.size());
    *size = capsSize;
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* scc) override {
    // at() throws std::out_of_range, so any index past the reported count fails the test instead
    // of reading stray memory.
    const Cap& cap = caps.at(static_cast<size_t>(index));
    *type = nullptr;
    // The capability record gets filler bytes only, so nothing in it carries a real value.
    memset(scc, 0xCD, sizeof(VIDEO_STREAM_CONFIG_CAPS));
    // Failing or type-less capabilities return here with *type already null and nothing allocated
    // for the caller to free.
    if (FAILED(cap.result) || !cap.givesType) return cap.result;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *mt = AM_MEDIA_TYPE{};
    mt->majortype = cap.majortype;
    mt->subtype = cap.subtype;
    mt->formattype = cap.formattype;
    VIDEOINFOHEADER info{};
    info.dwBitRate = static_cast<DWORD>(index);
    info.AvgTimePerFrame = cap.avgTimePerFrame;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cap.width;
    info.bmiHeader.biHeight = cap.height;
    // With formatBytes 0, pbFormat stays null and cbFormat stays 0 from the zeroed AM_MEDIA_TYPE.
    if (cap.formatBytes > 0) {
      // Exactly the block size asked for: a short block is short in memory too.
      mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cap.formatBytes));
      // Only the leading formatBytes bytes of the header are copied, so a short block holds a
      // partial header.
      memcpy(mt->pbFormat, &info, std::min<size_t>(cap.formatBytes, sizeof(info)));
      mt->cbFormat = cap.formatBytes;
    }
    *type = mt;
    return S_OK;
  }
};

// Only FindInterface does anything. It hands out the test's stream configuration through
// QueryInterface, and every other method returns E_NOTIMPL.
class FakeCaptureBuilder : public ce::ComObject<ICaptureGraphBuilder2> {
 public:
  explicit FakeCaptureBuilder(IAMStreamConfig* config) : m_config(config) {}
  HRESULT findResult = S_OK;

  STDMETHODIMP FindInterface(const GUID* category, const GUID* type, IBaseFilter*, REFIID iid, void** object) override {
    // Checks that the code under test asks for the capture pin category with no media type.
    EXPECT_EQ(PIN_CATEGORY_CAPTURE, *category);
    EXPECT_EQ(nullptr, type);
    // A failing findResult makes the lookup fail before any capability is read.
    if (FAILED(findResult)) return findResult;
    return m_config->QueryInterface(iid, object);
  }
  STDMETHODIMP SetFiltergraph(IGraphBuilder*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFiltergraph(IGraphBuilder**) override { return E_NOTIMPL; }
  STDMETHODIMP SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP RenderStream(const GUID*, const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD,
                             WORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AllocCapFile(LPCOLESTR, DWORDLONG) override { return E_NOTIMPL; }
  STDMETHODIMP CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) override { return E_NOTIMPL; }
  STDMETHODIMP FindPin(IUnknown*, PIN_DIRECTION, const GUID*, const GUID*, BOOL, int, IPin**) override {
    return E_NOTIMPL;
  }

 private:
  // Not reference-counted here. Fixture releases the builder before the configuration, so this
  // pointer never outlives its target.
  IAMStreamConfig* m_config;  // the test's
};

DEFINE_GUID(CLSID_FakeCamera, 0x7E570201, 0x3333, 0x4444, 0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01);

// A pinless filter with an optional zoom control.
class FakeCamera : public CBaseFilter, public IAMCameraControl {
 public:
  FakeCamera() : CBaseFilter(NAME("Fake camera"), nullptr, &m_lock, CLSID_FakeCamera) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override {
    // IAMCameraControl is exposed only while hasControl is set. Otherwise the base filter answers,
    // and the test expects E_NOINTERFACE in that case.
    if (iid == IID_IAMCameraControl && hasControl) return GetInterface(static_cast<IAMCameraControl*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }
  // The fake has no pins, so the fake stream configuration is reached only through the fake
  // builder, not through the filter.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* def, LONG* flags) override {
    // Only zoom succeeds, with range 10..50, step 5 and default 20. A failing rangeResult is
    // returned as given, and any other property gets E_FAIL.
    if (property != CameraControl_Zoom || FAILED(rangeResult)) return FAILED(rangeResult) ? rangeResult : E_FAIL;
    *min = 10, *max = 50, *step = 5, *def = 20, *flags = CameraControl_Flags_Manual;
    return S_OK;
  }
  STDMETHODIMP Set(LONG property, LONG value, LONG flags) override {
    // Every call is recorded before setResult is returned, so a refused set still counts as one
    // call.
    sets.push_back({property, value, flags});
    return setResult;
  }
  STDMETHODIMP Get(LONG, LONG*, LONG*) override { return E_NOTIMPL; }

  bool hasControl = true;
  HRESULT rangeResult = S_OK;
  HRESULT setResult = S_OK;
  struct Call {
    LONG property, value, flags;
  };
  std::vector<Call> sets;

 private:
  CCritSec m_lock;
};

// Builds one fake camera, configuration and builder per test. The camera is held through its
// non-delegating reference and dropped the same way in the destructor.
struct Fixture {
  Fixture() {
    camera = new FakeCamera();
    camera->NonDelegatingAddRef();
    config = new FakeStreamConfig();
    capture = new FakeCaptureBuilder(config);
  }
  ~Fixture() {
    capture->Release();
    config->Release();
    camera->NonDelegatingRelease();
  }
  // Runs the listing on a fresh vector, checks that the returned vector equals the one filled in,
  // and returns the filled one.
  std::vector<std::string> List(const std::string& wanted = "") {
    std::vector<std::string> list;
    std::vector<std::string> returned = GetCameraSettingsImpl(list, capture, camera, wanted);
    EXPECT_EQ(list, returned);
    return list;
  }
  FakeCamera* camera;
  FakeStreamConfig* config;
  FakeCaptureBuilder* capture;
};

using Texts = std::vector<std::string>;

// ---- Listing on fake configurations -----------------------------------------------------------

TEST(CameraSettingsTest, FormatTexts) {
  // Rate is 10,000,000 divided by AvgTimePerFrame, truncated. For example, 333334 gives 29.9999,
  // printed as 29, and 20000000 gives 0.5, printed as 0. A frame time of 0 prints 0, and a
  // negative height prints as its absolute value.
  struct Row {
    const char* label;
    LONG width, height;
    REFERENCE_TIME avgTimePerFrame;
    const char* text;
  } rows[] = {
      {"15 frames per second", 320, 240, 666666, "320 x 240 @ 15"},
      {"rate truncated", 640, 480, 333334, "640 x 480 @ 29"},
      {"top-down height printed as its size", 176, -144, 400000, "176 x 144 @ 25"},
      {"no frame time gives rate 0", 320, 240, 0, "320 x 240 @ 0"},
      {"slower than one frame per second", 320, 240, 20000000, "320 x 240 @ 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    VIDEOINFOHEADER info{};
    info.bmiHeader.biWidth = row.width;
    info.bmiHeader.biHeight = row.height;
    info.AvgTimePerFrame = row.avgTimePerFrame;
    EXPECT_EQ(row.text, FormatText(info));
  }
}

TEST(CameraSettingsTest, ListsDistinctVideoInfoFormatsInFirstSeenOrder) {
  LogCapture log;
  Fixture f;
  Cap audio;
  audio.majortype = MEDIATYPE_Audio;
  Cap block87, block88, noBlock, otherFormat, noWidth, failed, noType, zeroRate;
  block87.width = 160, block87.height = 120, block87.formatBytes = 87;
  block88.width = 176, block88.height = 144, block88.formatBytes = 88;
  noBlock.formatBytes = 0;
  otherFormat.formattype = FORMAT_VideoInfo2;
  noWidth.width = 0;
  failed.result = E_FAIL;
  noType.givesType = false;
  zeroRate.avgTimePerFrame = 0;
  Cap rgb;
  rgb.subtype = MEDIASUBTYPE_RGB565;  // same text as the first: not listed again
  Cap large;
  // 10,000,000 / 333333 is 30.00003, so this capability lists as "640 x 480 @ 30".
  large.width = 640, large.height = 480, large.avgTimePerFrame = 333333;
  f.config->caps = {Cap{}, audio, block87, block88, noBlock, otherFormat, noWidth, failed, noType, zeroRate, rgb, large};

  // Order follows the capabilities. block88 is listed but block87 is not, zeroRate still lists
  // with rate 0, and rgb is dropped because its text repeats the first entry.
  EXPECT_EQ((Texts{"320 x 240 @ 15", "176 x 144 @ 15", "320 x 240 @ 0", "640 x 480 @ 30"}), f.List());
  // With no wanted text, no capability is applied.
  EXPECT_TRUE(f.config->setFormats.empty());

  // Three capabilities are not video-info formats; one capability fails.
  int assertions = 0, failures = 0;
  // Counts the bare assertions and the GetStreamCaps failure messages; the other unlisted
  // capabilities must log neither.
  for (const std::string& line : log.messages()) {
    if (line == "ASSERT Assert failed. Condition: false") ++assertions;
    if (line.rfind("ASSERT config->GetStreamCaps(formatIdx, &mt, (BYTE*)&scc) failed: ", 0) == 0) ++failures;
  }
  EXPECT_EQ(3, assertions);
  EXPECT_EQ(1, failures);
  // Each listed format is also logged with this indented prefix.
  EXPECT_NE(std::string::npos, log.text().find("    Supported video format: 640 x 480 @ 30"));
}

TEST(CameraSettingsTest, WantedTextAppliesTheFirstCapabilityWithIt) {
  Fixture f;
  Cap yuy2, rgb, other;
  rgb.subtype = MEDIASUBTYPE_RGB565;
  other.width = 640, other.height = 480;
  // Indexes 1 and 2 share the text "320 x 240 @ 15", so the first match decides which index is
  // applied.
  f.config->caps = {other, yuy2, rgb};
  struct Row {
    const char* label;
    const char* wanted;
    Texts applied;  // capability indexes given to SetFormat
  } rows[] = {
      {"first of two equal texts", "320 x 240 @ 15", {"1"}},
      {"the first capability", "640 x 480 @ 15", {"0"}},
      {"nothing matches", "800 x 600 @ 15", {}},
      {"empty text", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The fixture is shared across rows, so recorded SetFormat calls are cleared before each row.
    f.config->setFormats.clear();
    // The listing is the same whether or not a wanted text matched.
    EXPECT_EQ((Texts{"640 x 480 @ 15", "320 x 240 @ 15"}), f.List(row.wanted));
    EXPECT_EQ(row.applied, f.config->setFormats);
  }
}

// Each row builds its own fixture and log, so zoom calls and messages never carry over between
// rows.
TEST(CameraSettingsTest, ZoomGoesToItsMinimumAndItsFailuresDoNotStopTheListing) {
  struct Row {
    const char* label;
    bool hasControl;
    HRESULT range, set;
    size_t setCalls;
    std::string logged;
  } rows[] = {
      {"zoom set", true, S_OK, S_OK, 1, "+++ Camera zoom info: min=10, max=50, step=5, def=20, setting minimum one"},
      {"no camera controls", false, S_OK, S_OK, 0,
       "ASSERT Camera doesn't has any controls (" + GetErrorText(E_NOINTERFACE) +
           "). Condition: SUCCEEDED( __hares = ( camera->QueryInterface(IID_IAMCameraControl, (void**)&cameraControl) ) )"},
      {"no zoom", true, E_PROP_ID_UNSUPPORTED, S_OK, 0,
       "ASSERT Camera doesn't has zoom controls (" + GetErrorText(E_PROP_ID_UNSUPPORTED) +
           "). Condition: SUCCEEDED( __hares = ( cameraControl->GetRange(CameraControl_Zoom, &min, &max, &step, &def, "
           "&flags) ) )"},
      {"zoom refused", true, S_OK, E_INVALIDARG, 1,
       "ASSERT Camera zoom setting failed (" + GetErrorText(E_INVALIDARG) +
           "). Condition: SUCCEEDED( __hares = ( cameraControl->Set(CameraControl_Zoom, min, "
           "CameraControl_Flags_Manual) ) )"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCapture log;
    Fixture f;
    f.camera->hasControl = row.hasControl;
    f.camera->rangeResult = row.range;
    f.camera->setResult = row.set;
    f.config->caps = {Cap{}};
    // The format list comes back complete in every row, whatever the zoom step did.
    EXPECT_EQ(Texts{"320 x 240 @ 15"}, f.List());
    ASSERT_EQ(row.setCalls, f.camera->sets.size());
    if (row.setCalls) {
      EXPECT_EQ(CameraControl_Zoom, f.camera->sets[0].property);
      // The value set is the fake range's minimum, 10, not its default of 20.
      EXPECT_EQ(10, f.camera->sets[0].value);
      EXPECT_EQ(CameraControl_Flags_Manual, f.camera->sets[0].flags);
    }
    bool found = false;
    for (const std::string& line : log.messages()) found = found || line == row.logged;
    EXPECT_TRUE(found) << log.text();
  }
}

// When the stream configuration cannot be found or its record size differs, the listing is empty
// and no format is applied, even though the wanted text matches Cap{}.
TEST(CameraSettingsTest, FailuresBeforeTheCapabilitiesGiveAnEmptyList) {
  struct Row {
    const char* label;
    HRESULT find;
    int capsSize;
    std::string logged;
  } rows[] = {
      {"no stream configuration", E_NOINTERFACE, sizeof(VIDEO_STREAM_CONFIG_CAPS),
       "ASSERT capture->FindInterface(&PIN_CATEGORY_CAPTURE, 0, camera, IID_IAMStreamConfig, (void**)&config) failed: " +
           GetErrorText(E_NOINTERFACE) +
           ". Condition: SUCCEEDED( __hares = ( capture->FindInterface(&PIN_CATEGORY_CAPTURE, 0, camera, "
           "IID_IAMStreamConfig, (void**)&config) ) )"},
      {"another capability record size", S_OK, 124,
       "ASSERT Assert failed. Condition: capsSize == sizeof(VIDEO_STREAM_CONFIG_CAPS)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCapture log;
    Fixture f;
    f.capture->findResult = row.find;
    f.config->capsSize = row.capsSize;
    f.config->caps = {Cap{}};
    EXPECT_TRUE(f.List("320 x 240 @ 15").empty());
    EXPECT_TRUE(f.config->setFormats.empty());
    // The failure message must be the last thing logged, so nothing is listed after it.
    EXPECT_EQ(row.logged, log.last());
  }
}

// ---- The test camera ---------------------------------------------------------------------------

class TestCameraSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Selects the platform's test camera for every test in this fixture.
    setenv("TROVENA_CAMERA", "test", 1);
    // Paired with CoUninitialize in TearDown so each test leaves COM as it found it.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
  // The test camera's formats in the order the listing is expected to give them.
  const Texts testCameraFormats = {"640 x 480 @ 30", "640 x 480 @ 15", "320 x 240 @ 30",
                                   "320 x 240 @ 15", "1280 x 720 @ 30", "1280 x 720 @ 15"};
};

TEST_F(TestCameraSettings, ListsTheTestCameraFormats) {
  LogCapture log;
  EXPECT_EQ(testCameraFormats, GetCameraSettings());
  // A normal listing on the test camera logs no assertion at all.
  EXPECT_EQ(std::string::npos, log.text().find("ASSERT"));
}

TEST_F(TestCameraSettings, SelectsTheWantedFormatAndTheMinimumZoom) {
  LogCapture log;
  ce::ComPtr<IGraphBuilder> graph;
  ce::ComPtr<ICaptureGraphBuilder2> capture;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Receive())));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   reinterpret_cast<void**>(capture.Receive())));
  ASSERT_EQ(S_OK, capture->SetFiltergraph(graph.Get()));
  ce::ComPtr<IBaseFilter> camera;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(camera.Receive())));
  ASSERT_EQ(S_OK, graph->AddFilter(camera.Get(), L"Source"));
  auto control = camera.As<IAMCameraControl>(IID_IAMCameraControl);
  ASSERT_TRUE(control);
  LONG min = 0, max = 0, step = 0, def = 0, flags = 0;
  ASSERT_EQ(S_OK, control->GetRange(CameraControl_Zoom, &min, &max, &step, &def, &flags));
  // Zoom is first driven to its maximum, so finding it at the minimum later shows the listing set
  // it, unless the two are equal.
  ASSERT_EQ(S_OK, control->Set(CameraControl_Zoom, max, CameraControl_Flags_Manual));

  std::vector<std::string> list;
  EXPECT_EQ(testCameraFormats, GetCameraSettingsImpl(list, capture.Get(), camera.Get(), "320 x 240 @ 15"));

  LONG zoom = 0;
  ASSERT_EQ(S_OK, control->Get(CameraControl_Zoom, &zoom, &flags));
  EXPECT_EQ(min, zoom);
  ce::ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(S_OK, capture->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, camera.Get(), IID_IAMStreamConfig,
                                         reinterpret_cast<void**>(config.Receive())));
  AM_MEDIA_TYPE* chosen = nullptr;
  // GetFormat returns the format currently set, which is the one the listing applied for the
  // wanted text.
  ASSERT_EQ(S_OK, config->GetFormat(&chosen));
  ASSERT_EQ(FORMAT_VideoInfo, chosen->formattype);
  // The first capability of that text: YUY2.
  EXPECT_EQ(MEDIASUBTYPE_YUY2, chosen->subtype);
  EXPECT_EQ("320 x 240 @ 15", FormatText(*reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat)));
  // Frees both the format block and the media type returned by GetFormat.
  DeleteMediaType(chosen);
}

// A real camera, where the machine has one: its formats are listed.
TEST(V4l2CameraSettings, ListsAnAttachedCamera) {
  // Without the variable, enumeration reports real devices if the machine has any.
  unsetenv("TROVENA_CAMERA");
  const auto cameras = ce::EnumerateCameras();
  if (cameras.empty() || cameras.front().testCamera) {
    // The test camera selection is restored before skipping, so later tests still use it.
    setenv("TROVENA_CAMERA", "test", 1);
    GTEST_SKIP() << "no V4L2 camera";
  }
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const Texts formats = GetCameraSettings();
  EXPECT_FALSE(formats.empty());
  for (const std::string& text : formats) {
    int width = 0, height = 0, rate = 0;
    // Every listed text must parse back into width, height and rate.
    EXPECT_EQ(3, sscanf(text.c_str(), "%d x %d @ %d", &width, &height, &rate)) << text;
    EXPECT_GT(width, 0);
  }
  CoUninitialize();
  // Restores the test camera selection for the tests that follow.
  setenv("TROVENA_CAMERA", "test", 1);
}

}  // namespace
