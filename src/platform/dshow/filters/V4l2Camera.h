// V4l2Camera: a V4L2 capture device behind the video capture filter, streaming through mmap
// buffers. Formats YUYV, UYVY, YVYU, RGB565 and MJPEG are offered, each at the sizes and frame
// intervals the driver lists.
#pragma once

#include "CameraSource.h"

#include <memory>
#include <string>

namespace ce {

class VideoDeviceCalls;

class V4l2Camera : public CameraSource {
 public:
  // Opens the device and lists its formats. Null when it cannot be opened (the error in *hr and
  // the last error) or offers no format of ours (VFW_E_NO_CAPTURE_HARDWARE).
  static std::unique_ptr<V4l2Camera> Open(const std::string& path, HRESULT* hr);
  ~V4l2Camera() override;

  const std::vector<VideoFormat>& Formats() const override { return m_formats; }
  HRESULT Start(const VideoFormat& format) override;
  void Stop() override;
  // Waits in slices of a few milliseconds, so that `interrupt` is seen soon; a frame the driver
  // marks as damaged, or one larger than the buffer, is skipped.
  HRESULT Capture(HANDLE interrupt, StreamClock& clock, BYTE* buffer, LONG room, LONG* length,
                  REFERENCE_TIME* time) override;

  // V4L2_CID_ZOOM_ABSOLUTE, manual.
  HRESULT GetZoomRange(LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) override;
  HRESULT GetZoom(LONG* value, LONG* flags) override;
  HRESULT SetZoom(LONG value, LONG flags) override;

 private:
  V4l2Camera(VideoDeviceCalls& calls, int fd);
  void ListFormats();
  void ListIntervals(uint32_t pixelFormat, const GUID& subtype, LONG width, LONG height);
  void ReleaseBuffers();

  struct Mapping {
    void* start = nullptr;
    size_t length = 0;
  };

  VideoDeviceCalls& m_calls;  // the calls the device was opened with
  const int m_fd;
  std::vector<VideoFormat> m_formats;
  std::vector<uint32_t> m_pixelFormats;  // the driver's format of each entry of m_formats
  // Streaming state, for the thread that streams.
  std::vector<Mapping> m_buffers;
  bool m_requested = false;  // the driver holds buffers for us (VIDIOC_REQBUFS)
  bool m_streaming = false;
  VideoFormat m_format;
  uint32_t m_bytesPerLine = 0;
  bool m_haveFirst = false;
  REFERENCE_TIME m_firstTime = 0;
  // Zoom control, found at open.
  bool m_hasZoom = false;
  LONG m_zoomMin = 0, m_zoomMax = 0, m_zoomStep = 0, m_zoomDefault = 0;
};

}  // namespace ce
