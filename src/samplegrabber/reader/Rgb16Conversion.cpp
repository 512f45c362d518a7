// Packing of decoded pictures into 16-bit RGB: integer only, one pass over the picture.
#include "Rgb16Conversion.h"

namespace Rgb16Conversion {

namespace {

inline unsigned Clamp(int value) {
  return value <= 0 ? 0u : value >= 255 ? 255u : static_cast<unsigned>(value);
}

inline void Store(BYTE* out, WORD word) {
  out[0] = static_cast<BYTE>(word);
  out[1] = static_cast<BYTE>(word >> 8);
}

// One call per layout, so that the shifts are constants the compiler can vectorise with.
template <int RedShift, unsigned GreenMask, int GreenShift>
void PackRgb24(const BYTE* rgb, size_t pixels, BYTE* out) {
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    const unsigned word = ((r & 0xF8u) << RedShift) | ((g & GreenMask) << GreenShift) | (b >> 3);
    out[2 * i] = static_cast<BYTE>(word);
    out[2 * i + 1] = static_cast<BYTE>(word >> 8);
  }
}

}  // namespace

void FromRgb24(const Layout& layout, const BYTE* rgb, DWORD width, DWORD height, BYTE* out) {
  const size_t pixels = static_cast<size_t>(width) * height;
  if (layout.redShift == kRgb565.redShift && layout.greenMask == kRgb565.greenMask &&
      layout.greenShift == kRgb565.greenShift) {
    PackRgb24<8, 0xFC, 3>(rgb, pixels, out);
  } else if (layout.redShift == kRgb555.redShift && layout.greenMask == kRgb555.greenMask &&
             layout.greenShift == kRgb555.greenShift) {
    PackRgb24<7, 0xF8, 2>(rgb, pixels, out);
  } else {
    for (size_t i = 0; i < pixels; ++i)
      Store(out + 2 * i, Pack(layout, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  }
}

void FromYuv420(const Layout& layout, const BYTE* y, int yStride, const BYTE* cb, int cbStride,
                const BYTE* cr, int crStride, DWORD width, DWORD height, BYTE* out) {
  const DWORD pairs = width / 2;
  const size_t outRow = static_cast<size_t>(width) * 2;
  for (DWORD row = 0; row < height; ++row) {
    const BYTE* yRow = y + static_cast<ptrdiff_t>(row) * yStride;
    const BYTE* cbRow = cb + static_cast<ptrdiff_t>(row / 2) * cbStride;
    const BYTE* crRow = cr + static_cast<ptrdiff_t>(row / 2) * crStride;
    BYTE* o = out + row * outRow;
    for (DWORD pair = 0; pair < pairs; ++pair) {
      const int u = cbRow[pair] - 128;
      const int v = crRow[pair] - 128;
      const int red = 409 * v + 128;
      const int green = -100 * u - 208 * v + 128;
      const int blue = 516 * u + 128;
      for (int k = 0; k < 2; ++k) {
        const int luma = 298 * (yRow[2 * pair + k] - 16);
        Store(o, Pack(layout, Clamp((luma + red) >> 8), Clamp((luma + green) >> 8),
                      Clamp((luma + blue) >> 8)));
        o += 2;
      }
    }
  }
}

}  // namespace Rgb16Conversion
