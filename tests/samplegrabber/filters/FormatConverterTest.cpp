// ConvertData: pixel vectors of every input format, row layout, the swap flag and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "AutoRotator.h"
#include "FormatConverter.h"
#include "LogCapture.h"
#include "Profiler.h"

namespace {

bool g_transposed = false;
bool Transposed() { return g_transposed; }

class ConvertDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_transposed = false;
    SetFrameTransposedQuery(&Transposed);
  }
  void TearDown() override { SetFrameTransposedQuery(nullptr); }
};

struct Vector {
  const char* label;
  GUID input;
  WORD bitCount;
  LONG width, height;
  std::vector<BYTE> bytes;
  GUID output;
  std::vector<uint16_t> expected;
};

TEST_F(ConvertDataTest, ConvertsEachInputFormat) {
  const std::vector<BYTE> rgb4x2 = Bytes({0x0001, 0x1234, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0xABCD});
  const std::vector<Vector> cases = {
      {"RGB565 4x2 to RGB565 is a copy", MEDIASUBTYPE_RGB565, 16, 4, 2, rgb4x2, MEDIASUBTYPE_RGB565,
       Words(rgb4x2)},
      {"RGB565 top-down (negative height) is the same copy", MEDIASUBTYPE_RGB565, 16, 4, -2, rgb4x2,
       MEDIASUBTYPE_RGB565, Words(rgb4x2)},
      {"RGB555 to RGB565: new low green bit 0", MEDIASUBTYPE_RGB555, 16, 2, 1, Bytes({0x7FFF, 0x1234}),
       MEDIASUBTYPE_RGB565, {0xFFDF, 0x2454}},
      {"RGB565 to RGB555: low green bit dropped", MEDIASUBTYPE_RGB565, 16, 2, 1, Bytes({0xFFFF, 0x2474}),
       MEDIASUBTYPE_RGB555, {0x7FFF, 0x1234}},
      {"RGB555 to RGB555 is a copy", MEDIASUBTYPE_RGB555, 16, 2, 1, Bytes({0x7FFF, 0x1234}), MEDIASUBTYPE_RGB555,
       {0x7FFF, 0x1234}},
      {"YUY2 16,128,235,128: black and white", MEDIASUBTYPE_YUY2, 16, 2, 1, {16, 128, 235, 128},
       MEDIASUBTYPE_RGB565, {0x0000, 0xFFFF}},
      {"YUY2 to RGB555", MEDIASUBTYPE_YUY2, 16, 2, 1, {16, 128, 235, 128}, MEDIASUBTYPE_RGB555, {0x0000, 0x7FFF}},
      {"UYVY 128,16,255,16: R 202, G and B clamped to 0", MEDIASUBTYPE_UYVY, 16, 2, 1, {128, 16, 255, 16},
       MEDIASUBTYPE_RGB565, {0xC800, 0xC800}},
      {"YVYU takes V second and U last", MEDIASUBTYPE_YVYU, 16, 2, 1, {16, 255, 16, 128}, MEDIASUBTYPE_RGB565,
       {0xC800, 0xC800}},
      {"YUY2 U=255 saturates blue", MEDIASUBTYPE_YUY2, 16, 2, 1, {126, 255, 126, 128}, MEDIASUBTYPE_RGB565,
       // y = 110, u = 127: R = 128, G = 20080 >> 8 = 78, B = 98312 >> 8 = 384 clamped to 255.
       {0x827F, 0x827F}},
      // 2 x 4: Y plane 8 bytes, Cr plane at 8, Cb plane at 10; chroma row 0 (Cr 255) serves output
      // rows 0 and 1, chroma row 1 (neutral) rows 2 and 3.
      {"YV12: Cr plane first, each chroma row serves two rows", MEDIASUBTYPE_YV12, 12, 2, 4,
       {16, 16, 16, 16, 16, 16, 16, 16, 255, 128, 128, 128}, MEDIASUBTYPE_RGB565,
       {0xC800, 0xC800, 0xC800, 0xC800, 0x0000, 0x0000, 0x0000, 0x0000}},
      // Width 5: two pairs per row, the last column keeps the resize's zero, and the source row
      // advances by 2 x 5 bytes (row 0's spare bytes are white, row 1 is black).
      {"YUY2 width 5", MEDIASUBTYPE_YUY2, 16, 5, 2,
       {235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 16, 128, 16, 128, 16, 128, 16, 128, 16, 128},
       MEDIASUBTYPE_RGB565, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},
      // Width 5 in YV12: the Y position continues after the two pairs, so row 1 starts at Y byte 4.
      {"YV12 width 5: the Y position falls one byte behind", MEDIASUBTYPE_YV12, 12, 5, 2,
       {235, 235, 235, 235, 235, 16, 16, 16, 16, 16, 128, 128, 128, 128}, MEDIASUBTYPE_RGB565,
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000}},
  };
  for (const Vector& c : cases) {
    SCOPED_TRACE(c.label);
    CMediaType type = MakeVideoType(c.input, c.width, c.height, c.bitCount);
    BytesSample sample(c.bytes);
    std::vector<BYTE> out;
    EXPECT_EQ(S_OK, ConvertData(&type, c.output, sample.get(), out, false));
    EXPECT_EQ(c.expected, Words(out));
  }
}

// Three white YUY2 pixels per row and two rows (12 bytes): read as 3 x 2 the third column of each
// row stays 0; read as 2 x 3 (exchanged) every pixel is converted.
TEST_F(ConvertDataTest, ExchangesWidthAndHeightOnlyWithSwapAndTransposedFrames) {
  struct Row {
    const char* label;
    bool swap, transposed, exchanged;
  };
  const Row rows[] = {
      {"swap clear, not transposed", false, false, false},
      {"swap clear, transposed", false, true, false},
      {"swap set, not transposed", true, false, false},
      {"swap set, transposed", true, true, true},
  };
  const std::vector<uint16_t> asIs = {0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF, 0x0000};
  const std::vector<uint16_t> exchanged(6, 0xFFFF);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    g_transposed = r.transposed;
    CMediaType type = MakeVideoType(MEDIASUBTYPE_YUY2, 3, 2, 16);
    BytesSample sample({235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128});
    std::vector<BYTE> out;
    EXPECT_EQ(S_OK, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, r.swap));
    EXPECT_EQ(r.exchanged ? exchanged : asIs, Words(out));
  }
}

// Without a test's query the rotator decides, whatever it says here.
TEST_F(ConvertDataTest, SwapFollowsTheRotatorByDefault) {
  SetFrameTransposedQuery(nullptr);
  CMediaType type = MakeVideoType(MEDIASUBTYPE_YUY2, 3, 2, 16);
  BytesSample sample(std::vector<BYTE>(12, 235));
  std::vector<BYTE> out;
  ASSERT_EQ(S_OK, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, true));
  const bool exchanged = Words(out)[2] != 0;
  EXPECT_EQ(AutoRotator::IsFrameTransposed(), exchanged);
}

TEST_F(ConvertDataTest, UnknownInputGivesWhiteAndFails) {
  for (const GUID& input : {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_MJPG}) {
    CMediaType type = MakeVideoType(input, 3, 2, 24);
    BytesSample sample(std::vector<BYTE>(18, 0x12));
    std::vector<BYTE> out(4, 0x00);
    EXPECT_EQ(E_FAIL, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, false));
    EXPECT_EQ(std::vector<BYTE>(12, 0xFF), out);
  }
}

TEST_F(ConvertDataTest, OtherOutputSubtypeLeavesOutputAlone) {
  CMediaType type = MakeVideoType(MEDIASUBTYPE_YUY2, 2, 1, 16);
  BytesSample sample({16, 128, 235, 128});
  std::vector<BYTE> out = {1, 2, 3};
  EXPECT_EQ(S_OK, ConvertData(&type, MEDIASUBTYPE_RGB24, sample.get(), out, false));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), out);
}

TEST_F(ConvertDataTest, MissingTypeOrFormatFailsWithAssertion) {
  LogCapture log;
  BytesSample sample({16, 128, 235, 128});
  std::vector<BYTE> out = {7};
  EXPECT_EQ(E_FAIL, ConvertData(nullptr, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  CMediaType noFormat(&MEDIATYPE_Video);
  noFormat.SetSubtype(&MEDIASUBTYPE_YUY2);
  EXPECT_EQ(E_FAIL, ConvertData(&noFormat, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  EXPECT_EQ(std::vector<BYTE>{7}, out);
  const std::string text = log.text();
  const std::string message = "ASSERT Assert failed. Condition: mediaType && mediaType->pbFormat";
  const size_t first = text.find(message);
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_NE(std::string::npos, text.find(message, first + 1)) << text;
}

// A sample shorter than its type says is read only as far as it goes: the rows that fit are
// converted, the rest keeps what the output held, and the call reports the failure.
TEST_F(ConvertDataTest, ShortSampleConvertsOnlyTheRowsItHolds) {
  struct Short {
    const char* label;
    GUID input;
    WORD bitCount;
    std::vector<BYTE> bytes;  // for a 2 x 4 picture
    size_t rowsConverted;
  };
  const std::vector<Short> cases = {
      {"RGB565, one and a half rows", MEDIASUBTYPE_RGB565, 16, Bytes({0xFFFF, 0xFFFF, 0xFFFF}), 1},
      {"YUY2, three rows", MEDIASUBTYPE_YUY2, 16, {235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128}, 3},
      {"YV12 without its Cb plane", MEDIASUBTYPE_YV12, 12, std::vector<BYTE>(10, 235), 0},
      {"YV12 with the first chroma row only", MEDIASUBTYPE_YV12, 12,
       {235, 235, 235, 235, 235, 235, 235, 235, 128, 128, 128}, 2},
      {"empty sample", MEDIASUBTYPE_UYVY, 16, {}, 0},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.label);
    CMediaType type = MakeVideoType(c.input, 2, 4, c.bitCount);
    BytesSample sample(c.bytes);
    std::vector<BYTE> out(16, 0x55);
    EXPECT_EQ(E_FAIL, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, false));
    std::vector<uint16_t> expected(8, 0x5555);
    for (size_t i = 0; i < 2 * c.rowsConverted; ++i) expected[i] = 0xFFFF;
    EXPECT_EQ(expected, Words(out));
  }
}

TEST_F(ConvertDataTest, ReusesTheOutputOfTheSameSize) {
  CMediaType type = MakeVideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  BytesSample sample(std::vector<BYTE>(64 * 48 * 2, 128));
  std::vector<BYTE> out;
  ASSERT_EQ(S_OK, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  const BYTE* first = out.data();
  ASSERT_EQ(S_OK, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  EXPECT_EQ(first, out.data());
  EXPECT_EQ(64u * 48u * 2u, out.size());
}

TEST_F(ConvertDataTest, TimesEveryCallInTheConvertSection) {
  const uint32_t before = Profiler::counts[9].load();
  CMediaType type = MakeVideoType(MEDIASUBTYPE_RGB24, 2, 1, 24);
  BytesSample sample(std::vector<BYTE>(6, 0));
  std::vector<BYTE> out;
  EXPECT_EQ(E_FAIL, ConvertData(&type, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  EXPECT_EQ(E_FAIL, ConvertData(nullptr, MEDIASUBTYPE_RGB565, sample.get(), out, false));
  EXPECT_EQ(before + 2, Profiler::counts[9].load());
}

}  // namespace
