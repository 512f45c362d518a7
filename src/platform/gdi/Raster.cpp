// Pixel loops: fills, copies, nearest-pixel stretching, constant-alpha blending, glyph ink, icons.
#include "Raster.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace ce::gdi::raster {
namespace {

// Per-format pixel access. rgb values are 0x00RRGGBB. weight() turns an alpha of 0..255 into the
// blend weight the format's packed blend uses.
struct F565 {
  using T = uint16_t;
  // Each channel is widened by repeating its top bits in the new low bits: 5-bit red 31 becomes
  // 248 | 7 = 255, and 0 stays 0.
  static uint32_t ToRgb(T p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
  }
  static T FromRgb(uint32_t c) {
    // Keeps the top 5, 6 and 5 bits of red (bits 19-23), green (10-15) and blue (3-7).
    return static_cast<T>((((c >> 19) & 0x1F) << 11) | (((c >> 10) & 0x3F) << 5) | ((c >> 3) & 0x1F));
  }
  // Maps 0..255 onto 0..32 with rounding: 128 gives 4223 / 255 = 16 and 255 gives 32.
  static unsigned Weight(unsigned a) { return (a * 32 + 127) / 255; }
  static T Blend(T d, T s, unsigned w) {
    // The mask puts red and blue in the low half and moves green to bits 21-26; multiplied by a
    // weight of at most 32, each field stays clear of the next, so all three channels blend in one
    // multiply.
    uint32_t ss = (s | (uint32_t(s) << 16)) & 0x07E0F81F;
    uint32_t dd = (d | (uint32_t(d) << 16)) & 0x07E0F81F;
    uint32_t r = ((ss * w + dd * (32 - w)) >> 5) & 0x07E0F81F;
    return static_cast<T>(r | (r >> 16));
  }
};

struct F555 {
  using T = uint16_t;
  static uint32_t ToRgb(T p) {
    uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
  }
  static T FromRgb(uint32_t c) {
    return static_cast<T>((((c >> 19) & 0x1F) << 10) | (((c >> 11) & 0x1F) << 5) | ((c >> 3) & 0x1F));
  }
  static unsigned Weight(unsigned a) { return (a * 32 + 127) / 255; }
  // The same packed blend for 5-5-5, with green moved to bits 21-25.
  static T Blend(T d, T s, unsigned w) {
    uint32_t ss = (s | (uint32_t(s) << 16)) & 0x03E07C1F;
    uint32_t dd = (d | (uint32_t(d) << 16)) & 0x03E07C1F;
    uint32_t r = ((ss * w + dd * (32 - w)) >> 5) & 0x03E07C1F;
    return static_cast<T>(r | (r >> 16));
  }
};

struct F8888 {
  using T = uint32_t;
  static uint32_t ToRgb(T p) { return p & 0xFFFFFF; }
  static T FromRgb(uint32_t c) { return c & 0xFFFFFF; }
  // Stretches 0..255 to 0..256 so that 255 gives the full weight 256: 127 stays 127 and 128
  // becomes 129.
  static unsigned Weight(unsigned a) { return a + (a >> 7); }  // 0..256
  static T Blend(T d, T s, unsigned w) {
    // Red and blue blend together in one multiply, since their 8-bit fields are 16 bits apart and
    // each product fits in 16 bits; green is blended on its own.
    uint32_t rb = (((s & 0xFF00FF) * w + (d & 0xFF00FF) * (256 - w)) >> 8) & 0xFF00FF;
    uint32_t g = (((s & 0x00FF00) * w + (d & 0x00FF00) * (256 - w)) >> 8) & 0x00FF00;
    return rb | g;
  }
};

template <class S, class D>
inline typename D::T Convert(typename S::T p) {
  if constexpr (std::is_same_v<S, D>) {
    return p;
  } else {
    return D::FromRgb(S::ToRgb(p));
  }
}

template <class F>
inline typename F::T* Px(Surface& s, int x, int y) {
  return reinterpret_cast<typename F::T*>(s.row(y)) + x;
}

// Calls fn.template operator()<F>() with the format's traits type.
template <class Fn>
void WithFormat(PixelFormat f, Fn&& fn) {
  switch (f) {
    case PixelFormat::Rgb565: fn(F565{}); break;
    case PixelFormat::Rgb555: fn(F555{}); break;
    case PixelFormat::Xrgb8888: fn(F8888{}); break;
  }
}

// Nearest source index for destination offset i of n, sampling at pixel centres.
inline int MapIndex(int i, int n, int srcStart, int srcLen) {
  // Example: shrinking 4 source pixels to 2 gives offsets (1 * 4) / 4 = 1 and (3 * 4) / 4 = 3;
  // enlarging 2 to 4 gives 0, 0, 1, 1. The 64-bit product keeps large sizes from overflowing.
  return srcStart + static_cast<int>(((2 * int64_t(i) + 1) * srcLen) / (2 * int64_t(n)));
}

template <class S, class D>
void CopyOneToOne(Surface& dst, const RECT& area, int shiftX, int shiftY, Surface& src, int alpha) {
  // area is in destination coordinates, its source is area shifted by (shiftX, shiftY).
  int w = area.right - area.left;
  bool sameSurface = &dst == &src;
  // Within one surface a copy whose source lies above its destination would read rows it had
  // already overwritten if it went top down, so it goes bottom up.
  bool upwards = sameSurface && shiftY < 0;  // source above destination: copy bottom row first
  int rows = area.bottom - area.top;
  // The weight is computed once for the whole call; with alpha < 0 it goes unused.
  unsigned weight = alpha >= 0 ? D::Weight(static_cast<unsigned>(alpha)) : 0;
  for (int k = 0; k < rows; ++k) {
    int y = upwards ? area.bottom - 1 - k : area.top + k;
    auto* d = Px<D>(dst, area.left, y);
    auto* s = Px<S>(src, area.left + shiftX, y + shiftY);
    if (alpha < 0) {
      if constexpr (std::is_same_v<S, D>) {
        // memmove, not memcpy, because source and destination may overlap within one row of the
        // same surface.
        std::memmove(d, s, sizeof(typename D::T) * static_cast<size_t>(w));
      } else {
        for (int x = 0; x < w; ++x) d[x] = Convert<S, D>(s[x]);
      }
    } else if (sameSurface && shiftY == 0 && shiftX < 0) {
      // The source lies to the left in the same row, so blending goes right to left and reads each
      // source pixel before it is overwritten.
      for (int x = w - 1; x >= 0; --x) d[x] = D::Blend(d[x], Convert<S, D>(s[x]), weight);
    } else {
      for (int x = 0; x < w; ++x) d[x] = D::Blend(d[x], Convert<S, D>(s[x]), weight);
    }
  }
}

template <class S, class D>
void StretchRows(Surface& dst, const RECT& area, int dx, int dy, int dw, int dh, Surface& src, int sx,
                 int sy, int sw, int sh, int alpha) {
  // The column map is thread_local, so it is reused across calls and threads do not share it; it
  // is built once for each call, not for each row.
  thread_local std::vector<int> xmap;
  int w = area.right - area.left;
  xmap.resize(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    int m = MapIndex(area.left + x - dx, dw, sx, sw);
    // -1 marks destination columns whose source column lies outside the source surface; those
    // pixels are left as they are.
    xmap[x] = (m >= 0 && m < src.width()) ? m : -1;
  }
  unsigned weight = alpha >= 0 ? D::Weight(static_cast<unsigned>(alpha)) : 0;
  for (int y = area.top; y < area.bottom; ++y) {
    int syy = MapIndex(y - dy, dh, sy, sh);
    // Rows whose source row lies outside the source surface are skipped, leaving those destination
    // pixels as they were.
    if (syy < 0 || syy >= src.height()) continue;
    auto* d = Px<D>(dst, area.left, y);
    const auto* s = Px<S>(src, 0, syy);
    for (int x = 0; x < w; ++x) {
      int m = xmap[x];
      if (m < 0) continue;
      auto p = Convert<S, D>(s[m]);
      d[x] = alpha < 0 ? p : D::Blend(d[x], p, weight);
    }
  }
}

}  // namespace

void Fill(Surface& dst, const RECT& clip, const RECT& rect, COLORREF color) {
  RECT r = Intersect(clip, rect);
  if (IsEmpty(r)) return;
  WithFormat(dst.format(), [&](auto f) {
    using F = decltype(f);
    // The colour is encoded once for this surface's format and then stored into every pixel of the
    // clipped rectangle.
    auto value = static_cast<typename F::T>(EncodeColor(dst.format(), color));
    for (int y = r.top; y < r.bottom; ++y) {
      auto* d = Px<F>(dst, r.left, y);
      for (int x = 0; x < r.right - r.left; ++x) d[x] = value;
    }
  });
  dst.addDamage(r);
}

void Invert(Surface& dst, const RECT& clip, int x, int y) {
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  WithFormat(dst.format(), [&](auto f) {
    using F = decltype(f);
    // XOR with encoded white flips exactly the bits that white sets in this format, so inverting
    // the same pixel twice restores it.
    auto* d = Px<F>(dst, x, y);
    *d = static_cast<typename F::T>(*d ^ EncodeColor(dst.format(), RGB(255, 255, 255)));
  });
  dst.addDamage(RECT{x, y, x + 1, y + 1});
}

COLORREF ReadPixel(Surface& src, int x, int y) {
  uint32_t value = 0;
  WithFormat(src.format(), [&](auto f) {
    using F = decltype(f);
    // There is no bounds or clip check here, so x and y must lie inside src.
    value = *Px<F>(src, x, y);
  });
  return DecodeColor(src.format(), value);
}

void Stretch(Surface& dst, const RECT& clip, int dx, int dy, int dw, int dh, Surface& src, int sx,
             int sy, int sw, int sh, int alpha) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  RECT area = Intersect(clip, RECT{dx, dy, dx + dw, dy + dh});
  if (IsEmpty(area)) return;
  if (dw == sw && dh == sh) {
    // One to one: also keep to the source's bounds.
    int shiftX = sx - dx, shiftY = sy - dy;
    // With no scaling, the area is also narrowed to where the shifted source exists, so the row
    // loops read no pixels outside src.
    area = Intersect(area, Offset(src.bounds(), -shiftX, -shiftY));
    if (IsEmpty(area)) return;
    WithFormat(src.format(), [&](auto s) {
      WithFormat(dst.format(), [&](auto d) {
        CopyOneToOne<decltype(s), decltype(d)>(dst, area, shiftX, shiftY, src, alpha);
      });
    });
  } else {
    WithFormat(src.format(), [&](auto s) {
      WithFormat(dst.format(), [&](auto d) {
        StretchRows<decltype(s), decltype(d)>(dst, area, dx, dy, dw, dh, src, sx, sy, sw, sh, alpha);
      });
    });
  }
  // Damage covers the clipped destination area, including pixels skipped because they had no
  // source.
  dst.addDamage(area);
}

void DrawCoverage(Surface& dst, const RECT& clip, int x, int y, const uint8_t* coverage, int width,
                  int height, int pitch, COLORREF color) {
  RECT area = Intersect(clip, RECT{x, y, x + width, y + height});
  if (IsEmpty(area)) return;
  WithFormat(dst.format(), [&](auto f) {
    using F = decltype(f);
    auto ink = static_cast<typename F::T>(EncodeColor(dst.format(), color));
    for (int yy = area.top; yy < area.bottom; ++yy) {
      // pitch is the coverage map's row stride; the offsets skip the map rows and columns that the
      // clip cut off.
      const uint8_t* c = coverage + static_cast<ptrdiff_t>(yy - y) * pitch + (area.left - x);
      auto* d = Px<F>(dst, area.left, yy);
      for (int xx = 0; xx < area.right - area.left; ++xx) {
        unsigned a = c[xx];
        if (a == 0) continue;
        // Full coverage stores the ink directly and zero coverage is skipped, so only partial
        // coverage pays for a blend.
        d[xx] = a == 255 ? ink : F::Blend(d[xx], ink, F::Weight(a));
      }
    }
  });
  dst.addDamage(area);
}

void DrawArgb(Surface& dst, const RECT& clip, int dx, int dy, int dw, int dh, const uint32_t* argb,
              int sw, int sh, bool useAlpha) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  RECT area = Intersect(clip, RECT{dx, dy, dx + dw, dy + dh});
  if (IsEmpty(area)) return;
  WithFormat(dst.format(), [&](auto f) {
    using F = decltype(f);
    for (int y = area.top; y < area.bottom; ++y) {
      // area lies inside the destination rectangle, so the mapped row and column fall within
      // 0..sh-1 and 0..sw-1.
      const uint32_t* s = argb + static_cast<ptrdiff_t>(MapIndex(y - dy, dh, 0, sh)) * sw;
      // d points at column 0, so d[x] is indexed by the absolute surface column.
      auto* d = Px<F>(dst, 0, y);
      for (int x = area.left; x < area.right; ++x) {
        uint32_t p = s[MapIndex(x - dx, dw, 0, sw)];
        unsigned a = useAlpha ? p >> 24 : 255;
        if (a == 0) continue;
        auto v = F::FromRgb(p & 0xFFFFFF);
        d[x] = a == 255 ? v : F::Blend(d[x], v, F::Weight(a));
      }
    }
  });
  dst.addDamage(area);
}

}  // namespace ce::gdi::raster
