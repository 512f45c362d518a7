// Conversions into the recording writer's planar 4:2:0 pictures.
//
// Each conversion is one pass over the frame: unpacking, the range and the plane layout are done
// sample by sample, in 16-bit arithmetic where the compiler can turn the loops into vector code.
#include "Yuv420Conversion.h"

#include <FullRange.h>

// Wider vectors where the processor has them, picked when the program is loaded; every call of
// a cloned function is inlined into each of its clones. Not under ThreadSanitizer: the loader runs
// the clones' resolver before the sanitizer is set up, and the resolver is instrumented like any
// other function.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define YUV420_VECTOR_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define YUV420_VECTOR_CLONES
#endif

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

// A studio-range sample as the range asks for it.
template <bool Full>
inline BYTE Luma(BYTE y) {
  return Full ? FullRange::Luma(y) : y;
}
template <bool Full>
inline BYTE Chroma(BYTE c) {
  return Full ? FullRange::Chroma(c) : c;
}

// Every row writes its chroma row once more, so only the second row of a pair decides it: the
// chroma of the first row is never computed.
template <typename Format, bool Full>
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
      y[x] = Luma<Full>(LumaOf(r0, g0, b0));
      y[x + 1] = Luma<Full>(LumaOf(r1, g1, b1));
      if (chromaRow) {
        cb[x / 2] = Chroma<Full>(CbOf(r0, g0, b0));
        cr[x / 2] = Chroma<Full>(CrOf(r0, g0, b0));
      }
    }
  }
}

// Byte offsets of Y0, Y1, U and V in a 4-byte group.
template <int Y0, int Y1, int U, int V, bool Full>
void FromPacked(const BYTE* source, size_t rowBytes, int width, int height, BYTE* target) {
  const size_t wh = size_t(width) * height;
  BYTE* yPlane = target;
  BYTE* crPlane = target + wh;
  BYTE* cbPlane = target + wh + wh / 4;
  const int chromaWidth = width / 2;
  for (int row = 0; row < height; ++row) {
    const BYTE* s = source + size_t(row) * rowBytes;
    BYTE* y = yPlane + size_t(row) * width;
    if ((row & 1) == 0) {
      for (int k = 0; k < chromaWidth; ++k) {
        y[2 * k] = Luma<Full>(s[4 * k + Y0]);
        y[2 * k + 1] = Luma<Full>(s[4 * k + Y1]);
      }
      continue;
    }
    // The second row of a pair gives the chroma too: its groups are read once.
    BYTE* cr = crPlane + size_t(row / 2) * chromaWidth;
    BYTE* cb = cbPlane + size_t(row / 2) * chromaWidth;
    for (int k = 0; k < chromaWidth; ++k) {
      y[2 * k] = Luma<Full>(s[4 * k + Y0]);
      y[2 * k + 1] = Luma<Full>(s[4 * k + Y1]);
      cb[k] = Chroma<Full>(s[4 * k + U]);
      cr[k] = Chroma<Full>(s[4 * k + V]);
    }
  }
}

template <int Y0, int Y1, int U, int V>
void FromPackedIn(Range range, const BYTE* source, size_t rowBytes, int width, int height, BYTE* target) {
  if (range == Range::Full) {
    FromPacked<Y0, Y1, U, V, true>(source, rowBytes, width, height, target);
  } else {
    FromPacked<Y0, Y1, U, V, false>(source, rowBytes, width, height, target);
  }
}

}  // namespace

YUV420_VECTOR_CLONES void FromRgb565(const BYTE* source, int width, int height, BYTE* target, Range range) {
  if (range == Range::Full) {
    FromRgb16<Rgb565, true>(source, width, height, target);
  } else {
    FromRgb16<Rgb565, false>(source, width, height, target);
  }
}

YUV420_VECTOR_CLONES void FromRgb555(const BYTE* source, int width, int height, BYTE* target, Range range) {
  if (range == Range::Full) {
    FromRgb16<Rgb555, true>(source, width, height, target);
  } else {
    FromRgb16<Rgb555, false>(source, width, height, target);
  }
}

YUV420_VECTOR_CLONES void FromPacked422(const BYTE* source, Packed layout, size_t rowBytes, int width,
                                        int height, BYTE* target, Range range) {
  switch (layout) {
    case Packed::YUY2:
      FromPackedIn<0, 2, 1, 3>(range, source, rowBytes, width, height, target);
      break;
    case Packed::YVYU:
      FromPackedIn<0, 2, 3, 1>(range, source, rowBytes, width, height, target);
      break;
    case Packed::UYVY:
      FromPackedIn<1, 3, 0, 2>(range, source, rowBytes, width, height, target);
      break;
  }
}

YUV420_VECTOR_CLONES void ExpandPlanar(const BYTE* source, int width, int height, BYTE* target) {
  const size_t wh = size_t(width) * height;
  const size_t all = PlanarSize(width, height);
  for (size_t i = 0; i < wh; ++i) target[i] = FullRange::Luma(source[i]);
  for (size_t i = wh; i < all; ++i) target[i] = FullRange::Chroma(source[i]);
}

}  // namespace Yuv420Conversion
