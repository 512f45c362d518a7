// EmulatedCameras: the device model of the emulated USB cameras behind the V4L2 calls.
#include "EmulatedCameras.h"

#include "EmulatedPicture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace camemu {

namespace {

// Buffer i is addressed by the offset i times this step, and Mmap divides an offset by it to find
// the index and refuses any offset that is not a multiple. For example, buffer 3 is mapped at
// 0x300000.
constexpr uint32_t kBufferOffsetStep = 0x100000;  // page-aligned offsets of the buffers for mmap
// Timestamps count from a monotonic base well above zero, as a running machine's clock does.
constexpr int64_t kTimestampBaseNs = 5000LL * 1000000000LL;

// One discrete frame size, as SizesOf lists them.
struct Size {
  uint32_t width, height;
};

// The discrete sizes of each pixel format, smallest first. The position in the list is the V4L2
// enumeration index. An unknown format gets an empty list, so ENUM_FRAMESIZES fails at index 0 and
// HasSize is false.
std::vector<Size> SizesOf(uint32_t pixelFormat) {
  if (pixelFormat == V4L2_PIX_FMT_MJPEG) return {{640, 480}, {1280, 720}, {1920, 1080}};
  if (pixelFormat == V4L2_PIX_FMT_YUYV) return {{640, 480}, {1280, 720}};
  return {};
}

// The two supported frame intervals, 30 and 15 frames a second. Index 0 is the default that S_FMT
// restores and the starting candidate of the S_PARM search. ENUM_FRAMEINTERVALS serves indices 0
// and 1 from here.
constexpr v4l2_fract kIntervals[] = {{1, 30}, {1, 15}};

bool HasSize(uint32_t pixelFormat, uint32_t width, uint32_t height) {
  for (const Size& s : SizesOf(pixelFormat)) {
    if (s.width == width && s.height == height) return true;
  }
  return false;
}

// Sets errno and returns -1, the result convention of the emulated system calls, so handlers can
// end with return Fail(code).
int Fail(int err) {
  errno = err;
  return -1;
}

// The time after STREAMON at which a frame is due: frame times numerator seconds over denominator,
// in nanoseconds. It multiplies before dividing, so values stay exact. For example, frame 3 at
// 1/30 gives 3 * 1 * 1e9 / 30 = 100,000,000 ns.
int64_t DueNs(uint32_t frame, const v4l2_fract& interval) {
  return static_cast<int64_t>(frame) * interval.numerator * 1000000000LL / interval.denominator;
}

}  // namespace

// Per-camera state, reached from every handle through a shared pointer, so handles of a capture
// node and its metadata node see the same buffers and settings.
struct EmulatedCameras::Camera {
  struct Buffer {
    std::shared_ptr<std::vector<uint8_t>> memory;
    // Dequeued means the application holds the buffer, Queued means it waits for a frame, and Done
    // means it is filled and waits for DQBUF. QBUF, Fill and DQBUF move a buffer along that cycle,
    // and STREAMOFF puts every buffer back to Dequeued.
    enum class Where { Dequeued, Queued, Done } where = Where::Dequeued;
    // Set by Fill and reported by DQBUF and QUERYBUF.
    uint32_t bytesused = 0;
    uint32_t flags = 0;
    uint32_t sequence = 0;
    timeval timestamp{};
  };

  // The index in m_cameras, given by Plug and never reused. Callers pass it to Unplug, State and
  // the Wait calls, and it appears in bus_info.
  int number = 0;
  CameraSpec spec;
  bool plugged = true;
  int node = 0;  // the capture node's number; the metadata node is the next one
  // Starts as the spec's first format (0 when the spec lists none) and changes only through S_FMT.
  uint32_t pixelFormat = 0;
  uint32_t width = 640, height = 480;
  v4l2_fract interval{1, 30};
  std::vector<Buffer> buffers;
  // Fill takes the front of queued and appends to done, and DQBUF takes the front of done, so
  // buffers come back in the order they were queued.
  std::deque<uint32_t> queued, done;  // buffer indices in order
  // Set by REQBUFS, and -1 again whenever FreeBuffers runs. Only this handle may QBUF or DQBUF,
  // and other handles get EBUSY from REQBUFS and stream calls.
  int owner = -1;                     // the handle that holds the buffers
  bool streaming = false;
  // The value of m_now at STREAMON; paced production measures elapsed time from it.
  std::chrono::nanoseconds streamStart{0};
  // The number of the next frame due. It is reset at each STREAMON and drives both DueNs and the
  // drawn picture.
  uint32_t nextFrame = 0;
  // Unlike nextFrame, it is not reset at STREAMON, so it counts every filled buffer across streams
  // and skips dropped frames.
  uint32_t sequence = 0;
  // Kept in 100..500 on steps of 10 once S_CTRL sets it.
  int zoom = 300;
  // The tallies that State copies out before filling in the live fields.
  CameraState counters;

  // Two bytes a pixel for either format, the same sizeimage that adjust reports. For example, 640
  // x 480 gives 614,400 bytes for each buffer.
  uint32_t SizeImage() const { return width * height * 2; }
  uint32_t BytesPerLine() const { return pixelFormat == V4L2_PIX_FMT_YUYV ? width * 2 : 0; }
  // Also stops the stream and releases ownership. REQBUFS and a close by the owner call it.
  void FreeBuffers() {
    streaming = false;
    buffers.clear();
    queued.clear();
    done.clear();
    owner = -1;
  }
};

// Registers this object as the video device backend for ce's calls until it is destroyed.
EmulatedCameras::EmulatedCameras() { ce::SetVideoDevicesForTests(this); }

EmulatedCameras::~EmulatedCameras() { ce::SetVideoDevicesForTests(nullptr); }

// Returns the lowest even node number in use by no plugged camera and by no camera with an open
// handle, stepping by 2 because each camera takes a capture node and the metadata node after it.
// For example, with an unplugged camera on 0 that has no handles and a plugged one on 2, it
// returns 0. The caller holds m_lock.
int EmulatedCameras::FreeNode() const {
  // An unplugged camera keeps its numbers while a handle on it is open, as the kernel keeps the
  // minor of a device that is still held.
  for (int node = 0;; node += 2) {
    bool taken = false;
    for (const auto& camera : m_cameras) {
      if (camera->node != node) continue;
      taken |= camera->plugged;
      for (const auto& entry : m_handles) taken |= entry.second.camera == camera;
    }
    if (!taken) return node;
  }
}

// The number is the camera's index and is never reused, because cameras stay in m_cameras after
// unplugging; only the node number can come back. Waiters are woken so they can see the new
// device.
int EmulatedCameras::Plug(const CameraSpec& spec) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto camera = std::make_shared<Camera>();
  camera->number = static_cast<int>(m_cameras.size());
  camera->spec = spec;
  camera->node = FreeNode();
  camera->pixelFormat = spec.formats.empty() ? 0 : spec.formats.front();
  m_cameras.push_back(camera);
  m_changed.notify_all();
  return camera->number;
}

// Takes the lock and hands the work to the overload below. A number out of range throws
// std::out_of_range from at.
void EmulatedCameras::Unplug(int number) {
  std::lock_guard<std::mutex> lock(m_lock);
  Unplug(*m_cameras.at(static_cast<size_t>(number)));
}

// Runs with m_lock already held, so Ioctl can call it. Buffers and handles stay, so later calls on
// open handles fail with ENODEV, and the notification wakes a blocked DQBUF or Poll to see it.
void EmulatedCameras::Unplug(Camera& camera) {
  camera.plugged = false;
  camera.streaming = false;
  m_changed.notify_all();
}

// A snapshot under the lock. openHandles counts handles on either node of this camera, and
// mappings counts mappings whose weak camera pointer still resolves to it.
CameraState EmulatedCameras::State(int number) {
  std::lock_guard<std::mutex> lock(m_lock);
  const Camera& camera = *m_cameras.at(static_cast<size_t>(number));
  CameraState state = camera.counters;
  state.plugged = camera.plugged;
  state.node = "/dev/video" + std::to_string(camera.node);
  state.openHandles = 0;
  for (const auto& entry : m_handles) state.openHandles += entry.second.camera.get() == &camera;
  state.mappings = 0;
  for (const auto& entry : m_mappings) state.mappings += entry.second.camera.lock().get() == &camera;
  state.streaming = camera.streaming;
  state.pixelFormat = camera.pixelFormat;
  state.width = camera.width;
  state.height = camera.height;
  state.intervalNumerator = camera.interval.numerator;
  state.intervalDenominator = camera.interval.denominator;
  state.zoom = camera.zoom;
  return state;
}

// Unpaced, Produce fills a queued buffer whenever none is done. Paced, frames follow the emulated
// clock m_now, which only Advance moves.
void EmulatedCameras::SetPaced(bool paced) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_paced = paced;
}

// Moves the emulated clock, then fills or drops every frame now due on each camera and wakes
// waiters.
void EmulatedCameras::Advance(std::chrono::nanoseconds step) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_now += step;
  for (const auto& camera : m_cameras) Produce(*camera);
  m_changed.notify_all();
}

// Waits at most bound for framesFilled to reach count, woken by each Fill. It returns false when
// time runs out first.
bool EmulatedCameras::WaitForFrames(int number, unsigned count, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(m_lock);
  const Camera& camera = *m_cameras.at(static_cast<size_t>(number));
  return m_changed.wait_for(lock, bound, [&] { return camera.counters.framesFilled >= count; });
}

bool EmulatedCameras::WaitForStreaming(int number, bool streaming, std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(m_lock);
  const Camera& camera = *m_cameras.at(static_cast<size_t>(number));
  return m_changed.wait_for(lock, bound, [&] { return camera.streaming == streaming; });
}

// The listing of /dev: fixed entries, then two names for each plugged camera. An unplugged camera
// is left out even while a handle still holds its node.
std::vector<std::string> EmulatedCameras::DeviceNames() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<std::string> names = {".", "..", "null", "v4l", "zero"};
  for (const auto& camera : m_cameras) {
    if (!camera->plugged) continue;
    names.push_back("video" + std::to_string(camera->node));
    names.push_back("video" + std::to_string(camera->node + 1));
  }
  return names;
}

// The %c catches trailing characters: "/dev/video0" converts one value and passes, while
// "/dev/video0x" converts two and gets ENOENT. Descriptors come from m_nextFd and are never
// reused, and a handle on the odd node is marked as a metadata handle.
int EmulatedCameras::Open(const char* path, int flags) {
  std::lock_guard<std::mutex> lock(m_lock);
  int node = -1;
  char tail = 0;
  if (std::sscanf(path, "/dev/video%d%c", &node, &tail) != 1 || node < 0) return Fail(ENOENT);
  for (const auto& camera : m_cameras) {
    if (!camera->plugged || (node != camera->node && node != camera->node + 1)) continue;
    const int fd = m_nextFd++;
    m_handles[fd] = Handle{camera, node == camera->node + 1, (flags & O_NONBLOCK) != 0};
    return fd;
  }
  return Fail(ENOENT);
}

int EmulatedCameras::Close(int fd) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_handles.find(fd);
  if (found == m_handles.end()) return Fail(EBADF);
  Camera& camera = *found->second.camera;
  // Closing the handle that holds the buffers stops the stream and frees them (mapped memory
  // stays until it is unmapped).
  if (camera.owner == fd) camera.FreeBuffers();
  m_handles.erase(found);
  m_changed.notify_all();
  return 0;
}

// A unique_lock because DQBUF may wait on m_changed. The checks run in order: unknown fd gives
// EBADF, an unplugged camera gives ENODEV, a null argument gives EFAULT. QUERYCAP is answered on
// both nodes.
int EmulatedCameras::Ioctl(int fd, unsigned long request, void* argument) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto found = m_handles.find(fd);
  if (found == m_handles.end()) return Fail(EBADF);
  Handle& handle = found->second;
  Camera& camera = *handle.camera;
  if (!camera.plugged) return Fail(ENODEV);
  if (argument == nullptr) return Fail(EFAULT);
  if (request == VIDIOC_QUERYCAP) {
    auto* caps = static_cast<v4l2_capability*>(argument);
    std::memset(caps, 0, sizeof *caps);
    std::snprintf(reinterpret_cast<char*>(caps->driver), sizeof caps->driver, "uvcvideo");
    std::snprintf(reinterpret_cast<char*>(caps->card), sizeof caps->card, "%s", camera.spec.card.c_str());
    std::snprintf(reinterpret_cast<char*>(caps->bus_info), sizeof caps->bus_info, "usb-0000:00:14.0-%d",
                  camera.number + 1);
    // The kernel version packed as major << 16 | minor << 8, the layout of KERNEL_VERSION.
    caps->version = (6u << 16) | (1u << 8);
    // capabilities describes the whole device, and device_caps only the node this handle opened.
    caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                         V4L2_CAP_EXT_PIX_FORMAT | V4L2_CAP_DEVICE_CAPS;
    caps->device_caps = handle.metadata ? V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT
                                        : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return 0;
  }
  if (handle.metadata) return Fail(EINVAL);  // a metadata node serves no video capture request
  if (request == VIDIOC_DQBUF) {
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
    if (camera.owner != fd) return Fail(EBUSY);
    // A non-negative unplugAfterFrames unplugs the camera once that many frames have been
    // dequeued. For example, with 5 the sixth DQBUF unplugs it and returns ENODEV.
    if (camera.spec.unplugAfterFrames >= 0 &&
        camera.counters.framesDequeued >= static_cast<unsigned>(camera.spec.unplugAfterFrames)) {
      Unplug(camera);
    }
    // Each pass rechecks plugged and streaming, so an Unplug or STREAMOFF that arrives while
    // waiting ends the call with an error. The wait releases the lock, letting QBUF, Advance and
    // Close run and notify.
    for (;;) {
      if (!camera.plugged) return Fail(ENODEV);
      if (!camera.streaming) return Fail(EINVAL);
      if (Produce(camera)) break;
      if (handle.nonBlocking) return Fail(EAGAIN);
      m_changed.wait(lock);
    }
    const uint32_t index = camera.done.front();
    camera.done.pop_front();
    Camera::Buffer& b = camera.buffers[index];
    b.where = Camera::Buffer::Where::Dequeued;
    ++camera.counters.framesDequeued;
    buffer->index = index;
    buffer->bytesused = b.bytesused;
    buffer->flags = b.flags;
    buffer->field = V4L2_FIELD_NONE;
    buffer->timestamp = b.timestamp;
    buffer->sequence = b.sequence;
    // The same offset QUERYBUF reports, so the application can match the buffer to its mapping.
    buffer->m.offset = index * kBufferOffsetStep;
    buffer->length = static_cast<uint32_t>(b.memory->size());
    return 0;
  }
  return CaptureIoctl(handle, fd, request, argument);
}

// Runs with m_lock held, only for capture-node handles; unknown requests end in ENOTTY.
int EmulatedCameras::CaptureIoctl(Handle& handle, int fd, unsigned long request, void* argument) {
  Camera& camera = *handle.camera;
  // Replaces what the device cannot do with what it can. An unknown pixel format becomes the
  // spec's first format, and the size becomes the nearest by squared distance, with ties going to
  // the earlier size. For example, 1000 x 600 in MJPEG scores 144,000, 92,800 and 1,076,800, so it
  // picks 1280 x 720.
  const auto adjust = [&](v4l2_pix_format& pix) {
    const std::vector<uint32_t>& formats = camera.spec.formats;
    if (std::find(formats.begin(), formats.end(), pix.pixelformat) == formats.end()) pix.pixelformat = formats.front();
    // The size nearest the one asked.
    const std::vector<Size> sizes = SizesOf(pix.pixelformat);
    Size best = sizes.front();
    int64_t bestDistance = INT64_MAX;
    for (const Size& s : sizes) {
      const int64_t dw = int64_t(s.width) - pix.width, dh = int64_t(s.height) - pix.height;
      if (dw * dw + dh * dh < bestDistance) {
        bestDistance = dw * dw + dh * dh;
        best = s;
      }
    }
    pix.width = best.width;
    pix.height = best.height;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = pix.pixelformat == V4L2_PIX_FMT_YUYV ? best.width * 2 : 0;
    // Two bytes a pixel even for MJPEG, so a compressed frame always fits.
    pix.sizeimage = best.width * best.height * 2;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    pix.priv = 0;
  };
  switch (request) {
    // Index into the spec's formats. The struct is cleared but the index is kept.
    case VIDIOC_ENUM_FMT: {
      auto* description = static_cast<v4l2_fmtdesc*>(argument);
      if (description->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      if (description->index >= camera.spec.formats.size()) return Fail(EINVAL);
      const uint32_t format = camera.spec.formats[description->index];
      const uint32_t index = description->index;
      std::memset(description, 0, sizeof *description);
      description->index = index;
      description->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      description->pixelformat = format;
      description->flags = format == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
      std::snprintf(reinterpret_cast<char*>(description->description), sizeof description->description, "%s",
                    format == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(argument);
      const std::vector<uint32_t>& formats = camera.spec.formats;
      if (std::find(formats.begin(), formats.end(), size->pixel_format) == formats.end()) return Fail(EINVAL);
      const std::vector<Size> sizes = SizesOf(size->pixel_format);
      if (size->index >= sizes.size()) return Fail(EINVAL);
      size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      size->discrete.width = sizes[size->index].width;
      size->discrete.height = sizes[size->index].height;
      return 0;
    }
    // Every supported size offers the same two intervals, so index 2 ends the enumeration.
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* interval = static_cast<v4l2_frmivalenum*>(argument);
      const std::vector<uint32_t>& formats = camera.spec.formats;
      if (std::find(formats.begin(), formats.end(), interval->pixel_format) == formats.end() ||
          !HasSize(interval->pixel_format, interval->width, interval->height) || interval->index >= 2) {
        return Fail(EINVAL);
      }
      interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      interval->discrete = kIntervals[interval->index];
      return 0;
    }
    // G_FMT rebuilds the struct from the current settings before adjusting. TRY_FMT returns the
    // adjusted values without applying them. S_FMT applies them but refuses with EBUSY once
    // buffers exist, since their size follows the format; even then the caller's struct is
    // adjusted.
    case VIDIOC_G_FMT:
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
      auto* format = static_cast<v4l2_format*>(argument);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      v4l2_pix_format& pix = format->fmt.pix;
      if (request == VIDIOC_G_FMT) {
        pix = v4l2_pix_format{};
        pix.pixelformat = camera.pixelFormat;
        pix.width = camera.width;
        pix.height = camera.height;
      }
      adjust(pix);
      if (request != VIDIOC_S_FMT) return 0;
      if (!camera.buffers.empty()) return Fail(EBUSY);
      camera.pixelFormat = pix.pixelformat;
      camera.width = pix.width;
      camera.height = pix.height;
      camera.interval = kIntervals[0];  // a new format starts at its default rate
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* parameters = static_cast<v4l2_streamparm*>(argument);
      if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      v4l2_captureparm& capture = parameters->parm.capture;
      // Refused while streaming. A zero numerator or denominator leaves the interval as it is and
      // only reports it. Otherwise the nearest interval in seconds wins, ties keeping the earlier;
      // for example, 1/25 is 0.04 s and picks 1/30.
      if (request == VIDIOC_S_PARM) {
        if (camera.streaming) return Fail(EBUSY);
        if (capture.timeperframe.numerator != 0 && capture.timeperframe.denominator != 0) {
          // The supported interval nearest the one asked.
          const double asked = double(capture.timeperframe.numerator) / capture.timeperframe.denominator;
          const v4l2_fract* best = &kIntervals[0];
          for (const v4l2_fract& candidate : kIntervals) {
            if (std::abs(double(candidate.numerator) / candidate.denominator - asked) <
                std::abs(double(best->numerator) / best->denominator - asked)) {
              best = &candidate;
            }
          }
          camera.interval = *best;
        }
      }
      // Clears the whole parm union, then reports the capability and the interval now in force.
      std::memset(&parameters->parm, 0, sizeof parameters->parm);
      capture.capability = V4L2_CAP_TIMEPERFRAME;
      capture.timeperframe = camera.interval;
      return 0;
    }
    // Any call frees the current buffers first. A count of 0 stops there and releases ownership.
    // Otherwise the count is cut to spec.buffers, both numbers are recorded, and each buffer is
    // sized for the current format.
    case VIDIOC_REQBUFS: {
      auto* request = static_cast<v4l2_requestbuffers*>(argument);
      if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
      if (camera.owner != -1 && camera.owner != fd) return Fail(EBUSY);
      if (request->count > 0 && camera.streaming) return Fail(EBUSY);
      camera.FreeBuffers();
      request->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
      if (request->count == 0) {
        m_changed.notify_all();
        return 0;
      }
      camera.counters.buffersAsked = request->count;
      request->count = std::min(request->count, camera.spec.buffers);
      camera.counters.buffersGranted = request->count;
      for (uint32_t i = 0; i < request->count; ++i) {
        Camera::Buffer buffer;
        buffer.memory = std::make_shared<std::vector<uint8_t>>(camera.SizeImage());
        camera.buffers.push_back(buffer);
      }
      camera.owner = fd;
      return 0;
    }
    // QUERYBUF only reports. QBUF also needs the owner and a buffer in Dequeued, so queuing a
    // buffer twice gives EINVAL. MAPPED is set when a mapping shares the buffer's memory.
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
          buffer->index >= camera.buffers.size()) {
        return Fail(EINVAL);
      }
      Camera::Buffer& b = camera.buffers[buffer->index];
      if (request == VIDIOC_QBUF) {
        if (camera.owner != fd) return Fail(EBUSY);
        if (b.where != Camera::Buffer::Where::Dequeued) return Fail(EINVAL);
        b.where = Camera::Buffer::Where::Queued;
        camera.queued.push_back(buffer->index);
        m_changed.notify_all();
      }
      buffer->length = static_cast<uint32_t>(b.memory->size());
      buffer->m.offset = buffer->index * kBufferOffsetStep;
      buffer->bytesused = b.bytesused;
      buffer->flags = (b.where == Camera::Buffer::Where::Queued ? V4L2_BUF_FLAG_QUEUED : 0) |
                      (b.where == Camera::Buffer::Where::Done ? V4L2_BUF_FLAG_DONE : 0);
      for (const auto& entry : m_mappings) {
        if (entry.second.memory == b.memory) buffer->flags |= V4L2_BUF_FLAG_MAPPED;
      }
      return 0;
    }
    // With no owner any handle passes the ownership check, but STREAMON then fails for lack of
    // buffers, and a second STREAMON does nothing. STREAMOFF discards queued and done frames and
    // returns every buffer to Dequeued, keeping the buffers and the owner.
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
      const int type = *static_cast<int*>(argument);
      if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      if (camera.owner != -1 && camera.owner != fd) return Fail(EBUSY);
      if (request == VIDIOC_STREAMON) {
        if (camera.buffers.empty()) return Fail(EINVAL);
        if (camera.streaming) return 0;
        camera.streaming = true;
        camera.streamStart = m_now;
        camera.nextFrame = 0;
        ++camera.counters.streamOns;
      } else {
        camera.streaming = false;
        camera.queued.clear();
        camera.done.clear();
        for (Camera::Buffer& b : camera.buffers) b.where = Camera::Buffer::Where::Dequeued;
      }
      m_changed.notify_all();
      return 0;
    }
    // Zoom is the only control, and only when the spec enables it.
    case VIDIOC_QUERYCTRL: {
      auto* control = static_cast<v4l2_queryctrl*>(argument);
      if (control->id != V4L2_CID_ZOOM_ABSOLUTE || !camera.spec.zoom) return Fail(EINVAL);
      std::memset(control, 0, sizeof *control);
      control->id = V4L2_CID_ZOOM_ABSOLUTE;
      control->type = V4L2_CTRL_TYPE_INTEGER;
      std::snprintf(reinterpret_cast<char*>(control->name), sizeof control->name, "Zoom, Absolute");
      control->minimum = 100;
      control->maximum = 500;
      control->step = 10;
      control->default_value = 200;
      return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto* control = static_cast<v4l2_control*>(argument);
      if (control->id != V4L2_CID_ZOOM_ABSOLUTE || !camera.spec.zoom) return Fail(EINVAL);
      if (request == VIDIOC_S_CTRL) {
        // Clamped and rounded to the step, as the control framework does.
        const int value = std::clamp(control->value, 100, 500);
        // Rounds to the nearest step. For example, 234 gives 100 + 139 / 10 * 10 = 230, and 236
        // gives 240.
        camera.zoom = 100 + (value - 100 + 5) / 10 * 10;
      }
      control->value = camera.zoom;
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

// Returns whether a filled buffer waits for DQBUF. Unpaced, it fills one buffer only when none is
// done. Paced, it handles every frame due by now, dropping a frame when no buffer is queued. For
// example, 100 ms after STREAMON at 1/30 with two buffers queued, frames 0 and 1 fill, frames 2
// and 3 drop, and nextFrame becomes 4.
bool EmulatedCameras::Produce(Camera& camera) {
  if (!camera.plugged || !camera.streaming) return !camera.done.empty();
  if (!m_paced) {
    if (camera.done.empty() && !camera.queued.empty()) Fill(camera, camera.nextFrame++);
    return !camera.done.empty();
  }
  const int64_t elapsed = (m_now - camera.streamStart).count();
  while (DueNs(camera.nextFrame, camera.interval) <= elapsed) {
    if (camera.queued.empty()) {
      ++camera.counters.framesDropped;
    } else {
      Fill(camera, camera.nextFrame);
    }
    ++camera.nextFrame;
  }
  return !camera.done.empty();
}

// Needs a non-empty queued list. The timestamp comes from the frame's due time, not from m_now, so
// dropped frames leave gaps in time but not in sequence.
void EmulatedCameras::Fill(Camera& camera, uint32_t frame) {
  const uint32_t index = camera.queued.front();
  camera.queued.pop_front();
  Camera::Buffer& b = camera.buffers[index];
  std::vector<uint8_t>& memory = *b.memory;
  // Counting from 1, so damagedEvery 3 damages frames 2, 5 and 8.
  const bool damaged = camera.spec.damagedEvery > 0 && (frame + 1) % camera.spec.damagedEvery == 0;
  std::vector<uint8_t> picture = camera.pixelFormat == V4L2_PIX_FMT_MJPEG
                                     ? DrawJpeg(int(camera.width), int(camera.height), frame, camera.spec.huffmanTables)
                                     : DrawYuyv(int(camera.width), int(camera.height), frame);
  if (damaged) {
    // A transfer cut short: half the bytes, the rest of a raw frame zero (green).
    picture.resize(picture.size() / 2);
    if (camera.pixelFormat != V4L2_PIX_FMT_MJPEG) std::fill(picture.begin(), picture.end(), 0);
    ++camera.counters.framesDamaged;
  }
  // Copies no more than the buffer holds and reports the copied length as bytesused.
  const size_t used = std::min(picture.size(), memory.size());
  std::memcpy(memory.data(), picture.data(), used);
  b.bytesused = static_cast<uint32_t>(used);
  b.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE | (damaged ? V4L2_BUF_FLAG_ERROR : 0);
  b.sequence = camera.sequence++;
  const int64_t stamp = kTimestampBaseNs + DueNs(frame, camera.interval);
  // For example, frame 1 at 1/30 gives 5,000,033,333,333 ns, that is 5000 seconds and 33,333
  // microseconds.
  b.timestamp.tv_sec = static_cast<time_t>(stamp / 1000000000LL);
  b.timestamp.tv_usec = static_cast<suseconds_t>(stamp % 1000000000LL / 1000);
  b.where = Camera::Buffer::Where::Done;
  camera.done.push_back(index);
  ++camera.counters.framesFilled;
  m_changed.notify_all();
}

// The requested address is ignored, and the call returns the buffer's own storage, so the
// application reads exactly the bytes Fill writes. Mapping needs MAP_SHARED with PROT_READ, an
// offset that is an exact multiple of the step, an index in range and a length from 1 to the
// buffer's size.
void* EmulatedCameras::Mmap(void*, size_t length, int protection, int flags, int fd, int64_t offset) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_handles.find(fd);
  if (found == m_handles.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  Camera& camera = *found->second.camera;
  const uint64_t index = static_cast<uint64_t>(offset) / kBufferOffsetStep;
  if (!camera.plugged) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (!(flags & MAP_SHARED) || !(protection & PROT_READ) || offset % kBufferOffsetStep != 0 ||
      index >= camera.buffers.size() || length == 0 || length > camera.buffers[index].memory->size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  const auto& memory = camera.buffers[index].memory;
  for (const auto& entry : m_mappings) {
    if (entry.second.memory == memory) {
      errno = EINVAL;  // one mapping a buffer is all the backend needs
      return MAP_FAILED;
    }
  }
  void* start = memory->data();
  m_mappings[start] = Mapping{memory, length, found->second.camera};
  return start;
}

// Takes only the exact start address and length Mmap gave; partial unmapping is refused with
// EINVAL.
int EmulatedCameras::Munmap(void* address, size_t length) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_mappings.find(address);
  if (found == m_mappings.end() || found->second.length != length) return Fail(EINVAL);
  m_mappings.erase(found);
  return 0;
}

// An unknown fd reports POLLNVAL. A metadata handle, an unplugged camera or a stopped stream
// reports POLLERR. Otherwise the entry is readable when Produce has a done buffer, but only the
// requested bits among POLLIN and POLLRDNORM are set. Any notification triggers a fresh pass over
// all entries.
int EmulatedCameras::Poll(pollfd* fds, unsigned long count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  // A negative timeout is clamped to 0 for the deadline, which is then unused, since that case
  // waits without limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int ready = 0;
    for (unsigned long i = 0; i < count; ++i) {
      pollfd& entry = fds[i];
      entry.revents = 0;
      auto found = m_handles.find(entry.fd);
      if (found == m_handles.end()) {
        entry.revents = POLLNVAL;
      } else {
        Camera& camera = *found->second.camera;
        if (found->second.metadata || !camera.plugged || !camera.streaming) {
          entry.revents = POLLERR;
        } else if (Produce(camera)) {
          entry.revents = static_cast<short>(entry.events & (POLLIN | POLLRDNORM));
        }
      }
      ready += entry.revents != 0;
    }
    if (ready > 0 || timeoutMs == 0) return ready;
    if (timeoutMs < 0) {
      m_changed.wait(lock);
    } else if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      timeoutMs = 0;  // one last look
    }
  }
}

}  // namespace camemu
