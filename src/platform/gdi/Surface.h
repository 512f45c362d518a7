// A block of pixels that GDI draws on: the memory of a bitmap or the device screen's framebuffer.
#pragma once

#include <ce/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ce::gdi {

enum class PixelFormat : uint8_t {
  Rgb565,    // 16 bits, red in the high 5 bits
  Rgb555,    // 16 bits, top bit unused
  Xrgb8888,  // 32 bits, bytes B, G, R, unused
};

inline int BitsPerPixel(PixelFormat f) { return f == PixelFormat::Xrgb8888 ? 32 : 16; }
inline int BytesPerPixel(PixelFormat f) { return BitsPerPixel(f) / 8; }

// COLORREF (0x00BBGGRR) to a pixel value of the format and back (low bits replicated).
uint32_t EncodeColor(PixelFormat f, COLORREF c);
COLORREF DecodeColor(PixelFormat f, uint32_t pixel);

class Surface {
 public:
  // Owns zeroed memory; rows are rowBytes apart, the first row in memory is the top one unless
  // bottomUp. Returns nullptr when the memory cannot be had.
  static std::shared_ptr<Surface> Create(PixelFormat format, int width, int height, size_t rowBytes,
                                         bool bottomUp);

  PixelFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t rowBytes() const { return rowBytes_; }
  size_t byteSize() const { return rowBytes_ * static_cast<size_t>(height_); }
  bool bottomUp() const { return bottomUp_; }
  // The memory as laid out (what a DIB section hands out).
  uint8_t* memory() { return memory_.get(); }
  // Row y counted from the top of the picture.
  uint8_t* row(int y) {
    return bottomUp_ ? memory_.get() + rowBytes_ * static_cast<size_t>(height_ - 1 - y)
                     : memory_.get() + rowBytes_ * static_cast<size_t>(y);
  }
  RECT bounds() const { return RECT{0, 0, width_, height_}; }

  // Serialises GDI calls that read or write these pixels (the UI thread blitting from a bitmap
  // while a streaming thread sets its bits). Taken after the object registry lock is released;
  // a font's lock may be taken while it is held, never the other way round.
  std::mutex& lock() { return lock_; }

  // Dirty tracking for the screen: every drawing call adds what it touched (lock held).
  void setTrackDamage(bool on) { trackDamage_ = on; }
  void addDamage(const RECT& r);
  // Returns and clears the damage (lock held). FALSE when none.
  bool takeDamage(RECT* r);

 private:
  Surface() = default;
  PixelFormat format_ = PixelFormat::Rgb565;
  int width_ = 0;
  int height_ = 0;
  size_t rowBytes_ = 0;
  bool bottomUp_ = false;
  std::unique_ptr<uint8_t[]> memory_;
  std::mutex lock_;
  bool trackDamage_ = false;
  bool damaged_ = false;
  RECT damage_{};
};

// Rectangle helpers (right and bottom exclusive).
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
inline RECT Offset(const RECT& r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace ce::gdi
