// TestCamera: formats, pacing and the picture of the built-in camera.
#include "TestCamera.h"

#include <ce/dshow_filters.h>

#include <algorithm>
#include <cstring>

namespace ce {

namespace {

// Process-wide and set by SetTestCameraPacing. When false, Capture does not wait: it checks the
// interrupt once and returns the next frame at once.
std::atomic<bool> g_paced{true};

// Longest single wait while pacing: a clock that tests drive is looked at again this often.
constexpr DWORD kWaitSliceMs = 10;

struct Yuv {
  BYTE y, u, v;
};

// White, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBarsYuv[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                             {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
constexpr WORD kBarsRgb[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
constexpr Yuv kWhiteYuv{235, 128, 128};
constexpr Yuv kBlackYuv{16, 128, 128};

// One row of the picture as a function of the column, written in the format.
template <class ColourAt>
void FillRow(const VideoFormat& format, BYTE* row, ColourAt colourAt) {
  // Any subtype other than YUY2 is written as little-endian RGB565 words, the only other subtype
  // TestCamera lists. A YUY2 pair takes its colour from its even column.
  if (format.subtype == MEDIASUBTYPE_YUY2) {
    for (LONG x = 0; x < format.width; x += 2) {
      // Every region edge falls on an even column, so a pair never straddles two colours.
      const Yuv c = colourAt(x).yuv;
      BYTE* p = row + 2 * x;
      p[0] = c.y;
      p[1] = c.u;
      p[2] = c.y;
      p[3] = c.v;
    }
  } else {
    for (LONG x = 0; x < format.width; ++x) {
      const WORD w = colourAt(x).rgb;
      row[2 * x] = static_cast<BYTE>(w);
      row[2 * x + 1] = static_cast<BYTE>(w >> 8);
    }
  }
}

struct Colour {
  Yuv yuv;
  WORD rgb;
};

// Each colour carries both encodings, so FillRow can pick the one that matches the format.
constexpr Colour kWhite{kWhiteYuv, 0xFFFF};
constexpr Colour kBlack{kBlackYuv, 0x0000};

}  // namespace

void SetTestCameraPacing(bool paced) { g_paced.store(paced); }

// 3 sizes × 2 rates × 2 subtypes gives 12 formats. The first one, 640x480 at 30 fps in YUY2, is
// the default.
TestCamera::TestCamera() {
  static const SIZE kSizes[] = {{640, 480}, {320, 240}, {1280, 720}};
  static const REFERENCE_TIME kIntervals[] = {UNITS / 30, UNITS / 15};
  for (const SIZE& size : kSizes) {
    for (REFERENCE_TIME interval : kIntervals) {
      for (const GUID* subtype : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB565}) {
        VideoFormat format;
        format.subtype = *subtype;
        format.width = size.cx;
        format.height = size.cy;
        format.avgTimePerFrame = interval;
        m_formats.push_back(format);
      }
    }
  }
}

HRESULT TestCamera::Start(const VideoFormat& format) {
  // Only a listed format is accepted. Clearing m_started means frame 0 is timed from the first
  // Capture, not from Start.
  if (std::find(m_formats.begin(), m_formats.end(), format) == m_formats.end()) return VFW_E_INVALIDMEDIATYPE;
  m_format = format;
  m_started = false;
  m_origin = 0;
  m_next = 0;
  return S_OK;
}

void TestCamera::Stop() { m_started = false; }

HRESULT TestCamera::Capture(HANDLE interrupt, StreamClock& clock, BYTE* buffer, LONG room, LONG* length,
                            REFERENCE_TIME* time) {
  const LONG bytes = ImageBytes(m_format);
  if (room < bytes) return VFW_E_BUFFER_OVERFLOW;
  const REFERENCE_TIME period = m_format.avgTimePerFrame;
  // On the first paced Capture the origin is set to now, so frame 0 is due at once. After that,
  // slot = elapsed / period. At 30 fps (period 333333), a call at elapsed 1000000 gives slot 3; if
  // m_next is 2, frame 2 is skipped and frame 3 returned, so a late consumer loses frames rather
  // than falling behind.
  if (g_paced.load()) {
    for (;;) {
      const REFERENCE_TIME now = clock.Now();
      if (!m_started) {
        m_origin = now;
        m_started = true;
      }
      // The frame of the current slot; those nobody took in time are gone.
      const LONGLONG slot = (now - m_origin) / period;
      if (slot >= m_next) {
        m_next = slot;
        break;
      }
      const REFERENCE_TIME remaining = m_origin + m_next * period - now;
      // The wait is rounded up to whole milliseconds and capped at kWaitSliceMs. For example,
      // 250000 units left (25 ms) becomes a 10 ms wait, after which the clock is read again.
      const DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>((remaining + 9999) / 10000, kWaitSliceMs));
      if (WaitForSingleObject(interrupt, ms) == WAIT_OBJECT_0) return S_FALSE;
    }
  } else if (WaitForSingleObject(interrupt, 0) == WAIT_OBJECT_0) {
    return S_FALSE;
  }
  Draw(m_format, m_next, buffer);
  *length = bytes;
  *time = m_next * period;
  ++m_next;
  return S_OK;
}

// Three bands: colour bars over the top two thirds, a moving white block on black down to five
// sixths of the height, and the frame number's low 16 bits as cells with the most significant bit
// on the left. Each band draws one row and copies it down.
void TestCamera::Draw(const VideoFormat& format, LONGLONG frame, BYTE* buffer) {
  const LONG w = format.width, h = format.height;
  const size_t stride = static_cast<size_t>(w) * 2;
  const LONG barsEnd = h * 2 / 3, blockEnd = h * 5 / 6;
  const LONG bar = w / 8;
  // For width 640: bar is 80 and the block moves 8 columns per frame, wrapping modulo 560, so
  // frame 70 is back at column 0. The last bar and the last counter cell are stretched to the
  // right edge by the min.
  const LONG blockLeft = static_cast<LONG>((frame * (w / 80)) % (w - bar));
  const LONG cell = w / 16;

  FillRow(format, buffer, [&](LONG x) {
    const LONG i = std::min<LONG>(x / bar, 7);
    return Colour{kBarsYuv[i], kBarsRgb[i]};
  });
  for (LONG y = 1; y < barsEnd; ++y) std::memcpy(buffer + y * stride, buffer, stride);

  BYTE* block = buffer + barsEnd * stride;
  FillRow(format, block, [&](LONG x) { return x >= blockLeft && x < blockLeft + bar ? kWhite : kBlack; });
  for (LONG y = barsEnd + 1; y < blockEnd; ++y) std::memcpy(buffer + y * stride, block, stride);

  BYTE* counter = buffer + blockEnd * stride;
  FillRow(format, counter, [&](LONG x) {
    const LONG k = std::min<LONG>(x / cell, 15);
    return (frame >> (15 - k)) & 1 ? kWhite : kBlack;
  });
  for (LONG y = blockEnd + 1; y < h; ++y) std::memcpy(buffer + y * stride, counter, stride);
}

HRESULT TestCamera::GetZoomRange(LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* flags) {
  if (min == nullptr || max == nullptr || step == nullptr || defaultValue == nullptr || flags == nullptr) {
    return E_POINTER;
  }
  *min = 100;
  *max = 400;
  *step = 100;
  *defaultValue = 100;
  *flags = CameraControl_Flags_Manual;
  return S_OK;
}

HRESULT TestCamera::GetZoom(LONG* value, LONG* flags) {
  if (value == nullptr || flags == nullptr) return E_POINTER;
  *value = m_zoom.load();
  *flags = CameraControl_Flags_Manual;
  return S_OK;
}

HRESULT TestCamera::SetZoom(LONG value, LONG flags) {
  // Kept atomic because the control thread calls the zoom methods while the streaming thread runs;
  // the value is only reported back through GetZoom.
  if (value < 100 || value > 400 || !(flags & CameraControl_Flags_Manual)) return E_INVALIDARG;
  m_zoom.store(value);
  return S_OK;
}

}  // namespace ce
