// Packing of decoded pictures into the 16-bit RGB words of a playback sample.
#pragma once

#include <ce/types.h>

#include <cstddef>

namespace Rgb16Conversion {

// Where red and green go in a word: ((R & 0xF8) << redShift) | ((G & greenMask) << greenShift) |
// (B >> 3).
struct Layout {
  int redShift;
  unsigned greenMask;
  int greenShift;
};
inline constexpr Layout kRgb565{8, 0xFC, 3};
inline constexpr Layout kRgb555{7, 0xF8, 2};

inline WORD Pack(const Layout& layout, unsigned r, unsigned g, unsigned b) {
  return static_cast<WORD>(((r & 0xF8u) << layout.redShift) |
                           ((g & layout.greenMask) << layout.greenShift) | (b >> 3));
}

// A picture of three bytes per pixel (red, green, blue), rows of width × 3 bytes, into rows of
// width × 2 bytes of little-endian words.
void FromRgb24(const Layout& layout, const BYTE* rgb, DWORD width, DWORD height, BYTE* out);

// One row of full-resolution YCbCr samples (the JPEG library's full-range BT.601, after its
// upsampling) into width little-endian words: each pixel is the word of the red, green and blue
// the JPEG library's own integer conversion gives, so a picture packed this way equals the
// library's RGB output packed by FromRgb24.
void FromYcc(const Layout& layout, const BYTE* y, const BYTE* cb, const BYTE* cr, DWORD width, BYTE* out);
// FromYcc has a wide path on this processor: then it costs less than the library's own
// conversion to RGB followed by FromRgb24.
bool HasWideYcc();

// Planar 4:2:0 (limited-range BT.601) into rows of width × 2 bytes: width / 2 pixel pairs per
// row, each pair from two Y samples and one Cb and one Cr sample; chroma row r / 2 serves rows
// r. The planes must hold height rows of Y and (height + 1) / 2 rows of chroma.
void FromYuv420(const Layout& layout, const BYTE* y, int yStride, const BYTE* cb, int cbStride,
                const BYTE* cr, int crStride, DWORD width, DWORD height, BYTE* out);

}  // namespace Rgb16Conversion
