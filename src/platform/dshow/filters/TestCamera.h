// TestCamera: the built-in camera, a deterministic moving picture (described in
// <ce/dshow_filters.h>) at 320x240, 640x480 and 1280x720, 30 and 15 frames per second, YUY2 and
// top-down RGB565.
#pragma once

#include "CameraSource.h"

#include <atomic>

namespace ce {

class TestCamera : public CameraSource {
 public:
  TestCamera();

  const std::vector<VideoFormat>& Formats() const override { return m_formats; }
  HRESULT Start(const VideoFormat& format) override;
  void Stop() override;
  HRESULT Capture(HANDLE interrupt, StreamClock& clock, BYTE* buffer, LONG room, LONG* length,
                  REFERENCE_TIME* time) override;

  // Zoom from 100 to 400 in steps of 100, manual only; it does not change the picture.
  HRESULT GetZoomRange(LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) override;
  HRESULT GetZoom(LONG* value, LONG* flags) override;
  HRESULT SetZoom(LONG value, LONG flags) override;

  // Draws frame n of the picture in the format (YUY2 or RGB565, top-down).
  static void Draw(const VideoFormat& format, LONGLONG frame, BYTE* buffer);

 private:
  std::vector<VideoFormat> m_formats;
  // Streaming state, for the thread that streams.
  VideoFormat m_format;
  bool m_started = false;        // the first frame was taken: m_origin is set
  REFERENCE_TIME m_origin = 0;   // clock time of frame 0
  LONGLONG m_next = 0;           // number of the next frame
  std::atomic<LONG> m_zoom{100};
};

}  // namespace ce
