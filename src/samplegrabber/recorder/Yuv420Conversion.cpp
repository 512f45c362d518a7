// Conversions into the recording writer's planar 4:2:0 pictures.
#include "Yuv420Conversion.h"

namespace Yuv420Conversion {

namespace {

// 8-bit components of one little-endian 16-bit pixel.
struct Rgb565 {
  static void Unpack(unsigned p, int& r, int& g, int& b) {
    r = (p >> 8) & 0xF8;
    g = (p >> 3) & 0xFC;
    b = (p & 0x1F) << 3;
  }
};
struct Rgb555 {
  static void Unpack(unsigned p, int& r, int& g, int& b) {
    r = (p >> 7) & 0xF8;
    g = (p >> 2) & 0xF8;
    b = (p & 0x1F) << 3;
  }
};

// Every row writes its chroma row once more, so only the second row of a pair decides it: the
// chroma of the first row is never computed.
template <typename Format>
void FromRgb16(const BYTE* source, int width, int height, BYTE* target) {
  const size_t wh = size_t(width) * height;
  BYTE* yPlane = target;
  BYTE* crPlane = target + wh;
  BYTE* cbPlane = target + wh + wh / 4;
  const int chromaWidth = width / 2;
  for (int row = 0; row < height; ++row) {
    const BYTE* s = source + size_t(row) * width * 2;
    BYTE* y = yPlane + size_t(row) * width;
    const bool chromaRow = (row & 1) != 0;
    BYTE* cr = crPlane + size_t(row / 2) * chromaWidth;
    BYTE* cb = cbPlane + size_t(row / 2) * chromaWidth;
    for (int x = 0; x < width; x += 2, s += 4) {
      int r0, g0, b0, r1, g1, b1;
      Format::Unpack(unsigned(s[0] | (s[1] << 8)), r0, g0, b0);
      Format::Unpack(unsigned(s[2] | (s[3] << 8)), r1, g1, b1);
      y[x] = LumaOf(r0, g0, b0);
      y[x + 1] = LumaOf(r1, g1, b1);
      if (chromaRow) {
        cb[x / 2] = CbOf(r0, g0, b0);
        cr[x / 2] = CrOf(r0, g0, b0);
      }
    }
  }
}

// Byte offsets of Y0, Y1, U and V in a 4-byte group.
template <int Y0, int Y1, int U, int V>
void FromPacked(const BYTE* source, size_t rowBytes, int width, int height, BYTE* target) {
  const size_t wh = size_t(width) * height;
  BYTE* yPlane = target;
  BYTE* crPlane = target + wh;
  BYTE* cbPlane = target + wh + wh / 4;
  const int chromaWidth = width / 2;
  for (int row = 0; row < height; ++row) {
    const BYTE* s = source + size_t(row) * rowBytes;
    BYTE* y = yPlane + size_t(row) * width;
    for (int k = 0; k < chromaWidth; ++k) {
      y[2 * k] = s[4 * k + Y0];
      y[2 * k + 1] = s[4 * k + Y1];
    }
    if ((row & 1) == 0) continue;
    BYTE* cr = crPlane + size_t(row / 2) * chromaWidth;
    BYTE* cb = cbPlane + size_t(row / 2) * chromaWidth;
    for (int k = 0; k < chromaWidth; ++k) {
      cb[k] = s[4 * k + U];
      cr[k] = s[4 * k + V];
    }
  }
}

}  // namespace

void FromRgb565(const BYTE* source, int width, int height, BYTE* target) {
  FromRgb16<Rgb565>(source, width, height, target);
}

void FromRgb555(const BYTE* source, int width, int height, BYTE* target) {
  FromRgb16<Rgb555>(source, width, height, target);
}

void FromPacked422(const BYTE* source, Packed layout, size_t rowBytes, int width, int height,
                   BYTE* target) {
  switch (layout) {
    case Packed::YUY2:
      FromPacked<0, 2, 1, 3>(source, rowBytes, width, height, target);
      break;
    case Packed::YVYU:
      FromPacked<0, 2, 3, 1>(source, rowBytes, width, height, target);
      break;
    case Packed::UYVY:
      FromPacked<1, 3, 0, 2>(source, rowBytes, width, height, target);
      break;
  }
}

}  // namespace Yuv420Conversion
