// V4l2Camera: format listing, mmap streaming and the zoom control of a V4L2 device.
#include "V4l2Camera.h"

#include <ce/video_devices.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ce {

namespace {

// The poll timeout, so Capture looks at the interrupt at least every 20 ms even when no frame
// arrives.
constexpr int kPollSliceMs = 20;
// The number of mmap buffers asked for; Start maps as many as the driver grants in request.count.
constexpr unsigned kBufferCount = 4;

// Retries a call that a signal interrupted. Any other failure returns below zero with errno left
// for the caller.
int Ioctl(VideoDeviceCalls& calls, int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = calls.Ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Turns errno into a Win32 code, stores it as the thread's last error and wraps it in an HRESULT.
HRESULT FromErrno(int err) {
  const DWORD code = Win32ErrorFromErrno(err);
  SetLastError(code);
  return HRESULT_FROM_WIN32(static_cast<long>(code));
}

// Only pixel formats the filters handle map to a subtype; the others return false and are skipped.
// MJPEG and JPEG both become MJPG.
bool SubtypeOfPixelFormat(uint32_t pixelFormat, GUID* subtype) {
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV: *subtype = MEDIASUBTYPE_YUY2; return true;
    case V4L2_PIX_FMT_UYVY: *subtype = MEDIASUBTYPE_UYVY; return true;
    case V4L2_PIX_FMT_YVYU: *subtype = MEDIASUBTYPE_YVYU; return true;
    case V4L2_PIX_FMT_RGB565: *subtype = MEDIASUBTYPE_RGB565; return true;  // little-endian words
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: *subtype = MEDIASUBTYPE_MJPG; return true;
    default: return false;
  }
}

// Sizes offered for drivers that describe a range rather than a list.
constexpr SIZE kRangeSizes[] = {{320, 240}, {640, 480}, {1280, 720}};
constexpr REFERENCE_TIME kRangeIntervals[] = {UNITS / 30, UNITS / 15};

// The fraction is seconds per frame, so 1/30 gives 10000000 / 30 = 333333 units. A zero
// denominator gives 0, which the add lambda in ListIntervals discards.
REFERENCE_TIME IntervalOf(const v4l2_fract& f) {
  if (f.denominator == 0) return 0;
  return static_cast<REFERENCE_TIME>(f.numerator) * UNITS / f.denominator;
}

bool InStepwiseRange(LONG value, uint32_t min, uint32_t max, uint32_t step) {
  if (value < static_cast<LONG>(min) || value > static_cast<LONG>(max)) return false;
  // Example: with min 160, max 1280 and step 16, 640 passes because 640 - 160 = 480 is a multiple
  // of 16. A step of 0 or 1 admits any value in the range.
  return step <= 1 || (static_cast<uint32_t>(value) - min) % step == 0;
}

}  // namespace

std::unique_ptr<V4l2Camera> V4l2Camera::Open(const std::string& path, HRESULT* hr) {
  VideoDeviceCalls& calls = VideoDevices();
  int fd;
  do {
    // Non-blocking, so DQBUF reports EAGAIN rather than sleeping and all waiting happens in
    // Capture's poll.
    fd = calls.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *hr = FromErrno(errno);
    return nullptr;
  }
  std::unique_ptr<V4l2Camera> camera(new V4l2Camera(calls, fd));
  camera->ListFormats();
  // A device with no usable format fails here; releasing the unique_ptr runs the destructor, which
  // closes the descriptor.
  if (camera->m_formats.empty()) {
    *hr = VFW_E_NO_CAPTURE_HARDWARE;
    return nullptr;
  }
  v4l2_queryctrl zoom{};
  zoom.id = V4L2_CID_ZOOM_ABSOLUTE;
  // Zoom is offered only when the absolute zoom control exists and is not disabled; its limits are
  // read once here.
  if (Ioctl(calls, fd, VIDIOC_QUERYCTRL, &zoom) == 0 && !(zoom.flags & V4L2_CTRL_FLAG_DISABLED)) {
    camera->m_hasZoom = true;
    camera->m_zoomMin = zoom.minimum;
    camera->m_zoomMax = zoom.maximum;
    camera->m_zoomStep = zoom.step;
    camera->m_zoomDefault = zoom.default_value;
  }
  *hr = S_OK;
  return camera;
}

V4l2Camera::V4l2Camera(VideoDeviceCalls& calls, int fd) : m_calls(calls), m_fd(fd) {}

V4l2Camera::~V4l2Camera() {
  Stop();
  m_calls.Close(m_fd);
}

// Walks pixel formats, then sizes, then intervals, each by index until the ioctl fails, which
// marks the end of that list. Discrete sizes are taken as given; a stepwise size yields only the
// kRangeSizes entries that fit it.
void V4l2Camera::ListFormats() {
  for (uint32_t index = 0;; ++index) {
    v4l2_fmtdesc description{};
    description.index = index;
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(m_calls, m_fd, VIDIOC_ENUM_FMT, &description) < 0) break;
    GUID subtype;
    if (!SubtypeOfPixelFormat(description.pixelformat, &subtype)) continue;
    for (uint32_t sizeIndex = 0;; ++sizeIndex) {
      v4l2_frmsizeenum size{};
      size.index = sizeIndex;
      size.pixel_format = description.pixelformat;
      if (Ioctl(m_calls, m_fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        ListIntervals(description.pixelformat, subtype, size.discrete.width, size.discrete.height);
        continue;
      }
      const v4l2_frmsize_stepwise& range = size.stepwise;
      for (const SIZE& candidate : kRangeSizes) {
        if (InStepwiseRange(candidate.cx, range.min_width, range.max_width, range.step_width) &&
            InStepwiseRange(candidate.cy, range.min_height, range.max_height, range.step_height)) {
          ListIntervals(description.pixelformat, subtype, candidate.cx, candidate.cy);
        }
      }
      break;  // a range is the only entry
    }
  }
}

void V4l2Camera::ListIntervals(uint32_t pixelFormat, const GUID& subtype, LONG width, LONG height) {
  if (width <= 0 || height <= 0) return;
  // YUYV, UYVY and YVYU pack two pixels per 4 bytes and need an even width; MJPEG and RGB565 do
  // not. m_formats and m_pixelFormats grow together, so one index finds a format and its V4L2
  // code. A duplicate format keeps its first entry.
  if (subtype != MEDIASUBTYPE_MJPG && subtype != MEDIASUBTYPE_RGB565 && (width & 1)) return;
  auto add = [&](REFERENCE_TIME interval) {
    if (interval <= 0) return;
    VideoFormat format;
    format.subtype = subtype;
    format.width = width;
    format.height = height;
    format.avgTimePerFrame = interval;
    if (std::find(m_formats.begin(), m_formats.end(), format) != m_formats.end()) return;
    m_formats.push_back(format);
    m_pixelFormats.push_back(pixelFormat);
  };
  const size_t before = m_formats.size();
  for (uint32_t index = 0;; ++index) {
    v4l2_frmivalenum interval{};
    interval.index = index;
    interval.pixel_format = pixelFormat;
    interval.width = static_cast<uint32_t>(width);
    interval.height = static_cast<uint32_t>(height);
    if (Ioctl(m_calls, m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) break;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      add(IntervalOf(interval.discrete));
      continue;
    }
    // In a stepwise entry, min is the shortest interval (the fastest rate). For example, a range
    // from 1/60 to 1/5 admits both 1/30 and 1/15.
    const REFERENCE_TIME shortest = IntervalOf(interval.stepwise.min);
    const REFERENCE_TIME longest = IntervalOf(interval.stepwise.max);
    for (REFERENCE_TIME candidate : kRangeIntervals) {
      if (candidate >= shortest && candidate <= longest) add(candidate);
    }
    break;
  }
  // A driver that lists no intervals streams at its own rate; describe it as 30 frames a second.
  if (m_formats.size() == before) add(UNITS / 30);
}

HRESULT V4l2Camera::Start(const VideoFormat& wanted) {
  // Stop first releases any earlier buffers, so Start can be repeated. The steps then run in
  // order: set the format, check the driver kept it, ask for a rate, request buffers, map and
  // queue each buffer, stream on.
  Stop();
  const auto found = std::find(m_formats.begin(), m_formats.end(), wanted);
  if (found == m_formats.end()) return VFW_E_INVALIDMEDIATYPE;
  const uint32_t pixelFormat = m_pixelFormats[static_cast<size_t>(found - m_formats.begin())];

  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(wanted.width);
  format.fmt.pix.height = static_cast<uint32_t>(wanted.height);
  format.fmt.pix.pixelformat = pixelFormat;
  format.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(m_calls, m_fd, VIDIOC_S_FMT, &format) < 0) return FromErrno(errno);
  // The driver may change the size or pixel format to one it supports; a changed format would not
  // match the media type, so Start fails.
  if (format.fmt.pix.width != static_cast<uint32_t>(wanted.width) ||
      format.fmt.pix.height != static_cast<uint32_t>(wanted.height) || format.fmt.pix.pixelformat != pixelFormat) {
    return VFW_E_INVALIDMEDIATYPE;
  }
  // The driver's row pitch, which may exceed width * 2; Capture uses it to skip row padding.
  m_bytesPerLine = format.fmt.pix.bytesperline;

  // The driver may keep a rate of its own.
  v4l2_streamparm parameters{};
  parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Asks for avgTimePerFrame / UNITS seconds per frame, for example 333333/10000000 at 30 fps; the
  // result of the call is ignored.
  parameters.parm.capture.timeperframe.numerator = static_cast<uint32_t>(wanted.avgTimePerFrame);
  parameters.parm.capture.timeperframe.denominator = UNITS;
  Ioctl(m_calls, m_fd, VIDIOC_S_PARM, &parameters);

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(m_calls, m_fd, VIDIOC_REQBUFS, &request) < 0) return FromErrno(errno);
  // Set before any mapping, so that every failure path below returns the driver's buffers through
  // ReleaseBuffers.
  m_requested = true;
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (Ioctl(m_calls, m_fd, VIDIOC_QUERYBUF, &buffer) < 0) {
      const HRESULT hr = FromErrno(errno);
      ReleaseBuffers();
      return hr;
    }
    void* start = m_calls.Mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
    if (start == MAP_FAILED) {
      const HRESULT hr = FromErrno(errno);
      ReleaseBuffers();
      return hr;
    }
    m_buffers.push_back(Mapping{start, buffer.length});
    if (Ioctl(m_calls, m_fd, VIDIOC_QBUF, &buffer) < 0) {
      const HRESULT hr = FromErrno(errno);
      ReleaseBuffers();
      return hr;
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(m_calls, m_fd, VIDIOC_STREAMON, &type) < 0) {
    const HRESULT hr = FromErrno(errno);
    ReleaseBuffers();
    return hr;
  }
  m_streaming = true;
  m_format = wanted;
  // The next frame captured becomes time zero for this stream.
  m_haveFirst = false;
  return S_OK;
}

void V4l2Camera::Stop() {
  // Stop can be called when not streaming: STREAMOFF is sent only while streaming, and
  // ReleaseBuffers returns unless buffers were requested.
  if (m_streaming) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(m_calls, m_fd, VIDIOC_STREAMOFF, &type);
    m_streaming = false;
  }
  ReleaseBuffers();
}

void V4l2Camera::ReleaseBuffers() {
  if (!m_requested) return;
  m_requested = false;
  for (const Mapping& mapping : m_buffers) m_calls.Munmap(mapping.start, mapping.length);
  m_buffers.clear();
  // After unmapping, a request for zero buffers hands them back to the driver.
  v4l2_requestbuffers request{};
  request.count = 0;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  Ioctl(m_calls, m_fd, VIDIOC_REQBUFS, &request);
}

// The clock is unused because the device paces itself. Each pass checks the interrupt, polls for
// up to kPollSliceMs, dequeues a buffer, copies it and queues it again before returning or
// retrying.
HRESULT V4l2Camera::Capture(HANDLE interrupt, StreamClock&, BYTE* target, LONG room, LONG* length,
                            REFERENCE_TIME* time) {
  if (!m_streaming) return VFW_E_NOT_COMMITTED;
  for (;;) {
    if (WaitForSingleObject(interrupt, 0) == WAIT_OBJECT_0) return S_FALSE;
    pollfd waiting{m_fd, POLLIN, 0};
    const int ready = m_calls.Poll(&waiting, 1, kPollSliceMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (ready == 0) continue;
    // An error or hangup on the descriptor, as when the device goes away, is reported as a device
    // that no longer exists.
    if (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      SetLastError(ERROR_DEV_NOT_EXIST);
      return HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(m_calls, m_fd, VIDIOC_DQBUF, &buffer) < 0) {
      // Non-blocking DQBUF can still find no buffer after poll; the loop tries again.
      if (errno == EAGAIN) continue;
      return FromErrno(errno);
    }
    const BYTE* frame = static_cast<const BYTE*>(m_buffers[buffer.index].start);
    // bytesused is clamped to the mapping's length, so the copy never reads past the mapped
    // buffer.
    const LONG used = static_cast<LONG>(std::min<size_t>(buffer.bytesused, m_buffers[buffer.index].length));
    LONG copied = -1;
    if (!(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
      if (m_format.subtype == MEDIASUBTYPE_MJPG) {
        // MJPEG frames vary in size and are copied whole; a frame that is empty or larger than
        // room is dropped.
        if (used > 0 && used <= room) {
          std::memcpy(target, frame, static_cast<size_t>(used));
          copied = used;
        }
      } else {
        const LONG rowBytes = m_format.width * 2;
        // Source rows are bytesperline apart and target rows are aligned by WIDTHBYTES. At width
        // 640 with bytesperline 1536, a 480-row frame needs 1536 * 479 + 1280 = 737024 bytes,
        // since the last row carries no padding.
        const LONG sourceStride = m_bytesPerLine != 0 ? static_cast<LONG>(m_bytesPerLine) : rowBytes;
        const LONG targetStride = static_cast<LONG>(WIDTHBYTES(static_cast<DWORD>(m_format.width) * 16));
        const LONG needed = sourceStride * (m_format.height - 1) + rowBytes;
        if (used >= needed && targetStride * m_format.height <= room) {
          for (LONG y = 0; y < m_format.height; ++y) {
            std::memcpy(target + y * targetStride, frame + y * sourceStride, static_cast<size_t>(rowBytes));
          }
          copied = targetStride * m_format.height;
        }
      }
    }
    const REFERENCE_TIME stamp =
        static_cast<REFERENCE_TIME>(buffer.timestamp.tv_sec) * UNITS + buffer.timestamp.tv_usec * 10;
    // The buffer goes back to the driver before the frame is judged, so a dropped frame does not
    // take a buffer out of the queue.
    if (Ioctl(m_calls, m_fd, VIDIOC_QBUF, &buffer) < 0) return FromErrno(errno);
    if (copied < 0) continue;  // damaged or oversized: wait for the next one
    // The first delivered frame's stamp is the origin, so times start at 0 as they do for
    // TestCamera.
    if (!m_haveFirst) {
      m_firstTime = stamp;
      m_haveFirst = true;
    }
    *length = copied;
    *time = stamp - m_firstTime;
    return S_OK;
  }
}

HRESULT V4l2Camera::GetZoomRange(LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) {
  if (min == nullptr || max == nullptr || step == nullptr || defaultValue == nullptr || flags == nullptr) {
    return E_POINTER;
  }
  // The limits come from the control queried in Open; only manual control is reported.
  if (!m_hasZoom) return E_PROP_ID_UNSUPPORTED;
  *min = m_zoomMin;
  *max = m_zoomMax;
  *step = m_zoomStep;
  *defaultValue = m_zoomDefault;
  *flags = CameraControl_Flags_Manual;
  return S_OK;
}

HRESULT V4l2Camera::GetZoom(LONG* value, LONG* flags) {
  if (value == nullptr || flags == nullptr) return E_POINTER;
  if (!m_hasZoom) return E_PROP_ID_UNSUPPORTED;
  v4l2_control control{};
  control.id = V4L2_CID_ZOOM_ABSOLUTE;
  if (Ioctl(m_calls, m_fd, VIDIOC_G_CTRL, &control) < 0) return FromErrno(errno);
  *value = control.value;
  *flags = CameraControl_Flags_Manual;
  return S_OK;
}

HRESULT V4l2Camera::SetZoom(LONG value, LONG flags) {
  if (!m_hasZoom) return E_PROP_ID_UNSUPPORTED;
  // The value is checked against the driver's range before the control is set.
  if (value < m_zoomMin || value > m_zoomMax || !(flags & CameraControl_Flags_Manual)) return E_INVALIDARG;
  v4l2_control control{};
  control.id = V4L2_CID_ZOOM_ABSOLUTE;
  control.value = value;
  if (Ioctl(m_calls, m_fd, VIDIOC_S_CTRL, &control) < 0) return FromErrno(errno);
  return S_OK;
}

}  // namespace ce
