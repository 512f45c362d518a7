// The colour converter filter in the harness: what it offers, what it refuses, and samples
// through its states.
#include "FiltersTestSupport.h"

namespace filtertest {
namespace {

// Adds nothing beyond FiltersTest's COM and test-camera setup.
class ColourConverterFilterTest : public FiltersTest {};

// Collects the pin's offered subtypes in enumeration order. Each type is freed with
// DeleteMediaType once its subtype is copied, and the result is empty when EnumMediaTypes fails.
std::vector<GUID> OfferedSubtypes(IPin* pin) {
  std::vector<GUID> subtypes;
  ce::ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.Receive()))) return subtypes;
  AM_MEDIA_TYPE* type = nullptr;
  ULONG fetched = 0;
  // Next returns S_OK only while it fetched the one type asked for, so the loop ends at the end of
  // the list.
  while (types->Next(1, &type, &fetched) == S_OK) {
    subtypes.push_back(type->subtype);
    DeleteMediaType(type);
  }
  return subtypes;
}

TEST_F(ColourConverterFilterTest, OffersTheOtherFormatsAtTheInputSize) {
  auto filter = MakeFilter(CLSID_Colour);
  ASSERT_TRUE(filter);
  harness::FilterHarness h(filter.Get());
  // Height -240 is a top-down RGB565 picture of 320 x 240, with 16 bits and UNITS / 15 per frame.
  ASSERT_EQ(S_OK, h.ConnectInput({harness::VideoType(MEDIASUBTYPE_RGB565, 320, -240, 16, UNITS / 15)}));
  // Every supported format except the input's own, in the filter's order. == also compares the
  // order.
  const std::vector<GUID> expected = {MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YVYU,
                                      MEDIASUBTYPE_RGB555};
  EXPECT_TRUE(OfferedSubtypes(h.FilterOutput()) == expected);

  CMediaType yv12(&MEDIATYPE_Video);
  yv12.SetSubtype(&MEDIASUBTYPE_YV12);
  // The pattern gives only the major type and subtype; the converter fills in size, bit count and
  // frame time.
  ASSERT_EQ(S_OK, h.ConnectOutput({yv12}));
  const CMediaType out = h.OutputType();
  EXPECT_EQ(320, VideoInfo(out).bmiHeader.biWidth);
  // The YV12 height is positive, 240, even though the RGB input was top-down with -240.
  EXPECT_EQ(240, VideoInfo(out).bmiHeader.biHeight);
  EXPECT_EQ(12, VideoInfo(out).bmiHeader.biBitCount);
  EXPECT_EQ(UNITS / 15, VideoInfo(out).AvgTimePerFrame);
  // 320 * 240 * 3 / 2 = 115200 bytes per YV12 picture.
  EXPECT_EQ(320u * 240 * 3 / 2, out.GetSampleSize());
}

TEST_F(ColourConverterFilterTest, RefusesWhatItCannotConvert) {
  struct Row {
    const char* label;
    CMediaType type;
  };
  // Each row gets its own filter and harness, so no earlier connection carries over.
  const Row rows[] = {
      {"24-bit RGB", harness::VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24)},
      {"MJPEG", harness::VideoType(MEDIASUBTYPE_MJPG, 320, 240, 24)},
      {"odd width", harness::VideoType(MEDIASUBTYPE_YUY2, 321, 240, 16)},
      {"odd height", harness::VideoType(MEDIASUBTYPE_YUY2, 320, 241, 16)},
      {"bit count of another format", harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 12)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto filter = MakeFilter(CLSID_Colour);
    harness::FilterHarness h(filter.Get());
    EXPECT_NE(S_OK, h.ConnectInput({row.type}));
  }
  // The same format on both sides, or another size, is no conversion.
  auto filter = MakeFilter(CLSID_Colour);
  harness::FilterHarness h(filter.Get());
  ASSERT_EQ(S_OK, h.ConnectInput({harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16)}));
  const CMediaType same = harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16);
  const CMediaType bigger = harness::VideoType(MEDIASUBTYPE_YV12, 640, 480, 12);
  const CMediaType good = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12);
  // From a connected YUY2 320 x 240 input, the output refuses YUY2 and 640 x 480 YV12, and takes
  // YV12 at the input size.
  EXPECT_EQ(S_FALSE, h.FilterOutput()->QueryAccept(&same));
  EXPECT_EQ(S_FALSE, h.FilterOutput()->QueryAccept(&bigger));
  EXPECT_EQ(S_OK, h.FilterOutput()->QueryAccept(&good));
}

// A 4 x 2 YUY2 input to RGB565. Samples are pushed while paused, while running, and after Stop.
TEST_F(ColourConverterFilterTest, ConvertsSamplesThroughItsStates) {
  auto filter = MakeFilter(CLSID_Colour);
  harness::FilterHarness h(filter.Get());
  ASSERT_EQ(S_OK, h.ConnectInput({harness::VideoType(MEDIASUBTYPE_YUY2, 4, 2, 16)}));
  CMediaType rgb(&MEDIATYPE_Video);
  rgb.SetSubtype(&MEDIASUBTYPE_RGB565);
  ASSERT_EQ(S_OK, h.ConnectOutput({rgb}));
  // Y bytes per row are 16 235 235 16 and 16 16 235 235, giving black, white, white, black over
  // black, black, white, white. Each U and V is 128.
  const std::vector<BYTE> blackWhite = {16, 128, 235, 128, 235, 128, 16, 128, 16, 128, 16, 128, 235, 128, 235, 128};

  ASSERT_EQ(S_OK, h.Pause());
  // Pushed while paused; it is collected as the first sample (start 0).
  ASSERT_EQ(S_OK, h.Push(blackWhite, 0, 10));
  ASSERT_EQ(S_OK, h.Run());
  // One byte short of the 16-byte picture: Push still returns S_OK, but no output comes. The next
  // sample then carries the discontinuity flag checked at the end.
  ASSERT_EQ(S_OK, h.Push(std::vector<BYTE>(blackWhite.begin(), blackWhite.end() - 1), 10, 20));  // short: dropped
  ASSERT_EQ(S_OK, h.Push(blackWhite, 20, 30));
  ASSERT_TRUE(h.WaitForSamples(2));
  ASSERT_EQ(S_OK, h.Pause());
  // End of stream pushed while paused still reaches the sink.
  ASSERT_EQ(S_OK, h.PushEndOfStream());
  ASSERT_TRUE(h.WaitForEndOfStream());
  ASSERT_EQ(S_OK, h.Stop());
  // After Stop, Push fails with VFW_E_NOT_COMMITTED, and nothing more is collected.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, h.Push(blackWhite, 30, 40));

  const auto samples = h.Samples();
  ASSERT_EQ(2u, samples.size());
  const WORD expected[8] = {0x0000, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000, 0xFFFF, 0xFFFF};
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(16u, samples[s].data.size());
    // i % 4 and i / 4 walk the 4 x 2 picture row by row, matching the order of expected.
    for (LONG i = 0; i < 8; ++i) EXPECT_EQ(expected[i], Rgb565At(samples[s].data, 4, i % 4, i / 4)) << i;
  }
  EXPECT_EQ(0, samples[0].start);
  EXPECT_EQ(20, samples[1].start);
  EXPECT_TRUE(samples[1].discontinuity);
}

}  // namespace
}  // namespace filtertest
