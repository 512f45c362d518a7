// The MJPEG decompressor on pictures made with TurboJPEG.
#include "FiltersTestSupport.h"
#include "JpegFixture.h"

#include <cstdlib>

namespace filtertest {
namespace {

// The fixture adds nothing to FiltersTest; it only gives these tests their own group name.
class MjpegDecompressorTest : public FiltersTest {};

// Builds the MJPEG input type at one frame per UNITS / 30, marked variable size because each
// compressed picture has its own length.
CMediaType MjpegType(LONG width, LONG height) {
  CMediaType type = harness::VideoType(MEDIASUBTYPE_MJPG, width, height, 24, UNITS / 30);
  type.SetVariableSize();
  return type;
}

// Carries only the video major type and a subtype, with no format block, so a test can pick the
// output subtype while the size in the connected type comes from the filter, as the biHeight and
// biWidth checks below show.
CMediaType Pattern(const GUID& subtype) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  return type;
}

// The stripes in limited-range YUV: white, red, blue, black.
constexpr Yuv kStripesYuv[] = {{235, 128, 128}, {81, 90, 240}, {41, 240, 110}, {16, 128, 128}};

// Each stripe is exactly 16 columns, one MCU wide at every subsampling, so chroma from the next
// stripe does not reach the sampled middle column.
TEST_F(MjpegDecompressorTest, DecodesEverySubsamplingToYuy2AndRgb565) {
  struct Row {
    const char* label;
    int subsampling;
    bool grey;
  };
  const Row rows[] = {{"4:4:4", TJSAMP_444, false},
                      {"4:2:2", TJSAMP_422, false},
                      {"4:2:0", TJSAMP_420, false},
                      {"greyscale", TJSAMP_GRAY, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<BYTE> jpeg = StripesJpeg(row.subsampling);
    ASSERT_FALSE(jpeg.empty());
    for (const GUID* output : {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB565}) {
      const bool yuy2 = *output == MEDIASUBTYPE_YUY2;
      SCOPED_TRACE(yuy2 ? "YUY2" : "RGB565");
      auto filter = MakeFilter(CLSID_MjpegDec);
      ASSERT_TRUE(filter);
      harness::FilterHarness h(filter.Get());
      // The input is connected at the fixture's 64 x 16 size, the same size every pushed picture
      // has.
      ASSERT_EQ(S_OK, h.ConnectInput({MjpegType(kJpegWidth, kJpegHeight)}, false, 1 << 16));
      ASSERT_EQ(S_OK, h.ConnectOutput({Pattern(*output)}));
      // YUY2 is stored bottom-up with a positive height and RGB565 top-down with a negative one,
      // so the expected value is 16 or -16.
      EXPECT_EQ(yuy2 ? kJpegHeight : -kJpegHeight, VideoInfo(h.OutputType()).bmiHeader.biHeight);
      ASSERT_EQ(S_OK, h.Run());
      ASSERT_EQ(S_OK, h.Push(jpeg, 0, 333333));
      ASSERT_TRUE(h.WaitForSamples(1));
      const auto sample = h.Samples()[0];
      // Both outputs use 2 bytes per pixel: 64 * 16 * 2 = 2048 bytes.
      ASSERT_EQ(static_cast<size_t>(kJpegWidth * kJpegHeight * 2), sample.data.size());
      // The stop time given to Push is passed through to the decoded sample unchanged.
      EXPECT_EQ(333333, sample.stop);
      for (int stripe = 0; stripe < 4; ++stripe) {
        SCOPED_TRACE(stripe);
        // The sampled points are columns 8, 24, 40 and 56 on row 8, the centre of each stripe and
        // away from its edges.
        const LONG x = stripe * kStripeWidth + kStripeWidth / 2, y = kJpegHeight / 2;
        if (yuy2) {
          const Yuv got = Yuy2At(sample.data, kJpegWidth, x, y);
          const Yuv& want = kStripesYuv[stripe];
          // A greyscale JPEG has no chroma, so U and V must come out exactly neutral, while Y
          // still matches the brightness of the stripe's colour.
          if (row.grey) {
            EXPECT_NEAR(want.y, got.y, 3);
            EXPECT_EQ(128, got.u);
            EXPECT_EQ(128, got.v);
          } else {
            EXPECT_NEAR(want.y, got.y, 3);
            EXPECT_NEAR(want.u, got.u, 3);
            EXPECT_NEAR(want.v, got.v, 3);
          }
        } else if (!row.grey) {
          const WORD word = Rgb565At(sample.data, kJpegWidth, x, y);
          const Rgb& want = kStripeColours[stripe];
          // Each field is shifted back to 8 bits, so 255 red reads as 31 << 3 = 248; the tolerance
          // of 12 covers that truncation plus JPEG error.
          EXPECT_NEAR(want.r, (word >> 11) << 3, 12);
          // Green has 6 bits: 63 << 2 = 252 for full green.
          EXPECT_NEAR(want.g, ((word >> 5) & 0x3F) << 2, 12);
          EXPECT_NEAR(want.b, (word & 0x1F) << 3, 12);
        }
      }
      // Stopping at the end of each pass lets the next pass build a fresh filter and harness.
      ASSERT_EQ(S_OK, h.Stop());
    }
  }
}

// Three kinds of bad input: a cut-off picture, bytes with no JPEG start marker, and a valid JPEG
// of the wrong size.
TEST_F(MjpegDecompressorTest, DamagedPicturesAreDroppedAndTheStreamGoesOn) {
  const std::vector<BYTE> good = StripesJpeg(TJSAMP_422);
  // Only the first 20 bytes of a good picture, far too few to hold any scan data.
  std::vector<BYTE> truncated(good.begin(), good.begin() + 20);
  // 300 copies of one byte; with no 0xFF anywhere, there is no JPEG marker at all.
  std::vector<BYTE> garbage(300, 0x5A);
  const std::vector<BYTE> otherSize = [] {
    // A frame of another size than the connection's.
    tjhandle encoder = tjInitCompress();
    std::vector<BYTE> rgb(32 * 16 * 3, 128);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A flat grey 32 x 16 picture with a 96-byte row stride (32 * 3), half the width the input was
    // connected at.
    tjCompress2(encoder, rgb.data(), 32, 96, 16, TJPF_RGB, &jpeg, &size, TJSAMP_422, 90, 0);
    std::vector<BYTE> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
  }();

  auto filter = MakeFilter(CLSID_MjpegDec);
  harness::FilterHarness h(filter.Get());
  ASSERT_EQ(S_OK, h.ConnectInput({MjpegType(kJpegWidth, kJpegHeight)}, false, 1 << 16));
  ASSERT_EQ(S_OK, h.ConnectOutput());
  EXPECT_TRUE(h.OutputType().subtype == MEDIASUBTYPE_YUY2);  // the first type offered

  // Stopped, paused, running, paused, stopped; the bad pictures go in while paused and running.
  ASSERT_EQ(S_OK, h.Pause());
  // Push answers S_OK even for garbage, so bad pictures are dropped without any error going back
  // upstream.
  EXPECT_EQ(S_OK, h.Push(garbage, 0, 1));
  // A good picture decodes while paused as well, so this one becomes the first sample.
  EXPECT_EQ(S_OK, h.Push(good, 1, 2));
  ASSERT_EQ(S_OK, h.Run());
  EXPECT_EQ(S_OK, h.Push(truncated, 2, 3));
  EXPECT_EQ(S_OK, h.Push(otherSize, 3, 4));
  EXPECT_EQ(S_OK, h.Push(good, 4, 5));
  // Only the two good pictures come out: the three bad ones between them produce nothing.
  ASSERT_TRUE(h.WaitForSamples(2));
  ASSERT_EQ(S_OK, h.Pause());
  ASSERT_EQ(S_OK, h.Stop());
  const auto samples = h.Samples();
  ASSERT_EQ(2u, samples.size());
  EXPECT_EQ(1, samples[0].start);
  // The start times tell which pictures got through: 1 is the first good push and 4 the last.
  EXPECT_EQ(4, samples[1].start);
  EXPECT_TRUE(samples[1].discontinuity);  // pictures were lost before it
  // Dropping pictures raises no graph event.
  EXPECT_TRUE(h.TakeEvents().empty());
}

// The input accepts only MJPEG, and the output keeps the input's width and height.
TEST_F(MjpegDecompressorTest, TakesOnlyMjpegAndGivesTheSameSize) {
  auto filter = MakeFilter(CLSID_MjpegDec);
  harness::FilterHarness h(filter.Get());
  // A YUY2 input type is refused.
  EXPECT_NE(S_OK, h.ConnectInput({harness::VideoType(MEDIASUBTYPE_YUY2, 64, 16, 16)}));
  // Width 63 is odd, while YUY2 stores pixels in pairs.
  ASSERT_EQ(S_OK, h.ConnectInput({MjpegType(63, 16)}, false, 1 << 16));
  // An odd width has no YUY2: RGB565 only.
  EXPECT_NE(S_OK, h.ConnectOutput({Pattern(MEDIASUBTYPE_YUY2)}));
  // With no pattern, the connection settles on RGB565 as the one output left for this width.
  ASSERT_EQ(S_OK, h.ConnectOutput());
  EXPECT_TRUE(h.OutputType().subtype == MEDIASUBTYPE_RGB565);
  // The width stays 63: nothing is rounded.
  EXPECT_EQ(63, VideoInfo(h.OutputType()).bmiHeader.biWidth);
}

}  // namespace
}  // namespace filtertest
