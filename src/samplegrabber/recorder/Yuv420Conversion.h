// The recording writer's conversions of 16-bit RGB and packed 4:2:2 pictures into planar 4:2:0 in
// the plane order of YV12: the Y plane (width x height), then Cr, then Cb (each width/2 x height/2).
#pragma once

#include <ce/types.h>

#include <cstddef>

namespace Yuv420Conversion {

// Bytes of a width x height picture in the planar layout.
inline size_t PlanarSize(int width, int height) {
  return size_t(width) * size_t(height) * 3 / 2;
}

// The samples written: studio range (Y 16..235, C 16..240) as the formulas below give them, or
// those values taken to full range in the same pass (FullRange::Luma and FullRange::Chroma), the
// picture a JPEG encoder made with VideoAPI::kFullRangeInput takes as it is.
enum class Range { Studio, Full };

// RGB565 or RGB555 rows of width little-endian words, the top row first. Luma of every pixel;
// chroma from the first pixel of each horizontal pair of the second row of each row pair (the
// row that has the last word on a chroma row). width and height even.
void FromRgb565(const BYTE* source, int width, int height, BYTE* target, Range range = Range::Studio);
void FromRgb555(const BYTE* source, int width, int height, BYTE* target, Range range = Range::Studio);

// Packed 4:2:2: each 4-byte group holds two pixels; rowBytes apart, the top row first. Luma of
// every pixel; the chroma of each group from the second row of each row pair.
enum class Packed { YUY2, YVYU, UYVY };
void FromPacked422(const BYTE* source, Packed layout, size_t rowBytes, int width, int height,
                   BYTE* target, Range range = Range::Studio);

// A studio-range picture in the planar layout taken to full range.
void ExpandPlanar(const BYTE* source, int width, int height, BYTE* target);

// The integer formulas, without a rounding term, for one pixel's 8-bit components.
inline BYTE LumaOf(int r, int g, int b) {
  const int y = (66 * r + 129 * g + 25 * b) / 256 + 16;
  return BYTE(y < 0 ? 0 : (y > 255 ? 255 : y));
}
inline BYTE CbOf(int r, int g, int b) {
  const int u = (-38 * r - 74 * g + 112 * b) / 256 + 128;
  return BYTE(u < 0 ? 0 : (u > 255 ? 255 : u));
}
inline BYTE CrOf(int r, int g, int b) {
  const int v = (112 * r - 94 * g - 18 * b) / 256 + 128;
  return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace Yuv420Conversion
