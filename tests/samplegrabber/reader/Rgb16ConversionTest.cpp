// The packing into 16-bit RGB: words worked out by hand from the integer formulas, and which
// chroma sample serves which pixel of a 4:2:0 picture.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

#include "Rgb16Conversion.h"

namespace {

using Rgb16Conversion::kRgb555;
using Rgb16Conversion::kRgb565;

WORD WordAt(const std::vector<BYTE>& out, size_t pixel) {
  return static_cast<WORD>(out[2 * pixel] | out[2 * pixel + 1] << 8);
}

TEST(Rgb16ConversionTest, Rgb24Words) {
  struct Row {
    const char* label;
    BYTE r, g, b;
    WORD rgb565, rgb555;
  } rows[] = {
      {"black", 0, 0, 0, 0x0000, 0x0000},
      {"white", 255, 255, 255, 0xFFFF, 0x7FFF},
      {"mixed", 0x12, 0x34, 0x56, 0x11AA, 0x08CA},
      // Green bit 2 counts only with six green bits.
      {"green 6", 0x07, 0x06, 0x07, 0x0020, 0x0000},
      {"pure red", 0xFF, 0, 0, 0xF800, 0x7C00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const BYTE rgb[3] = {row.r, row.g, row.b};
    std::vector<BYTE> out(2);
    Rgb16Conversion::FromRgb24(kRgb565, rgb, 1, 1, out.data());
    EXPECT_EQ(WordAt(out, 0), row.rgb565);
    Rgb16Conversion::FromRgb24(kRgb555, rgb, 1, 1, out.data());
    EXPECT_EQ(WordAt(out, 0), row.rgb555);
  }
}

// Whole rows go through the wide path 16 pixels at a time and the rest one by one: every word
// must be the one of Pack, for both layouts.
TEST(Rgb16ConversionTest, Rgb24RowsMatchPackedPixels) {
  constexpr DWORD kWidth = 53, kHeight = 3;
  std::vector<BYTE> rgb(kWidth * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<BYTE>(i * 97 + (i >> 3));
  for (const Rgb16Conversion::Layout& layout : {kRgb565, kRgb555}) {
    SCOPED_TRACE(layout.redShift);
    std::vector<BYTE> out(kWidth * kHeight * 2 + 2, 0xEE);
    Rgb16Conversion::FromRgb24(layout, rgb.data(), kWidth, kHeight, out.data());
    for (size_t p = 0; p < kWidth * kHeight; ++p) {
      ASSERT_EQ(WordAt(out, p), Rgb16Conversion::Pack(layout, rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]))
          << "pixel " << p;
    }
    EXPECT_EQ(WordAt(out, kWidth * kHeight), 0xEEEE);  // nothing written past the picture
  }
}

// Every YCbCr triple, in 4:4:4 pictures of rows 250 wide (each ends with a part of the wide path's
// 16 pixels), gives the word of the colour the JPEG library's own conversion makes of it (run by
// TurboJPEG's YUV decoding).
TEST(Rgb16ConversionTest, YccWordsAreTheJpegLibrarysColoursPacked) {
  constexpr int kWidth = 250, kHeight = 4096;
  constexpr size_t kPixels = size_t{kWidth} * kHeight;
  constexpr size_t kTriples = size_t{1} << 24;
  tjhandle tj = tjInitDecompress();
  ASSERT_NE(tj, nullptr);
  std::vector<BYTE> planes[3], rgb(kPixels * 3);
  for (std::vector<BYTE>& p : planes) p.resize(kPixels);
  std::vector<BYTE> out(kPixels * 2);
  size_t mismatches = 0;
  for (size_t first = 0; first < kTriples; first += kPixels) {
    for (size_t i = 0; i < kPixels; ++i) {
      const size_t t = (first + i) % kTriples;
      planes[0][i] = static_cast<BYTE>(t >> 16);
      planes[1][i] = static_cast<BYTE>(t >> 8);
      planes[2][i] = static_cast<BYTE>(t);
    }
    const unsigned char* sources[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    ASSERT_EQ(tjDecodeYUVPlanes(tj, sources, nullptr, TJSAMP_444, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, 0), 0)
        << tjGetErrorStr2(tj);
    for (const Rgb16Conversion::Layout& layout : {kRgb565, kRgb555}) {
      for (int row = 0; row < kHeight; ++row) {
        const size_t at = size_t{kWidth} * row;
        Rgb16Conversion::FromYcc(layout, &planes[0][at], &planes[1][at], &planes[2][at], kWidth, &out[2 * at]);
      }
      for (size_t i = 0; i < kPixels && mismatches < 10; ++i) {
        const WORD expected = Rgb16Conversion::Pack(layout, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        if (WordAt(out, i) == expected) continue;
        ++mismatches;
        ADD_FAILURE() << "Y " << int{planes[0][i]} << " Cb " << int{planes[1][i]} << " Cr " << int{planes[2][i]}
                      << " red shift " << layout.redShift << ": " << WordAt(out, i) << " for " << expected;
      }
    }
  }
  tjDestroy(tj);
}

TEST(Rgb16ConversionTest, Yuv420Words) {
  struct Row {
    const char* label;
    BYTE y, cb, cr;
    WORD rgb565, rgb555;
  } rows[] = {
      {"black", 16, 128, 128, 0x0000, 0x0000},
      {"white", 235, 128, 128, 0xFFFF, 0x7FFF},
      {"clamped above", 255, 128, 128, 0xFFFF, 0x7FFF},
      {"clamped below", 0, 128, 128, 0x0000, 0x0000},
      // R 255, G 0 (2 >> 8), B 0 (-110 >> 8 = -1, clamped).
      {"red", 81, 90, 240, 0xF800, 0x7C00},
      // R 0, G 255, B 1.
      {"green", 145, 54, 34, 0x07E0, 0x03E0},
      // 298 * 110 + 128 = 32908: 128 for each channel.
      {"grey", 126, 128, 128, 0x8410, 0x4210},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const BYTE y[2] = {row.y, row.y};
    std::vector<BYTE> out(4);
    Rgb16Conversion::FromYuv420(kRgb565, y, 2, &row.cb, 1, &row.cr, 1, 2, 1, out.data());
    EXPECT_EQ(WordAt(out, 0), row.rgb565);
    EXPECT_EQ(WordAt(out, 1), row.rgb565);
    Rgb16Conversion::FromYuv420(kRgb555, y, 2, &row.cb, 1, &row.cr, 1, 2, 1, out.data());
    EXPECT_EQ(WordAt(out, 0), row.rgb555);
  }
}

// A 4 x 4 picture in planes with padded rows: chroma sample (x / 2, y / 2) colours pixel (x, y);
// output rows are packed, width × 2 bytes.
TEST(Rgb16ConversionTest, ChromaSamplesServeTwoByTwoPixels) {
  constexpr int kStride = 8;
  std::vector<BYTE> y(kStride * 4, 126), cb(kStride * 2, 128), cr(kStride * 2, 128);
  // Chroma (1, 0) red, (0, 1) green; the padding holds values that must not show.
  cb[1] = 90, cr[1] = 240;
  cb[kStride] = 54, cr[kStride] = 34;
  y[1] = 16;  // pixel (1, 0) black
  for (int row = 0; row < 4; ++row) y[row * kStride + 4] = 0;
  cb[2] = cr[2] = 0;
  std::vector<BYTE> out(4 * 4 * 2, 0xEE);
  Rgb16Conversion::FromYuv420(kRgb565, y.data(), kStride, cb.data(), kStride, cr.data(), kStride, 4, 4,
                              out.data());
  const WORD grey = 0x8410;
  // Grey luma under red chroma: R 255 (307 clamped), G 52, B 51.
  const WORD greyRed = 0xF800 | (52 << 3) | (51 >> 3);
  // Grey luma under green chroma: R 0 (-22 clamped), G 233, B 0 (-21 clamped).
  const WORD greyGreen = (232 << 3);
  const WORD expected[4][4] = {{grey, 0x0000, greyRed, greyRed},
                               {grey, grey, greyRed, greyRed},
                               {greyGreen, greyGreen, grey, grey},
                               {greyGreen, greyGreen, grey, grey}};
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << row);
      EXPECT_EQ(WordAt(out, row * 4 + x), expected[row][x]);
    }
}

}  // namespace
