// CSampleGrabber in the filter harness: the accepted-type negotiation, frames turned in the
// sample's buffer against index maps of the test's own, the callback's results and arguments,
// and a stop arriving while a frame is in the callback.
#include <gtest/gtest.h>

#include <ce/kernel.h>
#include <ce/shell.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Config.h"
#include "FilterHarness.h"
#include "LogCapture.h"
#include "SampleGrabber.h"

namespace {

// ---- The callback, configured and recorded by the tests -----------------------------------------

struct CallbackCall {
  // What the grabber passed in for one sample: both times after dereferencing, and the type-change
  // flag.
  REFERENCE_TIME start, stop;
  bool typeChanged;
};
// The callback runs on the streaming thread while the test reads on its own thread, so
// g_callbackResult and g_calls are used only under this lock.
std::mutex g_callbackLock;
// Returned by every callback, so a test chooses what the grabber does with the sample.
HRESULT g_callbackResult = S_OK;
std::vector<CallbackCall> g_calls;
// Called before the lock is taken, so a hook that blocks does not hold g_callbackLock.
std::function<void(IMediaSample*)> g_inCallback;  // runs inside the callback when set

// start and stop are dereferenced, so the grabber must pass valid pointers even for an untimed
// sample.
HRESULT RecordingCallback(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, bool typeChanged) {
  if (g_inCallback) g_inCallback(sample);
  std::lock_guard<std::mutex> guard(g_callbackLock);
  g_calls.push_back({*start, *stop, typeChanged});
  return g_callbackResult;
}

// ---- Fixture -------------------------------------------------------------------------------------

class SampleGrabberTest : public ::testing::Test {
 protected:
  // Each test starts with an unturned setup, an empty call log, and a new grabber.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // With the display at DMDO_270 the mounting angle alone decides the turn: 0 none, 270 a
    // quarter turn, 180 a half turn.
    SetDisplayOrientation(DMDO_270);
    // The attributes below go under USR/Application/, as Set writes them.
    config = std::make_unique<Config>("", "USR");
    Set("Rotation", "videoAngle", "0");
    Set("Rotation", "videoFlip", "0");
    Set("Camera", "type", "0");
    {
      // Cleared under the lock, matching the rule every reader of g_calls follows.
      std::lock_guard<std::mutex> guard(g_callbackLock);
      g_callbackResult = S_OK;
      g_calls.clear();
    }
    g_inCallback = nullptr;
    // grabber is the same object as control, cast so tests can reach CheckInputType and GetPin.
    control = CreateSampleGrabber();
    ASSERT_NE(nullptr, control);
    grabber = static_cast<CSampleGrabber*>(control);
  }
  // The harness goes first, so the graph is torn down before the test drops its own reference; the
  // config goes before CoUninitialize.
  void TearDown() override {
    harness.reset();
    if (control != nullptr) control->Release();
    g_inCallback = nullptr;
    config.reset();
    CoUninitialize();
  }

  // Only the orientation field is marked in dmFields, and CDS_RESET applies it now.
  static void SetDisplayOrientation(DWORD orientation) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = orientation;
    ASSERT_EQ(DISP_CHANGE_SUCCESSFUL, ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_RESET, nullptr));
  }
  void Set(const char* element, const char* attribute, const std::string& value) {
    ASSERT_TRUE(config->WriteAttribute(std::string("USR/Application/") + element, attribute, value));
  }
  // The grabber between the harness source offering the type and a sink taking anything.
  void Connect(const CMediaType& type, LONG bufferSize = 0) {
    // The harness is given the filter before the QueryInterface reference is released.
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    harness = std::make_unique<harness::FilterHarness>(filter, L"Grabber");
    filter->Release();
    // bufferSize 0 is passed on as it stands; Run is needed before any Push can deliver.
    ASSERT_EQ(S_OK, harness->ConnectInput({type}, false, bufferSize));
    ASSERT_EQ(S_OK, harness->ConnectOutput());
    ASSERT_EQ(S_OK, harness->Run());
  }
  // Returns a copy made under the lock, so the streaming thread can keep appending.
  std::vector<CallbackCall> Calls() {
    std::lock_guard<std::mutex> guard(g_callbackLock);
    return g_calls;
  }

  LogCapture log;
  std::unique_ptr<Config> config;
  ISampleGrabberControl* control = nullptr;
  CSampleGrabber* grabber = nullptr;  // the object behind control
  std::unique_ptr<harness::FilterHarness> harness;
};

// Sets only the three GUIDs, which is all the accepted-type check compares.
CMediaType Pattern(const GUID& major, const GUID& sub, const GUID& format) {
  CMediaType type;
  type.majortype = major;
  type.subtype = sub;
  type.formattype = format;
  return type;
}

// ---- Negotiation ----------------------------------------------------------------------------------

TEST_F(SampleGrabberTest, AcceptedTypeAcceptsEverythingAfterItsFirstNullGuid) {
  // Major, sub and format are compared in that order, and the first null GUID in the accepted type
  // ends the check; in the second row the subtype is null, so FORMAT_VideoInfo2 passes against
  // FORMAT_VideoInfo.
  const GUID null = GUID_NULL;
  struct Row {
    const char* label;
    CMediaType accepted;
    CMediaType offered;
    HRESULT result;
  } rows[] = {
      {"all null accepts anything", Pattern(null, null, null),
       Pattern(MEDIATYPE_Audio, MEDIASUBTYPE_NULL, FORMAT_None), S_OK},
      {"major only: any subtype", Pattern(MEDIATYPE_Video, null, FORMAT_VideoInfo),
       Pattern(MEDIATYPE_Video, MEDIASUBTYPE_MJPG, FORMAT_VideoInfo2), S_OK},
      {"other major type", Pattern(MEDIATYPE_Video, null, null), Pattern(MEDIATYPE_Audio, null, null),
       VFW_E_INVALID_MEDIA_TYPE},
      {"subtype set: equal, null format", Pattern(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, null),
       Pattern(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo2), S_OK},
      {"subtype set: other subtype", Pattern(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, null),
       Pattern(MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo), VFW_E_INVALID_MEDIA_TYPE},
      {"all set: equal", Pattern(MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo),
       Pattern(MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo), S_OK},
      {"all set: other format", Pattern(MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo),
       Pattern(MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo2), VFW_E_INVALID_MEDIA_TYPE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row replaces the accepted type before the offered one is checked.
    ASSERT_EQ(S_OK, control->SetAcceptedMediaType(&row.accepted, false));
    EXPECT_EQ(row.result, grabber->CheckInputType(&row.offered));
  }
  // The second-last message comes from the last SetAcceptedMediaType, and the last message from
  // the last CheckInputType.
  EXPECT_EQ("+++ Selected grabber media type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_YV12, format - FORMAT_VideoInfo",
            log.messages()[log.messages().size() - 2]);
  EXPECT_EQ("    Grabber media check: type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_YV12, format - FORMAT_VideoInfo2",
            log.last());
  EXPECT_EQ(E_POINTER, grabber->CheckInputType(nullptr));

  // Null clears the accepted type again.
  ASSERT_EQ(S_OK, control->SetAcceptedMediaType(nullptr, false));
  CMediaType audio = Pattern(MEDIATYPE_Audio, null, null);
  EXPECT_EQ(S_OK, grabber->CheckInputType(&audio));
}

TEST_F(SampleGrabberTest, InputPinProposesTheAcceptedTypeOnly) {
  const CMediaType rgb565 = harness::VideoType(MEDIASUBTYPE_RGB565, 320, 240, 16);
  ASSERT_EQ(S_OK, control->SetAcceptedMediaType(&rgb565, false));
  // Fills a caller-owned struct, so only the format block is freed, with FreeMediaType.
  AM_MEDIA_TYPE copy{};
  ASSERT_EQ(S_OK, control->GetAcceptedMediaType(&copy));
  EXPECT_TRUE(CMediaType(copy) == rgb565);
  FreeMediaType(copy);
  EXPECT_EQ(E_POINTER, control->GetAcceptedMediaType(nullptr));

  // Pin 0 is taken to be the input pin.
  SampleGrabberInputPin* input = static_cast<SampleGrabberInputPin*>(grabber->GetPin(0));
  CMediaType type;
  // Index 0 is the accepted type, index 1 is past the end, and a negative index is rejected.
  EXPECT_EQ(S_OK, input->GetMediaType(0, &type));
  EXPECT_TRUE(type == rgb565);
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, input->GetMediaType(1, &type));
  EXPECT_EQ(E_INVALIDARG, input->GetMediaType(-1, &type));
  EXPECT_EQ(E_POINTER, input->GetMediaType(0, nullptr));

  // Unconnected, the enumeration is the pin's own list.
  ce::ComPtr<IEnumMediaTypes> types;
  // Asks for two types and gets one back, hence S_FALSE with fetched at 1.
  ASSERT_EQ(S_OK, input->EnumMediaTypes(types.Receive()));
  AM_MEDIA_TYPE* listed[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, types->Next(2, listed, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_TRUE(CMediaType(*listed[0]) == rgb565);
  // The enumerator allocates the struct as well, so DeleteMediaType frees both.
  DeleteMediaType(listed[0]);

  AM_MEDIA_TYPE connected{};
  EXPECT_EQ(VFW_E_NOT_CONNECTED, control->GetConnectedMediaType(&connected));
  // Set to a non-null value, so the query gets a valid out pointer and fails only because the
  // interface is not supported.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_POINTER, control->QueryInterface(IID_ISampleGrabberControl, nullptr));
  EXPECT_EQ(E_NOINTERFACE, control->QueryInterface(IID_IFileSinkFilter, &none));
  EXPECT_EQ(E_NOTIMPL, control->SetDeliveryBuffer(ALLOCATOR_PROPERTIES{}, nullptr));
}

// ---- Frames turned in place -----------------------------------------------------------------------

// One plane of w x h bytes; its pixels differ from those of the other planes.
std::vector<BYTE> PlaneBytes(int w, int h, int salt) {
  // Each byte is x*7 + y*13 + (x*y)%5 + salt, cut to 8 bits; for example (1, 1) with salt 0 gives
  // 21. The salt makes matching positions differ between planes.
  std::vector<BYTE> plane(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) plane[static_cast<size_t>(y) * w + x] = static_cast<BYTE>(x * 7 + y * 13 + (x * y) % 5 + salt);
  }
  return plane;
}

// Where each output pixel comes from, written from the picture's point of view: out(row, col)
// = in(source row, source column) for a plane of w x h pixels of s bytes.
using IndexMap = std::function<size_t(size_t outIndex, int w, int h)>;

// For w=3 and h=2 the output has 2 pixels per row and 3 rows; output 0 reads source index 3 (row
// 1, column 0), and output 1 reads index 0.
size_t QuarterTurn(size_t i, int w, int h) {
  // The result has h pixels per row and w rows; its row r, column c shows source row h-1-c,
  // column r.
  const size_t r = i / h, c = i % h;
  return (h - 1 - c) * static_cast<size_t>(w) + r;
}
// Reverses the whole plane: with w=3 and h=2, output 0 reads source 5.
size_t HalfTurn(size_t i, int w, int h) { return static_cast<size_t>(w) * h - 1 - i; }
// Reverses each row: with w=3, output 0 reads 2 and output 2 reads 0.
size_t Mirror(size_t i, int w, int) { return (i / w) * w + (w - 1 - i % w); }
// Reverses the row order: with w=3 and h=2, output 0 reads source 3.
size_t RowsReversed(size_t i, int w, int h) { return (h - 1 - i / w) * static_cast<size_t>(w) + i % w; }
size_t Same(size_t i, int, int) { return i; }

// Copies all s bytes of a pixel together, so a 2-byte pixel keeps its byte order; the pixel count
// is plane.size() / s.
std::vector<BYTE> Mapped(const std::vector<BYTE>& plane, int w, int h, size_t s, const IndexMap& map) {
  std::vector<BYTE> out(plane.size());
  const size_t pixels = plane.size() / s;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t b = 0; b < s; ++b) out[i * s + b] = plane[map(i, w, h) * s + b];
  }
  return out;
}

// YV12 is laid out Y, then V, then U: 76800 + 19200 + 19200 = 115200 bytes, and each chroma plane
// turns as a 160 x 120 plane.
TEST_F(SampleGrabberTest, Yv12FrameIsTurnedPlaneByPlane) {
  const int w = 320, h = 240;
  const std::vector<BYTE> y = PlaneBytes(w, h, 0), v = PlaneBytes(w / 2, h / 2, 101), u = PlaneBytes(w / 2, h / 2, 203);
  std::vector<BYTE> frame = y;
  frame.insert(frame.end(), v.begin(), v.end());
  frame.insert(frame.end(), u.begin(), u.end());
  ASSERT_EQ(115200u, frame.size());
  Connect(harness::VideoType(MEDIASUBTYPE_YV12, w, h, 12));

  struct Row {
    const char* label;
    const char* angle;
    const char* flip;
    bool autorotation;
    IndexMap map;
  } rows[] = {
      {"quarter turn", "270", "0", true, QuarterTurn},
      {"half turn", "180", "0", true, HalfTurn},
      {"mirrored rows", "0", "1", true, Mirror},
      {"rows reversed", "0", "2", true, RowsReversed},
      {"no turn needed", "0", "0", true, Same},
      {"turn needed, autorotation off", "270", "0", false, Same},
  };
  // The settings change between pushes on one connection, so every frame must read them again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Set("Rotation", "videoAngle", row.angle);
    Set("Rotation", "videoFlip", row.flip);
    control->SetAutorotation(row.autorotation);
    harness->ClearSamples();
    // Times 0 to 400000; a failed push stops the row before Samples is read.
    ASSERT_EQ(S_OK, harness->Push(frame, 0, 400000));
    ASSERT_TRUE(harness->WaitForSamples(1));
    const std::vector<BYTE> out = harness->Samples()[0].data;
    ASSERT_EQ(frame.size(), out.size());
    std::vector<BYTE> expected = Mapped(y, w, h, 1, row.map);
    const std::vector<BYTE> ev = Mapped(v, w / 2, h / 2, 1, row.map), eu = Mapped(u, w / 2, h / 2, 1, row.map);
    expected.insert(expected.end(), ev.begin(), ev.end());
    expected.insert(expected.end(), eu.begin(), eu.end());
    EXPECT_TRUE(out == expected);
  }
}

// YUY2 has 2 bytes per pixel, so the frame is w*2 x h bytes but turns as w x h pixels of 2 bytes.
TEST_F(SampleGrabberTest, PackedFramesTurnAsSixteenBitPixels) {
  const int w = 64, h = 48;
  const std::vector<BYTE> frame = PlaneBytes(w * 2, h, 9);
  Connect(harness::VideoType(MEDIASUBTYPE_YUY2, w, h, 16));
  Set("Rotation", "videoAngle", "270");
  ASSERT_EQ(S_OK, harness->Push(frame, 0, 400000));
  ASSERT_TRUE(harness->WaitForSamples(1));
  EXPECT_TRUE(harness->Samples()[0].data == Mapped(frame, w, h, 2, QuarterTurn));
  // A plain quarter turn logs no assertion.
  EXPECT_EQ(std::string::npos, log.text().find("ASSERT"));

  // The special camera type asks for an aspect fix, which packed pixels do not get: reported,
  // the rotator still runs.
  Set("Camera", "type", "1");
  // Camera type 1 is the special type that asks for the aspect fix.
  harness->ClearSamples();
  ASSERT_EQ(S_OK, harness->Push(frame, 0, 400000));
  ASSERT_TRUE(harness->WaitForSamples(1));
  EXPECT_EQ(
      "ASSERT Aspect inversion is not supported for anything but YV12. Condition: !rotator.IsAspectInversionNeeded()",
      log.last());
}

// RGB24 passes unchanged when no turn is needed; with angle 180 the push fails, nothing is
// delivered, and end of stream still reaches the sink.
TEST_F(SampleGrabberTest, UnsupportedSubtypeFailsOnlyWhenATurnIsNeeded) {
  const std::vector<BYTE> frame = PlaneBytes(32 * 3, 24, 5);
  Connect(harness::VideoType(MEDIASUBTYPE_RGB24, 32, 24, 24));

  ASSERT_EQ(S_OK, harness->Push(frame, 0, 400000));
  ASSERT_TRUE(harness->WaitForSamples(1));
  EXPECT_TRUE(harness->Samples()[0].data == frame);

  Set("Rotation", "videoAngle", "180");
  harness->ClearSamples();
  EXPECT_EQ(E_FAIL, harness->Push(frame, 400000, 800000));
  EXPECT_EQ("ASSERT Unsupported rotator format. Condition: false", log.last());
  ASSERT_EQ(S_OK, harness->PushEndOfStream());
  ASSERT_TRUE(harness->WaitForEndOfStream());
  EXPECT_TRUE(harness->Samples().empty());
}

TEST_F(SampleGrabberTest, ShortSampleIsPassedOnUnturned) {
  // 1000 bytes is far below the 115200 that a 320 x 240 YV12 frame needs.
  const std::vector<BYTE> shortFrame = PlaneBytes(100, 10, 3);  // 1000 bytes of a 115200-byte frame
  Connect(harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  Set("Rotation", "videoAngle", "270");
  ASSERT_EQ(S_OK, harness->Push(shortFrame, 0, 400000));
  ASSERT_TRUE(harness->WaitForSamples(1));
  EXPECT_TRUE(harness->Samples()[0].data == shortFrame);
  EXPECT_EQ("!!! Sample of 1000 bytes is too short for a 320 x 240 frame; passed on unrotated", log.last());
}

// ---- The callback -----------------------------------------------------------------------------------

TEST_F(SampleGrabberTest, CallbackResultDecidesTheDelivery) {
  // S_OK delivers the sample, S_FALSE returns S_FALSE with no sample, and an error is returned to
  // the pusher; Stop and Run after end of stream make the next row start clean.
  ASSERT_EQ(S_OK, control->SetCallback(&RecordingCallback));
  Connect(harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16));
  const std::vector<BYTE> frame(32 * 24 * 2, 0x5A);
  struct Row {
    const char* label;
    HRESULT callback;
    HRESULT pushed;
    size_t delivered;
  } rows[] = {
      {"S_OK goes on", S_OK, S_OK, 1},
      {"S_FALSE drops the sample silently", S_FALSE, S_FALSE, 0},
      {"an error goes upstream", E_UNEXPECTED, E_UNEXPECTED, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    {
      std::lock_guard<std::mutex> guard(g_callbackLock);
      g_callbackResult = row.callback;
    }
    harness->ClearSamples();
    EXPECT_EQ(row.pushed, harness->Push(frame, 0, 400000));
    ASSERT_EQ(S_OK, harness->PushEndOfStream());
    ASSERT_TRUE(harness->WaitForEndOfStream());
    EXPECT_EQ(row.delivered, harness->Samples().size());
    ASSERT_EQ(S_OK, harness->Stop());
    ASSERT_EQ(S_OK, harness->Run());
  }
  // One callback per row, whatever it returned.
  EXPECT_EQ(3u, Calls().size());

  // Without a callback every sample goes on.
  ASSERT_EQ(S_OK, control->SetCallback(nullptr));
  harness->ClearSamples();
  EXPECT_EQ(S_OK, harness->Push(frame, 0, 400000));
  // Checked right after Push without waiting, so the sample must already be delivered when Push
  // returns.
  EXPECT_EQ(1u, harness->Samples().size());
  EXPECT_EQ(3u, Calls().size());
}

// Times are shifted by the segment start: after the new segment at 10000000, a sample at 0 to
// 400000 reaches the callback as 10000000 to 10400000. Only the first sample after connecting has
// typeChanged set.
TEST_F(SampleGrabberTest, CallbackSeesSegmentTimesAndTheTypeChangeOnce) {
  ASSERT_EQ(S_OK, control->SetCallback(&RecordingCallback));
  Connect(harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16));
  const std::vector<BYTE> frame(32 * 24 * 2, 0x11);
  ASSERT_EQ(S_OK, harness->Push(frame, 400000, 800000));
  ASSERT_EQ(S_OK, harness->Source()->Pin()->DeliverNewSegment(10000000, 20000000, 1.0));
  ASSERT_EQ(S_OK, harness->Push(frame, 0, 400000));
  ASSERT_EQ(S_OK, harness->PushUntimed(frame));

  const std::vector<CallbackCall> calls = Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(400000, calls[0].start);
  EXPECT_EQ(800000, calls[0].stop);
  EXPECT_TRUE(calls[0].typeChanged);  // the connection set the type
  EXPECT_EQ(10000000, calls[1].start);
  EXPECT_EQ(10400000, calls[1].stop);
  EXPECT_FALSE(calls[1].typeChanged);
  // No time stamps: both read 0 before the segment start is added.
  EXPECT_EQ(10000000, calls[2].start);
  EXPECT_EQ(10000000, calls[2].stop);
  EXPECT_FALSE(calls[2].typeChanged);
}

TEST_F(SampleGrabberTest, StopWhileAFrameIsInTheCallback) {
  // The preview tap asks for both media types from inside the callback; a stop on the control
  // thread waits for that sample meanwhile. Neither may wait for the other.
  ASSERT_EQ(S_OK, control->SetCallback(&RecordingCallback));
  Connect(harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16));
  // Manual-reset events that start unsignalled; entered tells the test the callback has started,
  // and proceed releases it.
  HANDLE entered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE proceed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Start as E_UNEXPECTED, so a callback that never ran shows as a failure.
  std::atomic<HRESULT> connectedResult{E_UNEXPECTED}, acceptedResult{E_UNEXPECTED};
  ISampleGrabberControl* grabberControl = control;
  // Waits for proceed with a timeout, then asks for both media types while the stop is in
  // progress; both calls must succeed.
  g_inCallback = [&](IMediaSample*) {
    SetEvent(entered);
    WaitForSingleObject(proceed, harness::kWaitMs);
    AM_MEDIA_TYPE connected{}, accepted{};
    connectedResult = grabberControl->GetConnectedMediaType(&connected);
    acceptedResult = grabberControl->GetAcceptedMediaType(&accepted);
    FreeMediaType(connected);
    FreeMediaType(accepted);
  };

  const std::vector<BYTE> frame(32 * 24 * 2, 0x22);
  std::atomic<HRESULT> pushed{E_UNEXPECTED};
  std::thread streaming([&] { pushed = harness->Push(frame, 0, 400000); });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, harness::kWaitMs));

  std::atomic<bool> stopped{false};
  std::atomic<HRESULT> stopResult{E_UNEXPECTED};
  std::thread stopping([&] {
    stopResult = harness->Stop();
    stopped = true;
  });
  // Let the stop reach the grabber: the graph stops the sink before it.
  harness::HarnessSink* sink = harness->Sink();
  // Spins for at most 100000 yields until the sink has stopped, which means the stop is on its way
  // to the grabber.
  for (int i = 0; i < 100000 && sink->State() != State_Stopped; ++i) std::this_thread::yield();
  SetEvent(proceed);

  // The streaming thread is joined after the stop thread, and both must end for the test to
  // finish.
  stopping.join();
  streaming.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(S_OK, stopResult.load());
  EXPECT_EQ(S_OK, connectedResult.load());
  EXPECT_EQ(S_OK, acceptedResult.load());
  // The harness filter must be stopped after the callback returns and the stop completes.
  EXPECT_EQ(State_Stopped, harness->FilterState());
  CloseHandle(entered);
  CloseHandle(proceed);
}

}  // namespace
