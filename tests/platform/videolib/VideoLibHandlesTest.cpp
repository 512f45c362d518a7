// Handles: null ones, ones whose request could not be met, and two encoders on two threads.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "CodecTestSupport.h"

namespace videotest {
namespace {

// kJpeg and kH263 are the codec ids passed to Encoder.New and Decoder.New; any other id, such as 7
// below, is expected to still yield a handle.
constexpr int kJpeg = 0;
constexpr int kH263 = 1;
constexpr int kSecond = 1000000;

class VideoLibHandlesTest : public ::testing::Test {
 protected:
  // Each test stops here with the library's own error text if loading failed, so no test calls
  // through an unloaded api.
  void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }
  const VideoAPI& api() const { return lib.Api(); }
  CodecLibrary lib;
};

TEST_F(VideoLibHandlesTest, EveryEntryTakesANullHandle) {
  uint8_t plane[64] = {};
  // Each entry point must accept a null handle and answer with zero or null instead of failing,
  // and GetState must still give non-empty text.
  EXPECT_EQ(api().Encoder.Encode(nullptr, plane, plane, plane), 0);
  EXPECT_EQ(api().Encoder.GetData(nullptr), nullptr);
  ASSERT_NE(api().Encoder.GetState(nullptr), nullptr);
  EXPECT_STRNE(api().Encoder.GetState(nullptr), "");
  api().Encoder.Release(nullptr);

  EXPECT_EQ(api().Decoder.Decode(nullptr, plane, sizeof(plane)), 0);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(api().Decoder.GetData(nullptr, p), nullptr);
    EXPECT_EQ(api().Decoder.GetStride(nullptr, p), 0);
  }
  // A null decoder must not report the YUV420 format it would give a working one.
  EXPECT_NE(api().Decoder.GetFormat(nullptr), VideoAPI::YUV420);
  ASSERT_NE(api().Decoder.GetState(nullptr), nullptr);
  EXPECT_STRNE(api().Decoder.GetState(nullptr), "");
  api().Decoder.Release(nullptr);
}

TEST_F(VideoLibHandlesTest, RequestsThatCannotBeMetStillGiveAHandleThatSaysWhy) {
  struct Case {
    const char* label;
    int w, h, codec;
  };
  const Case encoders[] = {
      {"JPEG without a picture", 0, 0, kJpeg},
      {"JPEG of one pixel", 1, 1, kJpeg},
      {"JPEG of negative size", -320, 240, kJpeg},
      {"unknown codec", 320, 240, 7},
  };
  Picture picture(320, 240);
  for (const Case& c : encoders) {
    SCOPED_TRACE(c.label);
    // The request cannot be met, yet New must return a non-null handle whose state text explains
    // why, which encodes to 0 bytes with no data.
    VideoAPI::Handle e = api().Encoder.New(c.w, c.h, kSecond, c.codec, 150 * 1024, 0, "AUTO", "ARM");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(api().Encoder.GetState(e), nullptr);
    EXPECT_STRNE(api().Encoder.GetState(e), "");
    EXPECT_EQ(Encode(api(), e, picture), 0);
    EXPECT_EQ(api().Encoder.GetData(e), nullptr);
    api().Encoder.Release(e);
  }
  const Case decoders[] = {
      {"JPEG decoder (pictures go to the JPEG library)", 320, 240, kJpeg},
      {"no picture", 0, 0, kH263},
  };
  uint8_t bytes[256] = {};
  for (const Case& c : decoders) {
    SCOPED_TRACE(c.label);
    VideoAPI::Handle d = api().Decoder.New(c.w, c.h, 100000, c.codec, "AUTO", "ARM");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(api().Decoder.GetState(d), nullptr);
    EXPECT_STRNE(api().Decoder.GetState(d), "");
    EXPECT_EQ(api().Decoder.Decode(d, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(api().Decoder.GetData(d, 0), nullptr);
    api().Decoder.Release(d);
  }
}

// The outputs of one encoder fed frames 0..count-1 of the pattern.
std::vector<std::vector<uint8_t>> EncodeSequence(const VideoAPI& api, VideoAPI::Handle e, int w,
                                                 int h, int count) {
  std::vector<std::vector<uint8_t>> out;
  for (int frame = 0; frame < count; ++frame) {
    // Frames 2, 5, 8 and 11 (frame % 3 == 2) are noise and the rest are pattern, so the rate
    // control sees changing content.
    int n = Encode(api, e, frame % 3 == 2 ? NoisePicture(w, h, frame) : PatternPicture(w, h, frame));
    const uint8_t* data = api.Encoder.GetData(e);
    // A frame with no output becomes an empty vector, which the check before the threaded run
    // rejects.
    out.emplace_back(data, data + (n > 0 && data ? n : 0));
  }
  return out;
}

TEST_F(VideoLibHandlesTest, TwoEncodersEncodeOnTwoThreadsAtOnce) {
  const int w = 320, h = 240, frames = 12;
  for (int codec : {kJpeg, kH263}) {
    SCOPED_TRACE(codec == kJpeg ? "JPEG" : "H.263");
    auto make = [&] {
      return api().Encoder.New(w, h, kSecond, codec, 150 * 1024, 0, "AUTO", "ARM");
    };
    // What one encoder makes on its own; the rate control makes it depend on the handle's past.
    VideoAPI::Handle alone = make();
    // The reference run uses its own handle, released before the threads start, so both threaded
    // encoders begin from the same fresh state as it did.
    std::vector<std::vector<uint8_t>> expected = EncodeSequence(api(), alone, w, h, frames);
    api().Encoder.Release(alone);
    // Without this, a run producing nothing on every frame would match trivially.
    for (const auto& bytes : expected) ASSERT_FALSE(bytes.empty());

    VideoAPI::Handle encoders[2] = {make(), make()};
    std::vector<std::vector<uint8_t>> results[2];
    // Both threads block at the latch until both arrive, so their encodes overlap.
    std::latch start(2);
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
      threads[i] = std::thread([&, i] {
        start.arrive_and_wait();
        results[i] = EncodeSequence(api(), encoders[i], w, h, frames);
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
      // Matching the lone run shows neither handle's output was changed by the other encoding at
      // the same time.
      EXPECT_EQ(results[i], expected) << "encoder " << i;
      api().Encoder.Release(encoders[i]);
    }
  }
}

}  // namespace
}  // namespace videotest
