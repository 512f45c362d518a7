// The conversions into planar 4:2:0: the integer formulas' pixel values, the plane layout, which
// row of a pair gives the chroma, and whole pictures filled.
#include <FullRange.h>
#include <Yuv420Conversion.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Yuv420Conversion::Packed;
using Yuv420Conversion::Range;

struct Yuv {
  int y, cb, cr;
};

// A 2 x 2 picture of one 16-bit pixel, converted; the Y of the top-left pixel and the chroma.
Yuv Convert16(WORD pixel, bool rgb565) {
  const Bytes source = {BYTE(pixel), BYTE(pixel >> 8), BYTE(pixel), BYTE(pixel >> 8),
                        BYTE(pixel), BYTE(pixel >> 8), BYTE(pixel), BYTE(pixel >> 8)};
  Bytes target(6, 0xAA);
  if (rgb565) {
    Yuv420Conversion::FromRgb565(source.data(), 2, 2, target.data());
  } else {
    Yuv420Conversion::FromRgb555(source.data(), 2, 2, target.data());
  }
  // Y Y Y Y, then Cr, then Cb.
  return {target[0], target[5], target[4]};
}

TEST(Yuv420ConversionTest, RgbPixelsGiveTheIntegerFormulasValues) {
  struct Row {
    const char* label;
    WORD pixel;
    bool rgb565;
    Yuv expected;
  };
  const Row rows[] = {
      {"565 white (248, 252, 248)", 0xFFFF, true, {231, 127, 127}},
      {"565 red", 0xF800, true, {79, 92, 236}},
      {"565 blue", 0x001F, true, {40, 236, 111}},
      {"565 black", 0x0000, true, {16, 128, 128}},
      {"565 green (0, 252, 0)", 0x07E0, true, {142, 56, 36}},
      {"555 white (248, 248, 248)", 0x7FFF, false, {229, 128, 128}},
      {"555 red", 0x7C00, false, {79, 92, 236}},
      {"555 bit 15 is ignored", 0x801F, false, {40, 236, 111}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Yuv got = Convert16(row.pixel, row.rgb565);
    EXPECT_EQ(row.expected.y, got.y);
    EXPECT_EQ(row.expected.cb, got.cb);
    EXPECT_EQ(row.expected.cr, got.cr);
  }
}

// Chroma comes from the first pixel of each horizontal pair and from the second row of each row
// pair; every pixel has its own luma.
TEST(Yuv420ConversionTest, RgbChromaComesFromTheFirstPixelOfTheSecondRow) {
  // 4 x 2: row 0 all black; row 1 red, blue, blue, red.
  const WORD pixels[8] = {0, 0, 0, 0, 0xF800, 0x001F, 0x001F, 0xF800};
  Bytes source;
  for (WORD p : pixels) {
    source.push_back(BYTE(p));
    source.push_back(BYTE(p >> 8));
  }
  Bytes target(12, 0xAA);
  Yuv420Conversion::FromRgb565(source.data(), 4, 2, target.data());
  EXPECT_EQ((Bytes{16, 16, 16, 16, 79, 40, 40, 79}), Bytes(target.begin(), target.begin() + 8));
  EXPECT_EQ((Bytes{236, 111}), Bytes(target.begin() + 8, target.begin() + 10)) << "Cr plane";
  EXPECT_EQ((Bytes{92, 236}), Bytes(target.begin() + 10, target.end())) << "Cb plane";
}

// A 4 x 4 packed picture whose every byte tells where it came from: Y values count up, chroma of
// even rows is 1x, of odd rows 2x.
Bytes PackedPicture(Packed layout) {
  Bytes source;
  for (int row = 0; row < 4; ++row) {
    for (int group = 0; group < 2; ++group) {
      const BYTE y0 = BYTE(16 + row * 4 + group * 2), y1 = BYTE(y0 + 1);
      const BYTE u = BYTE((row % 2 ? 0x20 : 0x10) + group + (row / 2) * 4);
      const BYTE v = BYTE(u + 0x80);
      switch (layout) {
        case Packed::YUY2: source.insert(source.end(), {y0, u, y1, v}); break;
        case Packed::YVYU: source.insert(source.end(), {y0, v, y1, u}); break;
        case Packed::UYVY: source.insert(source.end(), {u, y0, v, y1}); break;
      }
    }
  }
  return source;
}

TEST(Yuv420ConversionTest, PackedLayoutsGiveTheSamePlanes) {
  const struct {
    const char* label;
    Packed layout;
  } rows[] = {{"YUY2", Packed::YUY2}, {"YVYU", Packed::YVYU}, {"UYVY", Packed::UYVY}};
  Bytes luma;
  for (int i = 0; i < 16; ++i) luma.push_back(BYTE(16 + i));
  // Odd rows win: chroma row 0 from row 1, chroma row 1 from row 3.
  const Bytes cb = {0x20, 0x21, 0x24, 0x25};
  const Bytes cr = {0xA0, 0xA1, 0xA4, 0xA5};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Bytes source = PackedPicture(row.layout);
    Bytes target(24, 0);
    Yuv420Conversion::FromPacked422(source.data(), row.layout, 8, 4, 4, target.data());
    EXPECT_EQ(luma, Bytes(target.begin(), target.begin() + 16));
    EXPECT_EQ(cr, Bytes(target.begin() + 16, target.begin() + 20)) << "Cr at wh";
    EXPECT_EQ(cb, Bytes(target.begin() + 20, target.end())) << "Cb at 5wh/4";
  }
}

// A 320 x 240 YUY2 picture fills all 240 luma rows and all 120 chroma rows; rows are read
// rowBytes apart, so padding after each row is skipped.
TEST(Yuv420ConversionTest, PackedPictureFillsEveryRow) {
  const int w = 320, h = 240;
  const size_t rowBytes = w * 2 + 8;
  Bytes source(rowBytes * h, 0xEE);
  for (int row = 0; row < h; ++row)
    for (int g = 0; g < w / 2; ++g) {
      BYTE* p = &source[row * rowBytes + g * 4];
      p[0] = p[2] = BYTE(row % 200 + 20);
      p[1] = BYTE(row / 2 % 100 + 60);
      p[3] = BYTE(row / 2 % 100 + 100);
    }
  Bytes target(size_t(w) * h * 3 / 2, 0);
  Yuv420Conversion::FromPacked422(source.data(), Packed::YUY2, rowBytes, w, h, target.data());
  const size_t wh = size_t(w) * h;
  for (int row = 0; row < h; ++row) {
    ASSERT_EQ(target[row * w], row % 200 + 20) << "luma row " << row;
    ASSERT_EQ(target[row * w + w - 1], row % 200 + 20) << "luma row " << row;
  }
  for (int row = 0; row < h / 2; ++row) {
    ASSERT_EQ(target[wh + row * w / 2 + w / 2 - 1], row % 100 + 100) << "Cr row " << row;
    ASSERT_EQ(target[wh + wh / 4 + row * w / 2], row % 100 + 60) << "Cb row " << row;
  }
}

// The full-range conversions are the studio ones with every sample expanded, in one pass: over a
// picture of every byte value, wide enough for the vector code and with rows of a leftover width.
TEST(Yuv420ConversionTest, FullRangeIsTheStudioPictureExpanded) {
  const int w = 70, h = 6;
  Bytes source(size_t(w) * h * 2);
  for (size_t i = 0; i < source.size(); ++i) source[i] = BYTE(i * 7 + i / 5);
  const auto expanded = [&](const Bytes& studio) {
    Bytes full(studio.size());
    const size_t wh = size_t(w) * h;
    for (size_t i = 0; i < full.size(); ++i)
      full[i] = i < wh ? FullRange::Luma(studio[i]) : FullRange::Chroma(studio[i]);
    return full;
  };
  const struct {
    const char* label;
    void (*convert)(const Bytes&, BYTE*, Range);
  } rows[] = {
      {"RGB565", [](const Bytes& s, BYTE* t, Range r) { Yuv420Conversion::FromRgb565(s.data(), 70, 6, t, r); }},
      {"RGB555", [](const Bytes& s, BYTE* t, Range r) { Yuv420Conversion::FromRgb555(s.data(), 70, 6, t, r); }},
      {"YUY2", [](const Bytes& s, BYTE* t, Range r) {
         Yuv420Conversion::FromPacked422(s.data(), Packed::YUY2, 140, 70, 6, t, r);
       }},
      {"YVYU", [](const Bytes& s, BYTE* t, Range r) {
         Yuv420Conversion::FromPacked422(s.data(), Packed::YVYU, 140, 70, 6, t, r);
       }},
      {"UYVY", [](const Bytes& s, BYTE* t, Range r) {
         Yuv420Conversion::FromPacked422(s.data(), Packed::UYVY, 140, 70, 6, t, r);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Bytes studio(Yuv420Conversion::PlanarSize(w, h), 0xAA), full(studio.size(), 0x55);
    row.convert(source, studio.data(), Range::Studio);
    row.convert(source, full.data(), Range::Full);
    EXPECT_EQ(expanded(studio), full);
  }
  SCOPED_TRACE("planar");
  const Bytes planar(source.begin(), source.begin() + Yuv420Conversion::PlanarSize(w, h));
  Bytes full(planar.size(), 0x55);
  Yuv420Conversion::ExpandPlanar(planar.data(), w, h, full.data());
  EXPECT_EQ(expanded(planar), full);
}

}  // namespace
