// Pixel loops behind the GDI calls. Every function expects the surfaces' locks to be held and draws
// only inside clip (surface coordinates, already inside the destination's bounds).
#pragma once

#include "Surface.h"

namespace ce::gdi::raster {

void Fill(Surface& dst, const RECT& clip, const RECT& rect, COLORREF color);
// Inverts one pixel (exclusive or with white) when it lies inside clip.
void Invert(Surface& dst, const RECT& clip, int x, int y);
COLORREF ReadPixel(Surface& src, int x, int y);

// Copies or blends the source rectangle (sx, sy, sw, sh) onto the destination rectangle
// (dx, dy, dw, dh), scaling by the nearest pixel. Destination pixels whose source pixel lies outside
// the source surface stay as they are. alpha < 0 copies; 0..255 blends source over destination with
// that constant alpha. Overlapping copies within one surface are handled.
void Stretch(Surface& dst, const RECT& clip, int dx, int dy, int dw, int dh, Surface& src, int sx,
             int sy, int sw, int sh, int alpha);

// Blends colour over the destination where the 8-bit coverage map says (255 = full ink). The map's
// top-left pixel lands on (x, y).
void DrawCoverage(Surface& dst, const RECT& clip, int x, int y, const uint8_t* coverage, int width,
                  int height, int pitch, COLORREF color);

// Draws a 0xAARRGGBB image scaled to (dx, dy, dw, dh); with useAlpha the image's alpha blends it,
// otherwise it is copied opaque.
void DrawArgb(Surface& dst, const RECT& clip, int dx, int dy, int dw, int dh, const uint32_t* argb,
              int sw, int sh, bool useAlpha);

}  // namespace ce::gdi::raster
