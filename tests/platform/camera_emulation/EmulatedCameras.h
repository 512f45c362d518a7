// EmulatedCameras: USB cameras as the V4L2 backend sees them, put under it through
// ce::SetVideoDevicesForTests for the life of the object, so that the backend's own calls run
// unchanged.
//
// Each plugged camera is a capture node /dev/videoN and, as UVC gives, a metadata node
// /dev/video(N+1) that is no video capture device. The capture node answers as uvcvideo does:
//   VIDIOC_QUERYCAP      video capture and streaming (device caps);
//   VIDIOC_ENUM_FMT      the camera's pixel formats in its order (YUYV, MJPEG);
//   VIDIOC_ENUM_FRAMESIZES   discrete 640x480 and 1280x720, and 1920x1080 for MJPEG only;
//   VIDIOC_ENUM_FRAMEINTERVALS  1/30 and 1/15 at every size;
//   VIDIOC_G/S/TRY_FMT   a size it does not have becomes the nearest it has, an unknown pixel
//                        format its first one; the format returned says so; EBUSY with buffers;
//   VIDIOC_G/S_PARM      the interval nearest the one asked;
//   VIDIOC_REQBUFS       at most CameraSpec::buffers buffers, fewer than asked; 0 frees them;
//   QUERYBUF, QBUF, DQBUF, STREAMON, STREAMOFF, mmap (MAP_SHARED), munmap;
//   DQBUF                EAGAIN when nothing is ready on a non-blocking handle;
//   poll                 POLLIN with a filled buffer, POLLERR while not streaming;
//   VIDIOC_QUERYCTRL/G_CTRL/S_CTRL  V4L2_CID_ZOOM_ABSOLUTE 100..500 (step 10, default 200, set to
//                        300 at plug-in) on a camera with zoom; EINVAL for every other control.
// Frames carry the picture of EmulatedPicture.h numbered by their place in time (frame n is due at
// n intervals after STREAMON), the timestamp of that moment on a monotonic base, and a sequence.
// MJPEG frames are real JPEG pictures with bytesused below the buffer's length. Every
// CameraSpec::damagedEvery-th frame (n = k * damagedEvery - 1) is flagged V4L2_BUF_FLAG_ERROR and
// holds a broken picture (a cut JPEG, or a green YUYV frame of half the bytes).
//
// Unplugging: from that moment every ioctl gives ENODEV, poll gives POLLERR, mmap fails; the nodes
// leave /dev and no longer open; close and munmap still work. Plugging again takes the lowest
// free node numbers, as the kernel does (numbers still held by an open handle are not free).
//
// Time: unpaced (the default) fills a queued buffer at once whenever the backend polls or
// dequeues, frame after frame; paced, frames are due only when the test advances the clock, and a
// due frame that finds no queued buffer is dropped, as a live camera drops it.
#pragma once

#include <ce/video_devices.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camemu {

struct CameraSpec {
  std::string card = "USB Camera";
  // V4L2 pixel formats in the order VIDIOC_ENUM_FMT lists them: YUYV and MJPEG.
  std::vector<uint32_t> formats = {0x56595559 /* YUYV */, 0x47504A4D /* MJPG */};
  bool zoom = true;
  unsigned buffers = 2;        // the most VIDIOC_REQBUFS grants
  unsigned damagedEvery = 0;   // 0: no damaged frame
  bool huffmanTables = true;   // false: MJPEG frames without DHT segments
  // >= 0: unplugged at the first VIDIOC_DQBUF after that many frames were dequeued, which fails
  // with ENODEV (poll said a frame was ready); the test's Unplug during a wait is seen by poll.
  int unplugAfterFrames = -1;
};

// What the test can read back of one camera.
struct CameraState {
  bool plugged = false;
  std::string node;         // "/dev/video0"
  int openHandles = 0;      // handles on either node not closed yet
  int mappings = 0;         // buffers mapped and not unmapped
  bool streaming = false;
  uint32_t pixelFormat = 0;
  uint32_t width = 0, height = 0;
  uint32_t intervalNumerator = 0, intervalDenominator = 0;
  unsigned buffersAsked = 0, buffersGranted = 0;  // the last VIDIOC_REQBUFS with a count
  int zoom = 0;
  unsigned framesFilled = 0, framesDequeued = 0, framesDamaged = 0, framesDropped = 0;
  unsigned streamOns = 0;
};

class EmulatedCameras final : public ce::VideoDeviceCalls {
 public:
  EmulatedCameras();
  ~EmulatedCameras();
  EmulatedCameras(const EmulatedCameras&) = delete;
  EmulatedCameras& operator=(const EmulatedCameras&) = delete;

  // Plugs a camera in; returns its number (0, 1, ... in plug order, never reused).
  int Plug(const CameraSpec& spec = {});
  void Unplug(int camera);
  CameraState State(int camera);

  // Paced: frames come only as the clock advances; Advance moves it on and wakes the waiters.
  void SetPaced(bool paced);
  void Advance(std::chrono::nanoseconds step);
  // Waits (real time, bounded) until the camera has filled that many frames; false on time-out.
  bool WaitForFrames(int camera, unsigned count, std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Waits until the camera streams, or stops streaming.
  bool WaitForStreaming(int camera, bool streaming, std::chrono::milliseconds bound = std::chrono::seconds(10));

  // ce::VideoDeviceCalls
  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  void* Mmap(void* address, size_t length, int protection, int flags, int fd, int64_t offset) override;
  int Munmap(void* address, size_t length) override;
  int Poll(pollfd* fds, unsigned long count, int timeoutMs) override;
  std::vector<std::string> DeviceNames() override;

 private:
  struct Camera;
  struct Handle {
    std::shared_ptr<Camera> camera;
    bool metadata = false;
    bool nonBlocking = false;
  };
  struct Mapping {
    std::shared_ptr<std::vector<uint8_t>> memory;  // kept while mapped, also after REQBUFS 0
    size_t length = 0;
    std::weak_ptr<Camera> camera;
  };

  int CaptureIoctl(Handle& handle, int fd, unsigned long request, void* argument);
  void Unplug(Camera& camera);
  // Fills queued buffers with the frames that are due; returns true when a buffer is done.
  bool Produce(Camera& camera);
  void Fill(Camera& camera, uint32_t frame);
  int FreeNode() const;

  std::mutex m_lock;  // guards everything below; held by every call, never while waiting
  std::condition_variable m_changed;  // frames filled, streaming changed, the clock moved
  std::vector<std::shared_ptr<Camera>> m_cameras;
  std::map<int, Handle> m_handles;
  std::map<void*, Mapping> m_mappings;
  int m_nextFd = 7000;
  bool m_paced = false;
  std::chrono::nanoseconds m_now{0};
};

}  // namespace camemu
