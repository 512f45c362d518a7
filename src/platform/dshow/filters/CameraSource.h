// CameraSource: one camera behind the video capture filter (the built-in test camera or a V4L2
// device): its capture formats, streaming and zoom.
#pragma once

#include "VideoFormat.h"

#include <vector>

namespace ce {

// What a camera paces itself by: the filter's stream time when it has a reference clock, else the
// performance counter, in 100 ns units.
class StreamClock {
 public:
  virtual REFERENCE_TIME Now() = 0;

 protected:
  ~StreamClock() = default;
};

// Formats, Start, Stop and Capture are called on one thread at a time: the control thread while
// the filter is stopped, the streaming thread while it streams. The zoom calls come from the
// control thread at any time.
class CameraSource {
 public:
  virtual ~CameraSource() = default;

  // The capture formats in the order IAMStreamConfig lists them; the first is the default.
  virtual const std::vector<VideoFormat>& Formats() const = 0;
  // Starts delivering frames in one of the formats.
  virtual HRESULT Start(const VideoFormat& format) = 0;
  virtual void Stop() = 0;
  // Waits for the next frame and copies it into the buffer: S_OK with its length and its time
  // from the first frame; S_FALSE when `interrupt` was signalled first; an error when the camera
  // fails.
  virtual HRESULT Capture(HANDLE interrupt, StreamClock& clock, BYTE* buffer, LONG room, LONG* length,
                          REFERENCE_TIME* time) = 0;

  // CameraControl_Zoom; E_PROP_ID_UNSUPPORTED for a camera without zoom.
  virtual HRESULT GetZoomRange(LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) = 0;
  virtual HRESULT GetZoom(LONG* value, LONG* flags) = 0;
  // E_INVALIDARG outside the range or without CameraControl_Flags_Manual.
  virtual HRESULT SetZoom(LONG value, LONG flags) = 0;
};

}  // namespace ce
