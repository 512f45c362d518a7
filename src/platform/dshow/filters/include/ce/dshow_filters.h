// The platform's own DirectShow filters, creatable through CoCreateInstance once this library is
// linked:
//   CLSID_VideoCapture  the video capture filter. IPersistPropertyBag::Load reads "VCapName", a
//                       camera's legacy name ("CAM1:", "CAM2:" ... as ce::EnumerateCameras lists
//                       them, case-insensitive) or "CAM*" for the first camera. Its one pin is the
//                       capture pin (PIN_CATEGORY_CAPTURE) with IAMStreamConfig; the filter has
//                       IAMCameraControl (zoom). Behind a name is a V4L2 device or the built-in
//                       test camera.
//   CLSID_Colour        the colour converter between the formats of ce::PixelFormat.
//   CLSID_MjpegDec      the MJPEG decompressor, to YUY2 or RGB565.
// The two converters are candidates of intelligent connect.
//
// The test camera's picture, w x h, a function of the frame number n only:
//   rows [0, 2h/3)      eight bars of w/8 columns: white, yellow, cyan, green, magenta, red, blue,
//                       black (RGB565 0xFFFF 0xFFE0 0x07FF 0x07E0 0xF81F 0xF800 0x001F 0x0000;
//                       YUY2 Y/U/V 235/128/128 210/16/146 170/166/16 145/54/34 106/202/222
//                       81/90/240 41/240/110 16/128/128);
//   rows [2h/3, 5h/6)   black with a white block of w/8 columns starting at column
//                       (n * w/80) mod (w - w/8);
//   rows [5h/6, h)      the frame counter: 16 cells of w/16 columns, cell k white when bit 15 - k
//                       of n is set, else black.
// Its frame n carries the times n * AvgTimePerFrame to (n + 1) * AvgTimePerFrame, counted from the
// first frame after the filter starts running; a frame whose time has passed without being taken
// is skipped (n and the times jump), as a live camera drops frames. While paused it delivers none.
#pragma once

#include <ce/dshow.h>

namespace ce {

// Uncompressed video formats of the colour converter. Packed 4:2:2 and RGB rows are width x 2
// bytes; YV12 is the Y plane (width x height), then V, then U (each width/2 x height/2).
enum class PixelFormat { YUY2, UYVY, YVYU, YV12, RGB565, RGB555 };

// The format of a video subtype; false for subtypes the converter does not know.
bool PixelFormatOfSubtype(REFGUID subtype, PixelFormat* format);
const GUID& SubtypeOfPixelFormat(PixelFormat format);
// Bytes of a width x height picture in the format.
LONG PictureBytes(PixelFormat format, LONG width, LONG height);

// Converts one picture (width and height even, formats different). Bottom-up applies to RGB only
// (the last row first in memory); YUV pictures are always top row first. YUV is BT.601 with
// Y 16-235 and chroma 16-240. False for an odd size or an unknown pair.
bool ConvertPicture(const BYTE* source, PixelFormat sourceFormat, bool sourceBottomUp, BYTE* target,
                    PixelFormat targetFormat, bool targetBottomUp, LONG width, LONG height);

// Test hook: true (the default) paces the test camera by the clock (QueryPerformanceCounter, which
// ce::SetClockHooks drives, or the filter's reference clock); false delivers frames as fast as
// downstream takes them, each frame numbered one after the other.
void SetTestCameraPacing(bool paced);

}  // namespace ce
