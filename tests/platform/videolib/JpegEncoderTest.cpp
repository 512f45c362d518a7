// JPEG mode: pictures that the JPEG library's stdio decoder reads back from capture records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CodecTestSupport.h"
#include "FullRange.h"

namespace videotest {
namespace {

constexpr int kJpeg = 0;
constexpr int kSecond = 1000000;

class JpegEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }

  // Encoder at a bit rate given as kbit/s for a 320 x 240 picture, scaled by area, as recording
  // computes it.
  VideoAPI::Handle NewEncoder(int w, int h, unsigned setting, const char* dct = "AUTO") {
    int bitrate = static_cast<int>(float(w * h) * float(setting) * (1.0f / 76800)) * 1024;
    VideoAPI::Handle e = api().Encoder.New(w, h, kSecond, kJpeg, bitrate, 0, dct, "ARM");
    EXPECT_NE(e, nullptr);
    EXPECT_STREQ(api().Encoder.GetState(e), "");
    return e;
  }
  // The bytes of one encoded picture (empty when Encode failed).
  std::vector<uint8_t> EncodeBytes(VideoAPI::Handle e, const Picture& p) {
    int n = Encode(api(), e, p);
    if (n <= 0) return {};
    const uint8_t* data = api().Encoder.GetData(e);
    return std::vector<uint8_t>(data, data + n);
  }
  const VideoAPI& api() const { return lib.Api(); }

  CodecLibrary lib;
};

TEST_F(JpegEncoderTest, RecordsDecodeWithExactSizeAndColours) {
  struct Case {
    const char* label;
    int w, h;
  };
  const Case cases[] = {
      {"QVGA", 320, 240},
      {"not a multiple of 16", 330, 250},
      {"odd sides", 321, 241},
      {"HD", 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VideoAPI::Handle e = NewEncoder(c.w, c.h, 150);
    // Mid grey in studio range is mid grey in full range: 126 -> 128.
    Picture grey = FlatPicture(c.w, c.h, 126, 128, 128);
    Picture bars = BarsPicture(c.w, c.h);
    std::vector<std::vector<uint8_t>> records;
    for (const Picture* p : {&grey, &bars, &bars}) {
      int n = Encode(api(), e, *p);
      ASSERT_GT(n, 0);
      const uint8_t* data = api().Encoder.GetData(e);
      ASSERT_NE(data, nullptr);
      // One whole JFIF picture: SOI, APP0 "JFIF", ..., EOI.
      ASSERT_EQ(data[0], 0xFF);
      ASSERT_EQ(data[1], 0xD8);
      ASSERT_EQ(data[2], 0xFF);
      ASSERT_EQ(data[3], 0xE0);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(data) + 6, 5), std::string("JFIF\0", 5));
      // Baseline: a SOF0 frame header, no progressive or extended one.
      std::string bytes(reinterpret_cast<const char*>(data), size_t(n));
      size_t scan = bytes.find("\xFF\xDA");
      EXPECT_LT(bytes.find("\xFF\xC0"), scan);
      EXPECT_GT(bytes.find("\xFF\xC1"), scan);
      EXPECT_GT(bytes.find("\xFF\xC2"), scan);
      ASSERT_EQ(data[n - 2], 0xFF);
      ASSERT_EQ(data[n - 1], 0xD9);
      records.push_back(Record(data, size_t(n)));
    }
    api().Encoder.Release(e);

    std::string errors;
    std::vector<RgbImage> images = DecodeJpegRecords(records, &errors);
    ASSERT_EQ(errors, "");
    for (const RgbImage& image : images) {
      EXPECT_EQ(image.width, c.w);
      EXPECT_EQ(image.height, c.h);
    }
    for (int y = 0; y < c.h; y += 7)
      for (int x = 0; x < c.w; x += 5) {
        Rgb p = images[0].At(x, y);
        ASSERT_NEAR(p.r, 128, 2) << x << "," << y;
        ASSERT_NEAR(p.g, 128, 2) << x << "," << y;
        ASSERT_NEAR(p.b, 128, 2) << x << "," << y;
      }
    // Bar centres, away from the edges that chroma subsampling blurs.
    for (int bar = 0; bar < 8; ++bar) {
      SCOPED_TRACE("bar " + std::to_string(bar));
      int x0 = bar * c.w / 8, x1 = (bar + 1) * c.w / 8;
      for (int image = 1; image < 3; ++image)
        for (int y = 4; y < c.h - 4; y += 9)
          for (int x = x0 + 6; x < x1 - 6; x += 3) {
            Rgb p = images[image].At(x, y);
            ASSERT_NEAR(p.r, kBars[bar].r, 10) << x << "," << y;
            ASSERT_NEAR(p.g, kBars[bar].g, 10) << x << "," << y;
            ASSERT_NEAR(p.b, kBars[bar].b, 10) << x << "," << y;
          }
    }
  }
}

// Full-range planes, made with the library's own expansion formulas, give the bytes the studio
// planes give: taken as they are (a width of whole blocks) or copied into padded rows.
TEST_F(JpegEncoderTest, FullRangeInputGivesTheBytesOfTheStudioPicture) {
  const struct {
    const char* label;
    int w, h;
  } cases[] = {{"rows taken as they are", 320, 240},
               {"rows taken as they are, height not of whole blocks", 640, 360},
               {"rows padded", 330, 250},
               {"odd sides", 321, 241}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int bitrate = static_cast<int>(float(c.w * c.h) * 150.0f * (1.0f / 76800)) * 1024;
    VideoAPI::Handle studio = api().Encoder.New(c.w, c.h, kSecond, kJpeg, bitrate, 0, "AUTO", "ARM");
    VideoAPI::Handle full = api().Encoder.New(c.w, c.h, kSecond, kJpeg, bitrate,
                                              VideoAPI::kFullRangeInput, "AUTO", "ARM");
    ASSERT_STREQ(api().Encoder.GetState(full), "");
    for (int frame = 0; frame < 3; ++frame) {
      Picture p = PatternPicture(c.w, c.h, frame);
      // Out-of-range samples too: the expansion clamps them.
      p.Y()[0] = 3;
      p.Y()[1] = 250;
      p.Cb()[0] = 0;
      p.Cr()[0] = 255;
      Picture expanded = p;
      const size_t wh = size_t(c.w) * c.h;
      for (size_t i = 0; i < wh; ++i) expanded.data[i] = FullRange::Luma(p.data[i]);
      for (size_t i = wh; i < p.data.size(); ++i) expanded.data[i] = FullRange::Chroma(p.data[i]);
      const std::vector<uint8_t> a = EncodeBytes(studio, p);
      const std::vector<uint8_t> b = EncodeBytes(full, expanded);
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(a == b) << "frame " << frame << ": " << a.size() << " vs " << b.size() << " bytes";
    }
    api().Encoder.Release(studio);
    api().Encoder.Release(full);
  }
}

TEST_F(JpegEncoderTest, PaddingZerosAfterEachPictureDoNotDisturbTheNextOne) {
  // Payload lengths of every remainder modulo 4, so records carry 0 to 3 zero bytes.
  VideoAPI::Handle e = NewEncoder(176, 144, 150);
  std::vector<std::vector<uint8_t>> records;
  std::vector<int> remainders;
  for (int frame = 0; frame < 40 && remainders.size() < 4; ++frame) {
    std::vector<uint8_t> bytes = EncodeBytes(e, PatternPicture(176, 144, frame));
    ASSERT_FALSE(bytes.empty());
    int remainder = static_cast<int>(bytes.size() % 4);
    bool seen = false;
    for (int r : remainders) seen = seen || r == remainder;
    if (seen) continue;
    remainders.push_back(remainder);
    records.push_back(Record(bytes.data(), bytes.size()));
  }
  api().Encoder.Release(e);
  EXPECT_EQ(remainders.size(), 4u);
  std::string errors;
  std::vector<RgbImage> images = DecodeJpegRecords(records, &errors);
  EXPECT_EQ(errors, "");
  for (const RgbImage& image : images) EXPECT_EQ(image.width, 176);
}

TEST_F(JpegEncoderTest, BitRateSetsPictureSize) {
  const int w = 640, h = 480;
  Picture pattern = PatternPicture(w, h, 3);
  Picture noise = NoisePicture(w, h, 7);
  for (const Picture* p : {&pattern, &noise}) {
    SCOPED_TRACE(p == &pattern ? "pattern" : "noise");
    // A bigger rate gives bigger pictures, from the first one on.
    size_t previous = 0;
    for (unsigned setting : {50u, 150u, 400u}) {
      VideoAPI::Handle e = NewEncoder(w, h, setting);
      size_t first = EncodeBytes(e, *p).size();
      EXPECT_GT(first, previous) << setting;
      previous = first;
      api().Encoder.Release(e);
    }
  }
  // Repeated pictures settle near the bytes of one frame time at the rate (a flat test pattern
  // stays far below any of these even at the top quality; noise needs the whole scale).
  for (unsigned setting : {150u, 400u}) {
    SCOPED_TRACE(setting);
    VideoAPI::Handle e = NewEncoder(w, h, setting);
    double target = double(int(float(w * h) * float(setting) * (1.0f / 76800)) * 1024) / 8;
    size_t last = 0;
    for (int i = 0; i < 12; ++i) last = EncodeBytes(e, noise).size();
    EXPECT_GT(double(last), target * 0.6);
    EXPECT_LT(double(last), target * 1.15);
    api().Encoder.Release(e);
  }
}

// The rate is a ceiling: an easy scene stops at quality 90 with bytes to spare, a hard one comes
// down to the rate as before.
TEST_F(JpegEncoderTest, QualityStopsAt90AndTheRateIsACeiling) {
  const int w = 640, h = 480;
  const struct {
    const char* label;
    Picture picture;
    unsigned setting;
    int settled;  // quality after a dozen pictures; 0: below 90, whatever it is
  } cases[] = {
      {"bars at a generous rate", BarsPicture(w, h), 400, 90},
      {"pattern at the default rate", PatternPicture(w, h, 2), 150, 90},
      {"noise at the default rate", NoisePicture(w, h, 3), 150, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    VideoAPI::Handle e = NewEncoder(w, h, c.setting);
    const double target = double(int(float(w * h) * float(c.setting) * (1.0f / 76800)) * 1024) / 8;
    int quality = 0;
    size_t bytes = 0;
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> picture = EncodeBytes(e, c.picture);
      ASSERT_FALSE(picture.empty());
      quality = JpegQuality(picture.data(), picture.size());
      bytes = picture.size();
      ASSERT_GT(quality, 0);
      ASSERT_LE(quality, 90) << "picture " << i;
    }
    if (c.settled != 0) {
      EXPECT_EQ(quality, c.settled);
      EXPECT_LT(double(bytes), target * 0.6) << "an easy scene keeps the bytes it does not need";
    } else {
      EXPECT_LT(quality, 90);
      EXPECT_GT(double(bytes), target * 0.6);
    }
    api().Encoder.Release(e);
  }
}

TEST_F(JpegEncoderTest, DctTextChoosesTheTransform) {
  Picture p = PatternPicture(320, 240, 1);
  auto bytes = [&](const char* dct) {
    VideoAPI::Handle e = NewEncoder(320, 240, 100, dct);
    std::vector<uint8_t> b = EncodeBytes(e, p);
    api().Encoder.Release(e);
    return b;
  };
  std::vector<uint8_t> autoDct = bytes("AUTO"), exact = bytes("INT"), fast = bytes("FASTINT");
  ASSERT_FALSE(autoDct.empty());
  EXPECT_NE(exact, fast);
  // Below the top qualities the automatic choice is the fast transform.
  EXPECT_EQ(autoDct, fast);
  EXPECT_EQ(bytes("int"), autoDct) << "texts are matched exactly; others mean AUTO";
  EXPECT_EQ(bytes("DCT-9"), autoDct);
  EXPECT_EQ(bytes(nullptr), autoDct);
  std::string errors;
  DecodeJpegRecords({Record(exact.data(), exact.size()), Record(fast.data(), fast.size())}, &errors);
  EXPECT_EQ(errors, "");
}

TEST_F(JpegEncoderTest, OutputStaysUntilTheSameEncoderEncodesAgain) {
  VideoAPI::Handle a = NewEncoder(320, 240, 150);
  VideoAPI::Handle b = NewEncoder(320, 240, 150);
  std::vector<uint8_t> expected = EncodeBytes(a, BarsPicture(320, 240));
  const uint8_t* data = api().Encoder.GetData(a);
  ASSERT_FALSE(expected.empty());
  // The other encoder working on other pictures leaves a's output alone.
  for (int i = 0; i < 3; ++i) ASSERT_GT(Encode(api(), b, NoisePicture(320, 240, i)), 0);
  EXPECT_EQ(api().Encoder.GetData(a), data);
  EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected);
  // Null planes: no picture, and no stale bytes offered for it.
  EXPECT_EQ(api().Encoder.Encode(a, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(api().Encoder.GetData(a), nullptr);
  api().Encoder.Release(a);
  api().Encoder.Release(b);
}

}  // namespace
}  // namespace videotest
