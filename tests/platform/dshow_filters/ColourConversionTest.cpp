// Picture conversions of the colour converter on small pictures with known values.
#include "FiltersTestSupport.h"

namespace filtertest {
namespace {

using ce::PixelFormat;

// Splits each word into two bytes, low byte first, the order Rgb565At reads back; for example,
// Words({0xF800}) gives {0x00, 0xF8}.
std::vector<BYTE> Words(std::initializer_list<WORD> words) {
  std::vector<BYTE> bytes;
  for (WORD w : words) {
    bytes.push_back(static_cast<BYTE>(w));
    bytes.push_back(static_cast<BYTE>(w >> 8));
  }
  return bytes;
}

// One conversion: input and expected are whole pictures in the from and to layouts, and a
// bottom-up flag means that side stores its last row first in memory.
struct Case {
  const char* label;
  PixelFormat from;
  bool fromBottomUp;
  PixelFormat to;
  bool toBottomUp;
  LONG width, height;
  std::vector<BYTE> input;
  std::vector<BYTE> expected;
};

// Every case is 2 x 2, so one chroma sample of YV12 covers the whole picture. In the YUY2 to YV12
// case, row 0 is {50, 100, 60, 200} and row 1 is {70, 111, 80, 211}. U becomes (100 + 111 + 1) >>
// 1 = 106 and V becomes (200 + 211 + 1) >> 1 = 206. V is written before U.
TEST(ColourConversionTest, KnownPicturesConvertToKnownValues) {
  const Case cases[] = {
      {"YUY2 black and white to RGB565", PixelFormat::YUY2, false, PixelFormat::RGB565, false, 2, 2,
       {16, 128, 235, 128, 16, 128, 235, 128}, Words({0x0000, 0xFFFF, 0x0000, 0xFFFF})},
      {"YUY2 to YV12: Y kept, chroma the rounded mean of the two rows", PixelFormat::YUY2, false, PixelFormat::YV12,
       false, 2, 2, {50, 100, 60, 200, 70, 111, 80, 211}, {50, 60, 70, 80, /*V*/ 206, /*U*/ 106}},
      {"YVYU to YV12", PixelFormat::YVYU, false, PixelFormat::YV12, false, 2, 2,
       {50, 200, 60, 100, 70, 211, 80, 111}, {50, 60, 70, 80, 206, 106}},
      {"UYVY to YUY2 reorders the bytes", PixelFormat::UYVY, false, PixelFormat::YUY2, false, 2, 2,
       {100, 50, 200, 60, 101, 70, 201, 80}, {50, 100, 60, 200, 70, 101, 80, 201}},
      {"YV12 to YUY2: one chroma row serves two rows", PixelFormat::YV12, false, PixelFormat::YUY2, false, 2, 2,
       {50, 60, 70, 80, /*V*/ 200, /*U*/ 100}, {50, 100, 60, 200, 70, 100, 80, 200}},
      {"YV12 mid grey to RGB565", PixelFormat::YV12, false, PixelFormat::RGB565, false, 2, 2,
       {126, 126, 126, 126, 128, 128}, Words({0x8410, 0x8410, 0x8410, 0x8410})},
      {"RGB565 white and black to YV12", PixelFormat::RGB565, false, PixelFormat::YV12, false, 2, 2,
       Words({0xFFFF, 0xFFFF, 0x0000, 0x0000}), {235, 235, 16, 16, 128, 128}},
      {"RGB565 red to YUY2", PixelFormat::RGB565, false, PixelFormat::YUY2, false, 2, 2,
       Words({0xF800, 0xF800, 0xF800, 0xF800}), {82, 90, 82, 240, 82, 90, 82, 240}},
      {"bottom-up RGB565 comes out top row first", PixelFormat::RGB565, true, PixelFormat::YV12, false, 2, 2,
       Words({0x0000, 0x0000, 0xFFFF, 0xFFFF}), {235, 235, 16, 16, 128, 128}},
      {"YUY2 to bottom-up RGB555", PixelFormat::YUY2, false, PixelFormat::RGB555, true, 2, 2,
       {235, 128, 235, 128, 16, 128, 16, 128}, Words({0x0000, 0x0000, 0x7FFF, 0x7FFF})},
      {"RGB565 to RGB555 drops the low green bit", PixelFormat::RGB565, false, PixelFormat::RGB555, false, 2, 2,
       Words({0xFFFF, 0xF800, 0x07E0, 0x001F}), Words({0x7FFF, 0x7C00, 0x03E0, 0x001F})},
      {"RGB555 to RGB565 repeats the top green bit", PixelFormat::RGB555, false, PixelFormat::RGB565, false, 2, 2,
       Words({0x7FFF, 0x03E0, 0x0200, 0x0000}), Words({0xFFFF, 0x07E0, 0x0420, 0x0000})},
  };
  // The output starts filled with 0xEE, so any byte the converter leaves unwritten shows up as a
  // mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<BYTE> output(static_cast<size_t>(ce::PictureBytes(c.to, c.width, c.height)), 0xEE);
    // Checks PictureBytes against the hand-made size before converting: 2 x 2 YV12 is 4 + 1 + 1 =
    // 6 bytes, and 2 x 2 RGB565 or YUY2 is 8 bytes.
    ASSERT_EQ(c.expected.size(), output.size());
    // ASSERT stops this case's checks when ConvertPicture refuses the pair of formats.
    ASSERT_TRUE(ce::ConvertPicture(c.input.data(), c.from, c.fromBottomUp, output.data(), c.to, c.toBottomUp,
                                   c.width, c.height));
    EXPECT_EQ(c.expected, output);
  }
}

// The eight colour bars: RGB565 primaries and their BT.601 values.
constexpr WORD kBarWords[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
// Y, U, V for each bar, in the same order as kBarWords and kBarNames.
constexpr Yuv kBarYuv[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                            {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
const char* const kBarNames[8] = {"white", "yellow", "cyan", "green", "magenta", "red", "blue", "black"};

// Runs both directions for each bar. YUY2 to RGB565 must give the exact word, and RGB565 to YUY2
// must come within one step.
TEST(ColourConversionTest, ColourBarsMapBetweenRgb565AndYuy2) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kBarNames[i]);
    const Yuv bar = kBarYuv[i];
    // The whole 2 x 2 picture is one colour: both rows repeat the pair Y U Y V, so any pixel and
    // its shared chroma hold the bar.
    const std::vector<BYTE> yuy2 = {BYTE(bar.y), BYTE(bar.u), BYTE(bar.y), BYTE(bar.v),
                                    BYTE(bar.y), BYTE(bar.u), BYTE(bar.y), BYTE(bar.v)};
    std::vector<BYTE> rgb(8);
    ASSERT_TRUE(ce::ConvertPicture(yuy2.data(), PixelFormat::YUY2, false, rgb.data(), PixelFormat::RGB565, false, 2, 2));
    // Pixel (1, 1) is the bottom-right one; since the picture is uniform, it stands for all four.
    EXPECT_EQ(kBarWords[i], Rgb565At(rgb, 2, 1, 1));

    const std::vector<BYTE> words = Words({kBarWords[i], kBarWords[i], kBarWords[i], kBarWords[i]});
    std::vector<BYTE> back(8);
    ASSERT_TRUE(ce::ConvertPicture(words.data(), PixelFormat::RGB565, false, back.data(), PixelFormat::YUY2, false, 2, 2));
    // Pixel (0, 0) reads Y0 of the first pair together with the pair's U and V.
    const Yuv got = Yuy2At(back, 2, 0, 0);
    // The integer matrix lands within one step of the rounded values.
    EXPECT_NEAR(bar.y, got.y, 1);
    EXPECT_NEAR(bar.u, got.u, 1);
    EXPECT_NEAR(bar.v, got.v, 1);
  }
}

// Rows wide enough for the vector code and a leftover: every byte where the 2 x 2 rule puts it.
TEST(ColourConversionTest, WidePackedPicturesToYv12) {
  // A width of 70 gives 35 pairs, or 140 bytes, per packed row. A height of 4 gives two chroma
  // rows in YV12.
  const LONG w = 70, h = 4;
  // Byte offsets of Y0, U, Y1 and V within one 4-byte group of each packed layout.
  const struct {
    const char* label;
    PixelFormat format;
    int y0, u, y1, v;
  } layouts[] = {{"YUY2", PixelFormat::YUY2, 0, 1, 2, 3},
                 {"YVYU", PixelFormat::YVYU, 0, 3, 2, 1},
                 {"UYVY", PixelFormat::UYVY, 1, 0, 3, 2}};
  std::vector<BYTE> input(size_t(w) * h * 2);
  // The i / 11 term keeps the bytes from repeating in a short cycle, so a byte taken from the
  // wrong place is caught; for example, i = 11 gives 77 + 1 = 78.
  for (size_t i = 0; i < input.size(); ++i) input[i] = BYTE(i * 7 + i / 11);
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.label);
    // 70 * 4 * 3 / 2 = 420 bytes: 280 of Y, then a V plane of 70, then a U plane of 70.
    std::vector<BYTE> expected(size_t(w) * h * 3 / 2);
    // In YV12 the V plane comes before the U plane, as Yv12At also reads it.
    BYTE* vPlane = expected.data() + w * h;
    BYTE* uPlane = vPlane + w * h / 4;
    for (LONG r = 0; r < h; ++r)
      for (LONG k = 0; k < w / 2; ++k) {
        // g is the k-th 4-byte group of packed row r.
        const BYTE* g = &input[size_t(r) * w * 2 + 4 * k];
        expected[size_t(r) * w + 2 * k] = g[l.y0];
        expected[size_t(r) * w + 2 * k + 1] = g[l.y1];
        // Chroma is written once per row pair, on the odd row, as the mean of that row and the row
        // above.
        if (r % 2 == 0) continue;
        const BYTE* above = g - w * 2;
        // (a + b + 1) >> 1 rounds halves up: 100 and 111 give 106. Row r / 2 of a chroma plane
        // that is w / 2 = 35 wide.
        uPlane[size_t(r / 2) * (w / 2) + k] = BYTE((above[l.u] + g[l.u] + 1) >> 1);
        vPlane[size_t(r / 2) * (w / 2) + k] = BYTE((above[l.v] + g[l.v] + 1) >> 1);
      }
    std::vector<BYTE> output(expected.size(), 0xEE);
    ASSERT_TRUE(ce::ConvertPicture(input.data(), l.format, false, output.data(), PixelFormat::YV12, false, w, h));
    EXPECT_EQ(expected, output);
  }
}

// Refuses, in order: width 3, height 3, YUY2 to YUY2, and width 0. None of these calls is expected
// to write the output.
TEST(ColourConversionTest, RefusesOddSizesAndIdentity) {
  std::vector<BYTE> in(64), out(64);
  EXPECT_FALSE(ce::ConvertPicture(in.data(), PixelFormat::YUY2, false, out.data(), PixelFormat::YV12, false, 3, 2));
  EXPECT_FALSE(ce::ConvertPicture(in.data(), PixelFormat::YUY2, false, out.data(), PixelFormat::YV12, false, 2, 3));
  EXPECT_FALSE(ce::ConvertPicture(in.data(), PixelFormat::YUY2, false, out.data(), PixelFormat::YUY2, false, 2, 2));
  EXPECT_FALSE(ce::ConvertPicture(in.data(), PixelFormat::YUY2, false, out.data(), PixelFormat::YV12, false, 0, 2));
}

}  // namespace
}  // namespace filtertest
