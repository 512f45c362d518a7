// The capture writer's threads: a close waits for the sample in progress (gate) and for the
// writer thread's last frame (done); pausing and running while frames stream and files switch;
// and the whole recording path behind the platform's test camera and colour converter.
#include <ce/device.h>
#include <ce/dshow_filters.h>

#include "RecorderTestSupport.h"

namespace rec_test {
namespace {

class CFileCapturerThreadsTest : public RecorderTest {
 protected:
  void Drop() {
    harness.reset();
    capturer.Reset();
  }
};

// A Pause that arrives while a sample is held inside the encoder (or its record inside the write)
// waits for it: the frame is in the file that Pause closes.
TEST_F(CFileCapturerThreadsTest, CloseWaitsForTheFrameInProgress) {
  struct Row {
    const char* label;
    bool helperThread;
    Hold CodecSpy::*hold;
    bool pushReturnsFirst;  // the sample leaves Receive before the held call ends
  };
  const Row rows[] = {
      {"gate: held in Encode", true, &CodecSpy::encodeHold, false},
      {"done: writer thread held in GetData", true, &CodecSpy::getDataHold, true},
      {"receive lock: streaming thread held in GetData", false, &CodecSpy::getDataHold, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Options options;
    options.helperThread = row.helperThread;
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    const size_t closing = log.count("  - closing file...");
    const size_t saved = log.count("  - file saved");

    Hold& hold = Spy().*row.hold;
    hold.Arm();
    std::atomic<HRESULT> pushed{E_PENDING};
    std::thread streaming([&] { pushed = harness->Push(Yv12(320, 240, 120, 128, 128), 0, k40ms); });
    ASSERT_TRUE(hold.WaitEntered());
    if (row.pushReturnsFirst) {
      streaming.join();
      EXPECT_EQ(S_OK, pushed.load());
    }
    std::atomic<HRESULT> paused{E_PENDING};
    std::thread control([&] { paused = harness->Pause(); });
    ASSERT_TRUE(WaitForLog(log, "  - closing file...", closing + 1));
    EXPECT_EQ(saved, log.count("  - file saved")) << "the close went on without the frame";
    EXPECT_EQ(E_PENDING, paused.load());
    hold.Release();
    control.join();
    if (streaming.joinable()) streaming.join();
    EXPECT_EQ(S_OK, paused.load());
    EXPECT_EQ(S_OK, pushed.load());
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();

    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    ASSERT_EQ(1u, files[0].frames.size());
    const std::vector<Bytes> luma = DecodeLuma(files[0]);
    if (!luma[0].empty()) {
      EXPECT_NEAR(JpegLuma(120), luma[0][120 * 320 + 160], 4);
    }
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
  }
}

// Frames stream on one thread while another pauses and runs the graph and the writer thread
// switches files at the maximum size: every file is whole, decodes, and follows the one before.
TEST_F(CFileCapturerThreadsTest, PauseAndRunWhileFramesStream) {
  clocks.SetWallRunning(true);
  Spy().padTo = 12000;
  Options options;
  options.maxFileSizeKB = 64;
  options.maxTotalSizeMB = 100;
  Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  ASSERT_EQ(S_OK, harness->Run());

  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::thread streaming([&] {
    const Bytes frame = Yv12(320, 240, 90, 128, 128);
    while (!done) {
      if (harness->Push(frame, 0, k40ms) != S_OK) failed = true;
    }
  });
  // Each run records a few frames (and switches files on the way) before the next pause.
  for (int cycle = 0; cycle < 12; ++cycle) {
    const int at = Spy().encodeCalls.load();
    for (int i = 0; i < 10000 && Spy().encodeCalls.load() < at + 8; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(S_OK, harness->Pause());
    EXPECT_EQ(S_OK, harness->Run());
  }
  done = true;
  streaming.join();
  ASSERT_EQ(S_OK, harness->Stop());
  Drop();
  EXPECT_FALSE(failed.load());

  const std::vector<Recording> files = ReadRecordings(folder.path());
  ASSERT_GE(files.size(), 12u);
  size_t records = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path.filename().string());
    EXPECT_FALSE(files[i].cutShort);
    EXPECT_GE(files[i].frames.size(), 1u);
    EXPECT_LE(fs::file_size(files[i].path), 65536u);
    EXPECT_EQ(std::string::npos, files[i].path.filename().string().find("7777")) << "not renamed";
    if (i > 0) {
      EXPECT_EQ(files[i - 1].header.endTime, files[i].header.startTime);
    }
    DecodeLuma(files[i]);
    records += files[i].frames.size();
  }
  EXPECT_EQ(size_t(Spy().encodeCalls.load()), records) << "every frame encoded was written";
  EXPECT_EQ(0u, log.count("Assert failed"));
}

ce::ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  ce::ComPtr<IEnumPins> pins;
  ce::ComPtr<IPin> pin;
  if (SUCCEEDED(filter->EnumPins(pins.Receive()))) pins->Next(1, pin.Receive(), nullptr);
  return pin;
}

// The recording path: the test camera's YUY2 frames, the colour converter the graph inserts, and
// the capture writer with stamps and JPEG pictures.
TEST_F(CFileCapturerThreadsTest, CameraThroughTheConverterIntoFiles) {
  ce::SetTestCameraCount(1);
  ce::SetTestCameraPacing(false);
  settings = std::make_unique<Settings>(Options{});
  HRESULT hr = E_UNEXPECTED;
  capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, capturer->SetFileName(Mask().c_str(), nullptr));
  auto output = capturer.As<IBaseFilter>(IID_IBaseFilter);

  ce::ComPtr<IBaseFilter> camera;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(camera.Receive())));
  ce::ComPtr<IPin> cameraPin = FirstPin(camera.Get());
  auto config = cameraPin.As<IAMStreamConfig>(IID_IAMStreamConfig);
  ASSERT_TRUE(config);
  CMediaType wanted = harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16, 333333);
  ASSERT_EQ(S_OK, config->SetFormat(&wanted));

  ce::ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Receive())));
  ASSERT_EQ(S_OK, graph->AddFilter(camera.Get(), L"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(output.Get(), L"Output"));
  ASSERT_EQ(S_OK, graph->Connect(cameraPin.Get(), FirstPin(output.Get()).Get()));
  auto control = graph.As<IMediaControl>(IID_IMediaControl);
  ASSERT_EQ(S_OK, control->Run());
  for (int i = 0; i < 10000 && Spy().encodeCalls.load() < 20; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(S_OK, control->Stop());
  control.Reset();
  graph.Reset();
  cameraPin.Reset();
  config.Reset();
  camera.Reset();
  output.Reset();
  capturer.Reset();
  ce::SetTestCameraPacing(true);
  ce::SetTestCameraCount(-1);

  EXPECT_EQ(1u, log.count("subtype - MEDIASUBTYPE_YV12, format - FORMAT_VideoInfo, video - 320x240, 30 fps"));
  const std::vector<Recording> files = ReadRecordings(folder.path());
  ASSERT_EQ(1u, files.size());
  const Recording& r = files[0];
  EXPECT_EQ(320u, r.header.imageWidth);
  EXPECT_EQ(240u, r.header.imageHeight);
  ASSERT_GE(r.frames.size(), 20u);
  const std::vector<Bytes> luma = DecodeLuma(r);
  // The camera's white and black bars, below the date stamp.
  for (size_t i = 0; i < luma.size(); ++i) {
    if (luma[i].empty()) continue;
    SCOPED_TRACE(i);
    EXPECT_NEAR(255, luma[i][80 * 320 + 20], 6);
    EXPECT_NEAR(0, luma[i][80 * 320 + 300], 6);
  }
}

}  // namespace
}  // namespace rec_test
