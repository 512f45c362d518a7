// Fills, block copies, stretching and alpha blending, probed pixel by pixel in memory bitmaps.
#include "GdiProbe.h"

#include <vector>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A compatible (RGB565) bitmap in its own memory DC, filled from 565 values, top row first.
struct Rgb565Dc {
  Rgb565Dc(int w, int h, const std::vector<uint16_t>& pixels) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    EXPECT_EQ(SetBitmapBits(bitmap, static_cast<DWORD>(pixels.size() * 2), pixels.data()),
              static_cast<LONG>(w * h * 2));
    old = SelectObject(dc, bitmap);
  }
  ~Rgb565Dc() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

constexpr uint16_t k565Red = 0xF800, k565Green = 0x07E0, k565Blue = 0x001F, k565White = 0xFFFF;

}  // namespace

TEST(GdiFill, PatBltFillRectAndFrameRect) {
  ProbeDc p(10, 8);
  ASSERT_TRUE(PatBlt(p.dc(), 0, 0, 10, 8, WHITENESS));
  EXPECT_EQ(p.CountNot(kWhite), 0);
  // Negative extents count from the other corner: pixels 3..4 × 3..4.
  ASSERT_TRUE(PatBlt(p.dc(), 5, 5, -2, -2, BLACKNESS));
  EXPECT_EQ(p.At(3, 3), kBlack);
  EXPECT_EQ(p.At(4, 4), kBlack);
  EXPECT_EQ(p.At(5, 5), kWhite);
  EXPECT_EQ(p.CountNot(kWhite), 4);

  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{-5, -5, 2, 2};  // mostly outside: clipped to the bitmap
  EXPECT_TRUE(FillRect(p.dc(), &r, red));
  EXPECT_EQ(p.At(0, 0), kRed);
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_EQ(p.At(2, 2), kWhite);

  // The hollow brush leaves everything as it is; a system colour index + 1 is a brush too.
  RECT all{0, 0, 10, 8};
  EXPECT_TRUE(FillRect(p.dc(), &all, static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))));
  EXPECT_EQ(p.At(0, 0), kRed);
  RECT cell{8, 0, 9, 1};
  EXPECT_TRUE(FillRect(p.dc(), &cell, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1)));
  EXPECT_EQ(p.At(8, 0), GetSysColor(COLOR_BTNSHADOW));

  p.Fill(kWhite);
  RECT frame{1, 1, 6, 5};
  EXPECT_TRUE(FrameRect(p.dc(), &frame, red));
  for (int x = 1; x < 6; ++x) {
    EXPECT_EQ(p.At(x, 1), kRed) << x;
    EXPECT_EQ(p.At(x, 4), kRed) << x;
  }
  for (int y = 1; y < 5; ++y) {
    EXPECT_EQ(p.At(1, y), kRed) << y;
    EXPECT_EQ(p.At(5, y), kRed) << y;
  }
  EXPECT_EQ(p.CountNot(kWhite, RECT{2, 2, 5, 4}), 0);  // inside untouched
  EXPECT_EQ(p.CountNot(kWhite), 14);
  DeleteObject(red);
}

TEST(GdiBlit, BitBltCopiesConvertsAndClips) {
  // 3 × 2 source: red green blue / white blue red.
  Rgb565Dc src(3, 2, {k565Red, k565Green, k565Blue, k565White, k565Blue, k565Red});
  ProbeDc p(4, 4);
  p.Fill(kBlack);
  ASSERT_TRUE(BitBlt(p.dc(), 1, 1, 3, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(p.At(1, 1), kRed);
  EXPECT_EQ(p.At(2, 1), kGreen);
  EXPECT_EQ(p.At(3, 1), kBlue);
  EXPECT_EQ(p.At(1, 2), kWhite);
  EXPECT_EQ(p.At(3, 2), kRed);
  EXPECT_EQ(p.At(0, 0), kBlack);
  EXPECT_EQ(p.At(1, 3), kBlack);

  // Partly outside the destination and partly outside the source: only the overlap is copied.
  p.Fill(kBlack);
  ASSERT_TRUE(BitBlt(p.dc(), -1, 2, 4, 4, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(p.At(0, 2), kGreen);
  EXPECT_EQ(p.At(1, 2), kBlue);
  EXPECT_EQ(p.At(2, 2), kBlack);  // column 3 of the source does not exist
  EXPECT_EQ(p.At(0, 3), kBlue);
  EXPECT_EQ(p.CountNot(kBlack), 4);

  // Back into RGB565, and a rop that is no copy or fill fails.
  Rgb565Dc back(3, 2, std::vector<uint16_t>(6, 0));
  ASSERT_TRUE(BitBlt(back.dc, 0, 0, 3, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(back.dc, 2, 1), kRed);
  EXPECT_FALSE(BitBlt(p.dc(), 0, 0, 2, 2, src.dc, 0, 0, 0x00660046 /* SRCINVERT */));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GdiBlit, StretchBltTakesTheNearestPixel) {
  Rgb565Dc src(2, 2, {k565Red, k565Green, k565Blue, k565White});
  ProbeDc up(4, 4);
  ASSERT_TRUE(StretchBlt(up.dc(), 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  const COLORREF quadrants[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(up.At(x, y), quadrants[y / 2][x / 2]) << x << "," << y;

  // 4 → 2 samples the pixel centres 1 and 3.
  Rgb565Dc row(4, 1, {k565Red, k565Green, k565Blue, k565White});
  ProbeDc down(2, 1);
  ASSERT_TRUE(StretchBlt(down.dc(), 0, 0, 2, 1, row.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(down.At(0, 0), kGreen);
  EXPECT_EQ(down.At(1, 0), kWhite);

  // 640 × 480 into 480 × 360 keeps the corners and the middle of a quartered picture.
  ProbeDc big(640, 480);
  RECT r{0, 0, 320, 240};
  HBRUSH b = CreateSolidBrush(kBlue);
  big.Fill(kRed);
  FillRect(big.dc(), &r, b);
  ProbeDc fit(480, 360);
  ASSERT_TRUE(StretchBlt(fit.dc(), 0, 0, 480, 360, big.dc(), 0, 0, 640, 480, SRCCOPY));
  EXPECT_EQ(fit.At(0, 0), kBlue);
  EXPECT_EQ(fit.At(239, 179), kBlue);
  EXPECT_EQ(fit.At(240, 180), kRed);
  EXPECT_EQ(fit.At(479, 359), kRed);
  DeleteObject(b);
}

TEST(GdiBlit, AlphaBlendWithConstantAlpha) {
  struct Row {
    const char* label;
    BYTE alpha;
    int bits;  // destination depth
    COLORREF expected;
    int tolerance;
  } rows[] = {
      {"0 keeps the destination", 0, 32, kBlack, 0},
      {"128 mixes half and half", 128, 32, RGB(128, 128, 128), 2},
      {"255 copies the source", 255, 32, kWhite, 0},
      {"128 on RGB565", 128, 16, RGB(128, 128, 128), 8},
      {"255 on RGB565", 255, 16, kWhite, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ProbeDc src(8, 4);
    src.Fill(kWhite);
    ProbeDc dst(8, 4, row.bits);
    dst.Fill(kBlack);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, row.alpha, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc(), 2, 1, 4, 2, src.dc(), 0, 0, 4, 2, blend));
    EXPECT_TRUE(Near(dst.At(2, 1), row.expected, row.tolerance));
    EXPECT_TRUE(Near(dst.At(5, 2), row.expected, row.tolerance));
    EXPECT_EQ(dst.At(1, 1), kBlack);
    EXPECT_EQ(dst.At(6, 2), kBlack);
    EXPECT_EQ(dst.At(2, 3), kBlack);
  }
}

TEST(GdiBlit, AlphaBlendRefusesSourcesOutsideTheBitmapAndOtherBlends) {
  ProbeDc src(8, 4);
  src.Fill(kWhite);
  ProbeDc dst(16, 16);
  dst.Fill(kBlack);
  const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  struct Row {
    const char* label;
    int sx, sy, sw, sh;
    BLENDFUNCTION blend;
  } rows[] = {
      {"left of the bitmap", -1, 0, 4, 4, half},
      {"above the bitmap", 0, -1, 4, 4, half},
      {"wider than the bitmap", 0, 0, 9, 4, half},
      {"runs off the bottom", 0, 1, 8, 4, half},
      {"negative width", 4, 0, -4, 4, half},
      {"per-pixel alpha", 0, 0, 4, 4, {AC_SRC_OVER, 0, 128, AC_SRC_ALPHA}},
      {"unknown operation", 0, 0, 4, 4, {1, 0, 128, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    SetLastError(0);
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), row.sx, row.sy, row.sw, row.sh, row.blend));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(dst.CountNot(kBlack), 0);
  // The whole bitmap is inside; stretching while blending is allowed.
  EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 16, 8, src.dc(), 0, 0, 8, 4, half));
  EXPECT_TRUE(Near(dst.At(15, 7), RGB(128, 128, 128), 2));
  // Overlapping rectangles within one bitmap are refused, apart ones are fine.
  EXPECT_FALSE(AlphaBlend(src.dc(), 1, 0, 4, 4, src.dc(), 0, 0, 4, 4, half));
  EXPECT_TRUE(AlphaBlend(src.dc(), 4, 0, 4, 4, src.dc(), 0, 0, 4, 4, half));
}
