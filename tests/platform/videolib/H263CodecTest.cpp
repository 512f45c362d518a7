// H.263 mode: frames of two alternating encoders decoded by one decoder, in order and after jumps.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"

namespace videotest {
namespace {

constexpr int kH263 = 1;
constexpr int kSecond = 1000000;

// Bits 35..37 of a picture: the source format of PTYPE (111 = extended, H.263+).
int SourceFormat(const uint8_t* frame) {
  uint32_t bits = (uint32_t(frame[4]) << 8) | frame[5];  // stream bits 32..47
  return static_cast<int>((bits >> 10) & 7);
}

class H263CodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }
  const VideoAPI& api() const { return lib.Api(); }

  // Frames 0..count-1 of the moving pattern (kept in `sources`), encoded by two encoders in turn,
  // as records' payloads with their zero padding (what playback hands to the decoder).
  std::vector<std::vector<uint8_t>> EncodeAlternating(int w, int h, int count) {
    sources.clear();
    VideoAPI::Handle encoders[2];
    for (auto& e : encoders) {
      e = api().Encoder.New(w, h, kSecond, kH263, 150 * 1024, 0, "AUTO", "ARM");
      EXPECT_STREQ(api().Encoder.GetState(e), "");
    }
    std::vector<std::vector<uint8_t>> payloads;
    for (int frame = 0; frame < count; ++frame) {
      VideoAPI::Handle e = encoders[frame % 2];
      sources.push_back(PatternPicture(w, h, frame));
      int n = Encode(api(), e, sources.back());
      EXPECT_GT(n, 0) << "frame " << frame;
      if (n <= 0) break;
      const uint8_t* data = api().Encoder.GetData(e);
      std::vector<uint8_t> payload(data, data + n);
      payload.resize((payload.size() + 3) & ~size_t(3), 0);
      payloads.push_back(payload);
    }
    for (auto& e : encoders) api().Encoder.Release(e);
    return payloads;
  }

  // Decodes one payload and tells how far the picture is from source frame `expected` (mean
  // absolute difference over Y, Cb and Cr); -1 when nothing was decoded.
  double DecodeAndCompare(VideoAPI::Handle d, const std::vector<uint8_t>& payload, int w, int h,
                          int expected) {
    if (!api().Decoder.Decode(d, payload.data(), static_cast<int>(payload.size()))) return -1;
    EXPECT_EQ(api().Decoder.GetFormat(d), VideoAPI::YUV420);
    for (int plane = 0; plane < 3; ++plane) {
      EXPECT_NE(api().Decoder.GetData(d, plane), nullptr);
      EXPECT_GE(api().Decoder.GetStride(d, plane), plane == 0 ? w : w / 2);
    }
    const Picture& source = sources.at(static_cast<size_t>(expected));
    return (MeanDifference(api().Decoder.GetData(d, 0), api().Decoder.GetStride(d, 0), source.Y(),
                           w, w, h) +
            MeanDifference(api().Decoder.GetData(d, 1), api().Decoder.GetStride(d, 1),
                           source.Cb(), w / 2, w / 2, h / 2) +
            MeanDifference(api().Decoder.GetData(d, 2), api().Decoder.GetStride(d, 2),
                           source.Cr(), w / 2, w / 2, h / 2)) /
           3;
  }

  CodecLibrary lib;
  std::vector<Picture> sources;
};

TEST_F(H263CodecTest, AlternatingEncodersDecodeInOrderByOneDecoder) {
  struct Case {
    const char* label;
    int w, h;
    int sourceFormat;  // 2 QCIF, 3 CIF, 7 custom (H.263+)
  };
  const Case cases[] = {
      {"QCIF, baseline", 176, 144, 2},
      {"CIF, baseline", 352, 288, 3},
      {"QVGA, H.263+", 320, 240, 7},
      {"VGA, H.263+", 640, 480, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::vector<uint8_t>> payloads = EncodeAlternating(c.w, c.h, 8);
    ASSERT_EQ(payloads.size(), 8u);
    EXPECT_EQ(SourceFormat(payloads[0].data()), c.sourceFormat);

    VideoAPI::Handle d = api().Decoder.New(c.w, c.h, 100000, kH263, "AUTO", "ARM");
    ASSERT_STREQ(api().Decoder.GetState(d), "");
    for (int frame = 0; frame < 8; ++frame) {
      SCOPED_TRACE(frame);
      double own = DecodeAndCompare(d, payloads[frame], c.w, c.h, frame);
      ASSERT_GE(own, 0) << "not decoded";
      EXPECT_LT(own, 4.0);
      // The picture is this frame's, not the previous one's (the square moved).
      if (frame > 0) {
        EXPECT_LT(own, DecodeAndCompare(d, payloads[frame], c.w, c.h, frame - 1));
      }
    }
    api().Decoder.Release(d);
  }
}

TEST_F(H263CodecTest, DecodingStartsAtAnyFrame) {
  const int w = 320, h = 240;
  std::vector<std::vector<uint8_t>> payloads = EncodeAlternating(w, h, 10);
  ASSERT_EQ(payloads.size(), 10u);
  // A fresh decoder starting in the middle, then seeks back and forth.
  VideoAPI::Handle d = api().Decoder.New(w, h, 100000, kH263, "AUTO", "ARM");
  for (int frame : {7, 2, 9, 0, 5, 6}) {
    SCOPED_TRACE(frame);
    double own = DecodeAndCompare(d, payloads[frame], w, h, frame);
    ASSERT_GE(own, 0) << "not decoded";
    EXPECT_LT(own, 4.0);
  }
  api().Decoder.Release(d);
}

TEST_F(H263CodecTest, DecoderRefusesWhatIsNotAPictureOfItsSize) {
  std::vector<std::vector<uint8_t>> qcif = EncodeAlternating(176, 144, 1);
  ASSERT_EQ(qcif.size(), 1u);
  VideoAPI::Handle d = api().Decoder.New(320, 240, 100000, kH263, "AUTO", "ARM");
  ASSERT_STREQ(api().Decoder.GetState(d), "");
  // A picture of another size would be read past its planes by a caller converting 320 x 240.
  EXPECT_EQ(api().Decoder.Decode(d, qcif[0].data(), static_cast<int>(qcif[0].size())), 0);
  EXPECT_EQ(api().Decoder.GetData(d, 0), nullptr);
  EXPECT_NE(api().Decoder.GetFormat(d), VideoAPI::YUV420);
  std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(api().Decoder.Decode(d, zeros.data(), static_cast<int>(zeros.size())), 0);
  EXPECT_EQ(api().Decoder.Decode(d, zeros.data(), 0), 0);
  EXPECT_EQ(api().Decoder.Decode(d, nullptr, 100), 0);
  // Still usable afterwards.
  std::vector<std::vector<uint8_t>> qvga = EncodeAlternating(320, 240, 1);
  EXPECT_EQ(api().Decoder.Decode(d, qvga[0].data(), static_cast<int>(qvga[0].size())), 1);
  EXPECT_STREQ(api().Decoder.GetState(d), "");
  api().Decoder.Release(d);
}

TEST_F(H263CodecTest, SizesH263CannotCodeAreReportedByTheState) {
  struct Case {
    const char* label;
    int w, h;
  };
  const Case cases[] = {
      {"width not a multiple of 4", 322, 240},
      {"height not a multiple of 4", 320, 242},
      {"wider than 2048", 2052, 1152},
      {"taller than 1152", 1280, 1156},
      {"no picture", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VideoAPI::Handle e = api().Encoder.New(c.w, c.h, kSecond, kH263, 150 * 1024, 0, "AUTO", "ARM");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(api().Encoder.GetState(e), nullptr);
    EXPECT_STRNE(api().Encoder.GetState(e), "");
    Picture p(c.w > 0 ? c.w : 2, c.h > 0 ? c.h : 2);
    EXPECT_EQ(Encode(api(), e, p), 0);
    EXPECT_EQ(api().Encoder.GetData(e), nullptr);
    api().Encoder.Release(e);
  }
}

}  // namespace
}  // namespace videotest
