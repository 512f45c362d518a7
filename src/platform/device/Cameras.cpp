// The machine's cameras: its V4L2 capture devices, or the built-in test camera when
// TROVENA_CAMERA=test asks for it (never as a stand-in for a missing camera).
#include <ce/device.h>
#include <ce/video_devices.h>

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr size_t kMaxCameras = 9;  // legacy names have one digit: "CAM1:" ... "CAM9:"

// Set by tests; -1 = the machine's cameras.
std::atomic<int> g_testCameraCount{-1};

// A TROVENA_CAMERA that gives no camera is said once, not at every listing; said again once it
// has given a camera in between (a device unplugged again) or names another device.
std::mutex g_warnedLock;  // guards g_warned: cameras are listed from any thread
std::string g_warned;     // the value said last; empty: none

void NoteConfiguredCamera(const char* configured, bool found) {
  std::lock_guard<std::mutex> guard(g_warnedLock);
  if (found) {
    g_warned.clear();
    return;
  }
  if (g_warned == configured) return;
  g_warned = configured;
  std::fprintf(stderr, "camera: TROVENA_CAMERA=%s is not test or a V4L2 capture device; no camera\n", configured);
}

ce::CameraDevice TestCamera() {
  ce::CameraDevice camera;
  camera.card = "Test camera";
  camera.testCamera = true;
  return camera;
}

// The device when it captures video frames by streaming; metadata and output nodes are not cameras.
std::optional<ce::CameraDevice> Probe(const std::string& path) {
  ce::VideoDeviceCalls& calls = ce::VideoDevices();
  int fd;
  do {
    fd = calls.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  v4l2_capability caps{};
  int result;
  do {
    result = calls.Ioctl(fd, VIDIOC_QUERYCAP, &caps);
  } while (result < 0 && errno == EINTR);
  calls.Close(fd);
  if (result < 0) return std::nullopt;
  const uint32_t features = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  if (!(features & V4L2_CAP_VIDEO_CAPTURE) || !(features & V4L2_CAP_STREAMING)) return std::nullopt;
  ce::CameraDevice camera;
  camera.devicePath = path;
  camera.card.assign(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card),
                                                                       sizeof caps.card));
  return camera;
}

// "/dev/video<n>" in the order of n.
std::vector<std::string> VideoNodes() {
  std::vector<std::pair<long, std::string>> nodes;
  for (const std::string& entry : ce::VideoDevices().DeviceNames()) {
    const char* name = entry.c_str();
    if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
    char* end = nullptr;
    long number = std::strtol(name + 5, &end, 10);
    if (*end || name[5] < '0' || name[5] > '9') continue;
    nodes.emplace_back(number, "/dev/" + entry);
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> paths;
  for (auto& node : nodes) paths.push_back(std::move(node.second));
  return paths;
}

}  // namespace

namespace ce {

std::vector<CameraDevice> EnumerateCameras() {
  std::vector<CameraDevice> cameras;
  const int testCount = g_testCameraCount.load();
  if (testCount >= 0) {
    cameras.assign(std::min<size_t>(size_t(testCount), kMaxCameras), TestCamera());
  } else {
    const char* configured = std::getenv("TROVENA_CAMERA");
    if (configured && std::strcmp(configured, "test") == 0) {
      cameras.push_back(TestCamera());
    } else if (configured && *configured) {
      if (auto camera = Probe(configured)) cameras.push_back(*camera);
      NoteConfiguredCamera(configured, !cameras.empty());
    } else {
      for (const std::string& path : VideoNodes()) {
        if (auto camera = Probe(path)) cameras.push_back(*camera);
        if (cameras.size() == kMaxCameras) break;
      }
    }
  }
  for (size_t i = 0; i < cameras.size(); ++i) cameras[i].legacyName = L"CAM" + std::to_wstring(i + 1) + L":";
  return cameras;
}

void CheckConfiguredCamera() {
  // Only a device named by the setting is looked at; the machine's own cameras are opened when a
  // recording or the Camera page needs them.
  const char* configured = std::getenv("TROVENA_CAMERA");
  if (g_testCameraCount.load() < 0 && configured && *configured && std::strcmp(configured, "test") != 0)
    (void)EnumerateCameras();
}

void SetTestCameraCount(int count) { g_testCameraCount.store(count < 0 ? -1 : count); }

}  // namespace ce
