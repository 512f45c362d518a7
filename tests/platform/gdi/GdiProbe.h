// Test helpers: a memory DC over a DIB section whose pixels the test reads directly.
#pragma once

#include <ce/gdi.h>
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

// A width × height memory DC with a 32-bit top-down DIB section selected (or 16-bit RGB565).
class ProbeDc {
 public:
  ProbeDc(int width, int height, int bits = 32, bool topDown = true) : width_(width), height_(height) {
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = topDown ? -height : height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_,
                               nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~ProbeDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  ProbeDc(const ProbeDc&) = delete;
  ProbeDc& operator=(const ProbeDc&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  void* bits() const { return bits_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel as COLORREF, through GetPixel.
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  void Fill(COLORREF c) const {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Pixels in the rectangle that differ from c.
  int CountNot(COLORREF c, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) != c;
    return n;
  }
  int CountNot(COLORREF c) const { return CountNot(c, RECT{0, 0, width_, height_}); }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// Channel-wise closeness of two colours.
inline ::testing::AssertionResult Near(COLORREF a, COLORREF b, int tolerance) {
  int dr = std::abs(int(GetRValue(a)) - int(GetRValue(b)));
  int dg = std::abs(int(GetGValue(a)) - int(GetGValue(b)));
  int db = std::abs(int(GetBValue(a)) - int(GetBValue(b)));
  if (dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "0x" << a << " vs 0x" << b;
}
