// Display orientation and frame rotation.
#include "AutoRotator.h"

#include <ce/shell.h>

#include <atomic>
#include <cstring>

#include "CameraDriver.h"
#include "Config.h"
#include "FullScreen.h"
#include "Log.h"
#include "Profiler.h"

namespace {

// Profiler section ids for the rotate, flip and aspect steps of Rotate.
constexpr int kRotateSection = 6;
constexpr int kFlipSection = 7;
constexpr int kAspectSection = 8;

// Written by SaveScreenRotation and read by RestoreScreenRotation; a restore without an earlier
// save turns the screen to DMDO_0.
std::atomic<DWORD> g_savedOrientation{DMDO_0};

DWORD QueryOrientation() {
  DEVMODEW mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  // CDS_TEST with only DM_DISPLAYORIENTATION set queries the orientation into mode without
  // changing it.
  ChangeDisplaySettingsExW(NULL, &mode, NULL, CDS_TEST, NULL);
  return mode.dmDisplayOrientation;
}

void ChangeOrientation(DWORD orientation) {
  DEVMODEW mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = orientation;
  ChangeDisplaySettingsExW(NULL, &mode, NULL, CDS_RESET, NULL);  // a failure shows at the next query
}

// Maps the setting in degrees: 0 to DMDO_270, 180 to DMDO_90, 270 to DMDO_180, and any other
// value, 90 included, to DMDO_0.
DWORD WantedOrientation() {
  switch (GetConfigValue("USR/Application/Rotation.screen", 0)) {
    case 0:
      return DMDO_270;
    case 180:
      return DMDO_90;
    case 270:
      return DMDO_180;
    default:
      return DMDO_0;
  }
}

// Remainder in 0..3 even for negative input: Mod4(-5) = ((-1) + 4) % 4 = 3.
int Mod4(int value) { return ((value % 4) + 4) % 4; }

// One consistent set of decisions for one frame.
struct Decisions {
  int rotation;  // quarter turns, 0..3
  int flip;      // 0 none, 1 mirror the rows, other: reverse the row order
  int cameraType;
  // True when exactly one of an odd quarter turn and the aspect step (camera type 1) applies,
  // since each swaps width and height once: rotation 1 with type 0 gives true, rotation 1 with
  // type 1 gives false, rotation 0 with type 1 gives true.
  bool Transposed() const { return ((rotation & 1) != 0) == (cameraType != 1); }
};

Decisions Decide() {
  Decisions d;
  // Display quarter turns minus videoAngle / 90 minus 3, wrapped: DMDO_270 with angle 0 gives 3 -
  // 0 - 3 = 0; DMDO_90 with angle 0 gives -2, wrapped to 2.
  d.rotation = Mod4(GetAngleValue(QueryOrientation()) - GetConfigValue("USR/Application/Rotation.videoAngle", 0) / 90 - 3);
  d.flip = GetConfigValue("USR/Application/Rotation.videoFlip", 0);
  d.cameraType = GetCameraType();
  return d;
}

}  // namespace

int GetAngleValue(DWORD orientation) {
  switch (orientation) {
    case DMDO_0:
      return 0;
    case DMDO_90:
      return 1;
    case DMDO_180:
      return 2;
    case DMDO_270:
      return 3;
  }
  // Any other orientation trips the check and counts as 0 quarter turns.
  CHECK(false);
  return 0;
}

void AutoRotator::SaveScreenRotation() { g_savedOrientation = QueryOrientation(); }

bool AutoRotator::ApplyScreenRotation() {
  DWORD wanted = WantedOrientation();
  // Already at the wanted orientation: nothing is touched and false reports that nothing changed.
  if (QueryOrientation() == wanted) return false;
  // The flag makes SetFullScreen refuse meanwhile; the normal work area is put back before the
  // turn and read again after it, so it matches the new orientation.
  SetRotating(true);
  RestoreNormalWorkArea();
  ChangeOrientation(wanted);
  ReadNormalWorkArea();
  SetRotating(false);
  return true;
}

void AutoRotator::RestoreScreenRotation() {
  DWORD saved = g_savedOrientation;
  // Compared in quarter turns, so an equal orientation skips the change.
  if (Mod4(GetAngleValue(QueryOrientation()) - GetAngleValue(saved)) == 0) return;
  SetRotating(true);
  ChangeOrientation(saved);
  // The work area found at InitFullScreen, not the normal one.
  RestoreStartWorkArea();
  SetRotating(false);
}

bool AutoRotator::IsRotationNeeded() {
  Decisions d = Decide();
  // Camera type 1 always needs the aspect step, even with no turn and no flip.
  return d.rotation != 0 || d.flip != 0 || d.cameraType == 1;
}

bool AutoRotator::IsFrameTransposed() { return Decide().Transposed(); }

bool AutoRotator::IsAspectInversionNeeded() { return GetCameraType() == 1; }

bool AutoRotator::Rotate(BYTE* frame, int width, int height, int bitsPerPixel) {
  const Decisions d = Decide();
  // Bytes per pixel rounded up: 16 bits give 2, 24 give 3, 12 give 2.
  const size_t s = static_cast<size_t>((bitsPerPixel + 7) / 8);
  const size_t w0 = static_cast<size_t>(width), h0 = static_cast<size_t>(height);
  // Starts at the input frame, so output still points there when no step applies.
  output = frame;

  if (d.rotation != 0) {
    Profiler::ScopeTimer timer(kRotateSection);
    rotationBuffer.resize(w0 * h0 * s);
    BYTE* dst = rotationBuffer.data();
    for (size_t y = 0; y < h0; ++y) {
      const BYTE* src = frame + y * w0 * s;
      for (size_t x = 0; x < w0; ++x, src += s) {
        size_t at;
        if (d.rotation == 1) {
          // Pixel (x, y) goes to row x, column h0 - 1 - y; with w0 = 4 and h0 = 2, pixel (0, 0)
          // lands at index 1.
          at = x * h0 + (h0 - 1 - y);  // H0 pixels per row, W0 rows
        } else if (d.rotation == 2) {
          // Half turn: rows and columns both reversed, the rows staying w0 pixels wide.
          at = (h0 - 1 - y) * w0 + (w0 - 1 - x);
        } else {
          // Pixel (x, y) goes to row w0 - 1 - x, column y, again h0 pixels per row.
          at = (w0 - 1 - x) * h0 + y;
        }
        std::memcpy(dst + at * s, src, s);
      }
    }
    output = dst;
  }

  if (d.cameraType == 1) {
    Profiler::ScopeTimer timer(kAspectSection);
    // The current picture has H rows of W pixels; the result has W rows of H pixels, the content
    // stretched into the swapped proportions. The sampling indexes stay inside the picture: a
    // picture wider than 2:1 would otherwise reach row H.
    const unsigned w = static_cast<unsigned>((d.rotation & 1) ? h0 : w0);
    // After an odd turn the picture being read has w0 rows of h0 pixels, so its width and height
    // are swapped.
    const unsigned h = static_cast<unsigned>((d.rotation & 1) ? w0 : h0);
    aspectBuffer.resize(static_cast<size_t>(w) * h * s);
    const BYTE* src = output;
    BYTE* dst = aspectBuffer.data();
    for (unsigned i = 0; i < w; ++i) {
      // Fixed point with 14 fraction bits, rounding i / w * h; with w 4 and h 2, i = 3 gives
      // (12288 * 2 + 8192) >> 14 = 2, which the clamp brings down to row 1.
      unsigned row = ((i * 16384u / w) * h + 8192u) >> 14;
      if (row >= h) row = h - 1;
      for (unsigned j = 0; j < h; ++j) {
        // The same rounding for the column, j / h * w, clamped to w - 1.
        unsigned col = ((j * 16384u / h) * w + 8192u) >> 14;
        if (col >= w) col = w - 1;
        // The destination has w rows of h pixels; the source is read at the chosen row and column
        // of its h rows of w pixels.
        std::memcpy(dst + (static_cast<size_t>(i) * h + j) * s, src + (static_cast<size_t>(row) * w + col) * s, s);
      }
    }
    output = dst;
  }

  size_t outW = w0, outH = h0;
  // The flip works on the final shape, swapped when the frame is transposed.
  if (d.Transposed()) std::swap(outW, outH);

  if (d.flip != 0) {
    Profiler::ScopeTimer timer(kFlipSection);
    flipBuffer.resize(outW * outH * s);
    const size_t rowBytes = outW * s;
    for (size_t y = 0; y < outH; ++y) {
      const BYTE* src = output + y * rowBytes;
      // Flip 1 mirrors each row pixel by pixel; any other non-zero value copies whole rows in
      // reversed order.
      if (d.flip == 1) {
        BYTE* dst = flipBuffer.data() + y * rowBytes;
        for (size_t x = 0; x < outW; ++x) std::memcpy(dst + (outW - 1 - x) * s, src + x * s, s);
      } else {
        std::memcpy(flipBuffer.data() + (outH - 1 - y) * rowBytes, src, rowBytes);
      }
    }
    output = flipBuffer.data();
  }
  return true;
}
