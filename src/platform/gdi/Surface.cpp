// Pixel memory of bitmaps and the screen, colour encoding and rectangle helpers.
#include "Surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ce::gdi {

// Each channel keeps its top bits, and 565 gives green six: white 0x00FFFFFF becomes 0xFFFF and
// pure red 0x000000FF becomes 0xF800. A format not listed gives 0.
uint32_t EncodeColor(PixelFormat f, COLORREF c) {
  uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  switch (f) {
    case PixelFormat::Rgb565:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFormat::Rgb555:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFormat::Xrgb8888:
      return (r << 16) | (g << 8) | b;
  }
  return 0;
}

COLORREF DecodeColor(PixelFormat f, uint32_t p) {
  uint32_t r = 0, g = 0, b = 0;
  switch (f) {
    case PixelFormat::Rgb565:
      r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
      // Copying the high bits into the low ones maps full scale to 255 and zero to 0: red 31
      // becomes 248|7 = 255 and green 63 becomes 252|3 = 255.
      r = (r << 3) | (r >> 2), g = (g << 2) | (g >> 4), b = (b << 3) | (b >> 2);
      break;
    case PixelFormat::Rgb555:
      r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
      r = (r << 3) | (r >> 2), g = (g << 3) | (g >> 2), b = (b << 3) | (b >> 2);
      break;
    case PixelFormat::Xrgb8888:
      r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      break;
  }
  return RGB(r, g, b);
}

std::shared_ptr<Surface> Surface::Create(PixelFormat format, int width, int height, size_t rowBytes,
                                         bool bottomUp) {
  // Only width and height are checked. rowBytes is taken as given, so it must hold width times
  // BytesPerPixel bytes, e.g. 480 for a 240-wide Rgb565 surface.
  if (width <= 0 || height <= 0) return nullptr;
  std::shared_ptr<Surface> s(new (std::nothrow) Surface());
  if (!s) return nullptr;
  size_t bytes = rowBytes * static_cast<size_t>(height);
  s->memory_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!s->memory_) return nullptr;
  std::memset(s->memory_.get(), 0, bytes);
  s->format_ = format;
  s->width_ = width;
  s->height_ = height;
  s->rowBytes_ = rowBytes;
  s->bottomUp_ = bottomUp;
  return s;
}

void Surface::addDamage(const RECT& r) {
  // Damage is clipped to bounds(). damaged_, not an empty damage_, tells whether any damage
  // exists.
  if (!trackDamage_ || IsEmpty(r)) return;
  RECT clipped = Intersect(r, bounds());
  if (IsEmpty(clipped)) return;
  // Damage is one bounding box: {0,0,10,10} then {100,100,110,110} gives {0,0,110,110}.
  damage_ = damaged_ ? Union(damage_, clipped) : clipped;
  damaged_ = true;
}

bool Surface::takeDamage(RECT* r) {
  if (!damaged_) return false;
  *r = damage_;
  damaged_ = false;
  return true;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Every empty result becomes {0,0,0,0}. For example, {0,0,10,10} and {20,0,30,10} would give
  // left 20 and right 10.
  if (IsEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  // An empty side is ignored so that a zero rectangle cannot stretch the union to the origin:
  // {0,0,0,0} with {5,5,8,8} gives {5,5,8,8}.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace ce::gdi
