// Recordings from emulated USB cameras through the real graph (camera -> MJPEG decompressor or
// colour converter -> grabber -> capture writer): the capture files show the camera's pictures,
// zoom goes to its minimum where the camera has it, damaged frames stay out, and an unplugged
// camera ends the recording with its reason.
#include "EmulatedCameras.h"
#include "EmulatedPicture.h"
#include "RoutineTestSupport.h"

#include <fcntl.h>
#include <linux/videodev2.h>

namespace routine_test {
namespace {

using camemu::CameraSpec;

// The frames of a capture file: its header and each record's payload.
struct Recorded {
  CptHeader header{};
  std::vector<std::vector<uint8_t>> frames;
};

Recorded ReadCaptureFile(const fs::path& path) {
  Recorded recorded;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return recorded;
  if (CaptureFile::ReadHeader(f, recorded.header)) {
    DWORD size = 0;
    while (CaptureFile::ReadFrameSize(f, size)) {
      std::vector<uint8_t> frame(size);
      if (std::fread(frame.data(), 1, size, f) != size || std::fseek(f, 4, SEEK_CUR) != 0) break;
      recorded.frames.push_back(std::move(frame));
    }
  }
  std::fclose(f);
  return recorded;
}

// The grabber turns the camera's landscape frames a quarter for the portrait screen (camera pixel
// (x, y) lands at (h - 1 - y, x)); turned back, the picture is the camera's again.
camemu::RgbPicture Upright(const camemu::RgbPicture& turned) {
  if (turned.width >= turned.height) return turned;
  camemu::RgbPicture picture;
  picture.width = turned.height;
  picture.height = turned.width;
  picture.pixels.resize(turned.pixels.size());
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const camemu::Rgb c = turned.At(picture.height - 1 - y, x);
      uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  return picture;
}

// A recorded frame as the camera took it.
camemu::RgbPicture Decoded(const std::vector<uint8_t>& frame) {
  camemu::RgbPicture picture;
  if (!camemu::DecodeJpeg(frame.data(), frame.size(), &picture)) return picture;
  return Upright(picture);
}

class CameraRecordingTest : public RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    ce::SetTestCameraCount(-1);  // the machine's cameras: the emulated ones
    unsetenv("TROVENA_CAMERA");
  }

  // Records until the camera has filled `count` frames and the preview has shown some.
  void Record(int camera, unsigned count) {
    WatchFrames();
    frames = 0;
    ASSERT_EQ(S_OK, OpenClip("CAM"));
    ASSERT_TRUE(graphBuilder);
    ASSERT_TRUE(PumpWithin([&] { return frames >= 2 && cameras.State(camera).framesDequeued >= count; }));
  }

  // Every recorded frame decoded: the camera's picture, numbers rising.
  static void ExpectCameraPictures(const Recorded& recorded, uint32_t width, uint32_t height) {
    EXPECT_EQ(height, recorded.header.imageWidth) << "turned for the portrait screen";
    EXPECT_EQ(width, recorded.header.imageHeight);
    ASSERT_FALSE(recorded.frames.empty());
    int last = -1;
    for (size_t i = 0; i < recorded.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const camemu::RgbPicture picture = Decoded(recorded.frames[i]);
      ASSERT_EQ(static_cast<int>(width), picture.width);
      EXPECT_TRUE(camemu::ShowsBars(picture));
      const int number = camemu::FrameNumber(picture);
      EXPECT_GT(number, last);
      last = number;
    }
  }

  camemu::EmulatedCameras cameras;
};

CameraSpec MjpegFirst() {
  CameraSpec spec;
  spec.card = "MJPEG camera";
  spec.formats = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV};
  return spec;
}

TEST_F(CameraRecordingTest, RecordsEachCameraFormatIntoFilesThatShowItsPictures) {
  CameraSpec yuyv;
  CameraSpec mjpeg = MjpegFirst();
  CameraSpec damaged;
  damaged.damagedEvery = 2;
  CameraSpec noZoom = MjpegFirst();
  noZoom.zoom = false;
  struct Row {
    const char* label;
    CameraSpec spec;
    std::string format;
    uint32_t pixelFormat, width, height;
    int zoom;  // what the camera's zoom is afterwards
  };
  const Row rows[] = {
      {"YUYV camera at 720p", yuyv, "1280 x 720 @ 30", V4L2_PIX_FMT_YUYV, 1280, 720, 100},
      {"MJPEG camera at 720p", mjpeg, "1280 x 720 @ 30", V4L2_PIX_FMT_MJPEG, 1280, 720, 100},
      {"MJPEG camera at 1080p", mjpeg, "1920 x 1080 @ 15", V4L2_PIX_FMT_MJPEG, 1920, 1080, 100},
      {"camera's own format (zoom untouched), every second frame damaged", damaged, "", V4L2_PIX_FMT_YUYV, 640,
       480, 300},
      {"MJPEG camera without zoom", noZoom, "640 x 480 @ 15", V4L2_PIX_FMT_MJPEG, 640, 480, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Options options;
    options.cameraFormat = row.format;
    Mount(options);
    const int camera = cameras.Plug(row.spec);
    const size_t failures = LogCount("Condition: SUCCEEDED");
    const size_t noZoom = LogCount("Camera doesn't has zoom controls");
    Record(camera, 6);
    const camemu::CameraState state = cameras.State(camera);
    EXPECT_EQ(row.pixelFormat, state.pixelFormat);
    EXPECT_EQ(row.width, state.width);
    EXPECT_EQ(row.height, state.height);
    EXPECT_EQ(row.zoom, state.zoom);
    CloseClip();
    EXPECT_EQ(0, cameras.State(camera).openHandles);
    // Only the missing zoom is reported, in the check form.
    EXPECT_EQ(failures + (row.format.empty() || row.spec.zoom ? 0u : 1u), LogCount("Condition: SUCCEEDED"));
    EXPECT_EQ(noZoom + (row.format.empty() || row.spec.zoom ? 0u : 1u), LogCount("Camera doesn't has zoom controls"));

    const auto files = CaptureFiles();
    ASSERT_EQ(1u, files.size());
    const Recorded recorded = ReadCaptureFile(files[0].first);
    ExpectCameraPictures(recorded, row.width, row.height);
    if (row.spec.damagedEvery == 2) {
      for (const auto& frame : recorded.frames) {
        EXPECT_EQ(0, camemu::FrameNumber(Decoded(frame)) % 2) << "a flagged frame was recorded";
      }
    }
    fs::remove(files[0].first);
    cameras.Unplug(camera);
    Pump();
  }
}

TEST_F(CameraRecordingTest, UnpluggedCameraEndsTheRecordingWithItsReasonAndPluggedBackRecordsAgain) {
  const int camera = cameras.Plug();
  Record(camera, 3);
  stops = 0;
  cameras.Unplug(camera);
  // The bound only keeps a broken routine from hanging the test.
  ASSERT_TRUE(PumpWithin([&] { return stops > 0; })) << "the recording went on without its camera";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST), recordingEndReason);
  CloseClip();
  const camemu::CameraState state = cameras.State(camera);
  EXPECT_EQ(0, state.openHandles);
  EXPECT_EQ(0, state.mappings);

  // The file was closed and named with its end time, and holds the frames taken before.
  auto files = CaptureFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(std::string::npos, files[0].first.filename().string().find("7777")) << files[0].first;
  ExpectCameraPictures(ReadCaptureFile(files[0].first), 640, 480);
  fs::remove(files[0].first);
  Pump();

  // Plugged back: the next recording takes the camera again, and a user's stop leaves no reason.
  const int again = cameras.Plug();
  Record(again, 3);
  EXPECT_EQ(S_OK, recordingEndReason);
  CloseClip();
  files = CaptureFiles();
  ASSERT_EQ(1u, files.size());
  ExpectCameraPictures(ReadCaptureFile(files[0].first), 640, 480);
}

// Another program streams from the camera: the graph cannot run, and the recording ends at once
// with the camera's refusal instead of showing a recording that records nothing.
TEST_F(CameraRecordingTest, ACameraInUseEndsTheRecordingAtOnce) {
  const int camera = cameras.Plug();
  const int other = cameras.Open("/dev/video0", O_RDWR);
  ASSERT_GE(other, 0);
  v4l2_requestbuffers request{};
  request.count = 2;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  ASSERT_EQ(0, cameras.Ioctl(other, VIDIOC_REQBUFS, &request));

  WatchFrames();
  stops = 0;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BUSY), OpenClip("CAM"));
  ASSERT_TRUE(PumpWithin([&] { return stops > 0; })) << "the recording stayed open without its camera";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BUSY), recordingEndReason);
  EXPECT_EQ(L"The camera is in use by another program. The recording has not started.",
            RecordingEndText(recordingEndReason, recordingStarted));
  CloseClip();
  EXPECT_TRUE(CaptureFiles().empty());
  EXPECT_EQ(1, cameras.State(camera).openHandles) << "only the other program's";
  cameras.Close(other);
}

// What the driver is told, by what ended the recording: a start that fails says the recording has
// not started, and "has stopped" is for one that ran.
TEST_F(CameraRecordingTest, TheDriverIsToldWhetherTheRecordingStartedOrStopped) {
  struct Row {
    const char* label;
    bool plugged;                                            // a camera is attached (else none at all)
    std::string folder;                                      // the storage folder inside the temporary one
    std::function<void(int camera, int& other)> meanwhile;   // before the start, or once recording
    bool duringRecording;
    std::wstring text;  // one that ends in "(" is followed by the error text
  };
  const auto busy = [this](int, int& other) {
    other = cameras.Open("/dev/video0", O_RDWR);
    ASSERT_GE(other, 0);
    v4l2_requestbuffers request{};
    request.count = 2;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(0, cameras.Ioctl(other, VIDIOC_REQBUFS, &request));
  };
  const auto nothing = [](int, int&) {};
  const Row rows[] = {
      {"no camera", false, "", nothing, false, L"No camera is connected. The recording has not started."},
      {"the camera in use by another program", true, "", busy, false,
       L"The camera is in use by another program. The recording has not started."},
      {"no storage folder at the start", true, "gone", nothing, false,
       L"The storage folder is gone. The recording has not started."},
      {"the camera unplugged while recording", true, "", [this](int camera, int&) { cameras.Unplug(camera); }, true,
       L"The camera was disconnected. The recording has stopped."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Options options;
    options.folder = row.folder;
    Mount(options);
    ce::SetTestCameraCount(row.plugged ? -1 : 0);
    const int camera = row.plugged ? cameras.Plug() : -1;
    int other = -1;
    WatchFrames();
    stops = 0;
    if (row.duringRecording) {
      Record(camera, 3);
      stops = 0;
    }
    row.meanwhile(camera, other);
    if (!row.duringRecording) {
      EXPECT_TRUE(FAILED(OpenClip("CAM")));
    }
    ASSERT_TRUE(PumpWithin([&] { return stops > 0; })) << "the recording did not end";
    const std::wstring text = RecordingEndText(recordingEndReason, recordingStarted);
    if (row.text.back() == L'(') {
      EXPECT_EQ(0u, text.find(row.text)) << Util::ApiStringToUtf8(text);
      EXPECT_NE(std::wstring::npos, text.find(Util::Utf8ToApiString(GetErrorText(recordingEndReason))));
    } else {
      EXPECT_EQ(row.text, text);
    }
    CloseClip();
    if (other >= 0) cameras.Close(other);
    if (row.plugged && !row.duringRecording) cameras.Unplug(camera);
    for (const auto& file : CaptureFiles()) fs::remove(file.first);
    Pump();
  }
}

TEST_F(CameraRecordingTest, UnpluggingDuringPlaybackIsHarmless) {
  const int camera = cameras.Plug();
  Record(camera, 3);
  CloseClip();
  Pump();
  const auto files = CaptureFiles();
  ASSERT_EQ(1u, files.size());

  frames = 0;
  ASSERT_EQ(S_OK, OpenClip(Util::ApiStringToUtf8(ce::ToCePath(files[0].first.string()))));
  ASSERT_TRUE(ownFile);
  ASSERT_TRUE(PumpWithin([&] { return frames >= 1; }));
  stops = 0;
  cameras.Unplug(camera);
  const int seen = frames;
  // The playback goes on showing frames (it holds its last one at the end) and is not ended.
  EXPECT_TRUE(PumpWithin([&] { return frames > seen; }));
  EXPECT_EQ(0, stops);
  EXPECT_EQ(S_OK, recordingEndReason);
  OAFilterState graphState = State_Stopped;
  EXPECT_EQ(S_OK, mediaControl->GetState(0, &graphState));
  EXPECT_EQ(State_Running, graphState);
  CloseClip();
}

}  // namespace
}  // namespace routine_test
