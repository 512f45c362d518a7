// The filter harness on the in-place transform base class: samples in, samples out.
#include "TestFilters.h"

#include <gtest/gtest.h>

namespace dshowtest {
namespace {

class HarnessTest : public ::testing::Test {
 protected:
  // Each test initializes COM for its own thread and uninitializes it in TearDown.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(0, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

// Builds one YUY2 frame filled with 0x40, with the index in byte 0 and byte 1 zero, so a 1 in byte
// 1 later shows the transform ran.
std::vector<BYTE> Frame(BYTE index) {
  std::vector<BYTE> frame(static_cast<size_t>(harness::ImageSize(Yuy2())), 0x40);
  frame[0] = index;
  frame[1] = 0;
  return frame;
}

TEST_F(HarnessTest, InPlaceTransformPassesSamplesThroughOneAllocator) {
  TestInPlace* transform = nullptr;
  auto filter = Make(&transform, std::vector<GUID>{MEDIASUBTYPE_YUY2});
  harness::FilterHarness h(filter.Get());
  ASSERT_EQ(S_OK, h.ConnectInput({Yuy2()}));
  ASSERT_EQ(S_OK, h.ConnectOutput());
  // An in-place transform passes its input type through unchanged to its output.
  EXPECT_TRUE(h.InputType() == h.OutputType());

  ASSERT_EQ(S_OK, h.Pause());
  EXPECT_EQ(State_Paused, h.FilterState());
  // Frame i spans i * 100 to i * 100 + 100; frame 2, for example, covers 200 to 300.
  for (BYTE i = 0; i < 3; ++i) ASSERT_EQ(S_OK, h.Push(Frame(i), i * 100, i * 100 + 100));
  ASSERT_TRUE(h.WaitForSamples(3));
  const auto samples = h.Samples();
  for (BYTE i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, samples[i].data[0]);
    EXPECT_EQ(1, samples[i].data[1]);
    EXPECT_EQ(0x40, samples[i].data.back());
    EXPECT_EQ(i * 100, samples[i].start);
    EXPECT_EQ(i * 100 + 100, samples[i].stop);
    EXPECT_TRUE(samples[i].syncPoint);
    // Each sample arrives in the allocator of the harness source pin, so the transform worked in
    // that same buffer.
    EXPECT_EQ(h.Source()->Pin()->PeekAllocator(), samples[i].allocator);  // no copy on the way
  }

  ASSERT_EQ(S_OK, h.PushEndOfStream());
  ASSERT_TRUE(h.WaitForEndOfStream());
  EXPECT_TRUE(h.TakeEvents().empty());  // paused: completion waits for Run
  ASSERT_EQ(S_OK, h.Run());
  EXPECT_TRUE(h.WaitForEvent(EC_COMPLETE));

  ASSERT_EQ(S_OK, h.Stop());
  EXPECT_EQ(State_Stopped, h.FilterState());
  // Stop decommitted the allocator, so a later push fails with VFW_E_NOT_COMMITTED.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, h.Push(Frame(9), 0, 1));
}

TEST_F(HarnessTest, ARefusedTypeChangeEndsTheStreamWithAnError) {
  TestInPlace* transform = nullptr;
  auto filter = Make(&transform, std::vector<GUID>{MEDIASUBTYPE_YUY2});
  harness::FilterHarness h(filter.Get());
  ASSERT_EQ(S_OK, h.ConnectInput({Yuy2()}));
  ASSERT_EQ(S_OK, h.ConnectOutput());
  ASSERT_EQ(S_OK, h.Run());
  CMediaType yv12 = Yv12();
  // A sample carrying a YV12 type is refused by a transform that accepts only YUY2.
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, h.PushUntimed(Frame(0), &yv12));
  LONG_PTR error = 0;
  ASSERT_TRUE(h.WaitForEvent(EC_ERRORABORT, &error));
  // The refusal reaches the graph as EC_ERRORABORT with VFW_E_TYPE_NOT_ACCEPTED as its parameter.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, error);
  // After the error the filter rejects every later push with VFW_E_RUNTIME_ERROR.
  EXPECT_EQ(VFW_E_RUNTIME_ERROR, h.Push(Frame(1), 0, 1));
  EXPECT_EQ(0u, h.Samples().size());
  // Neither frame reached the transform step, and nothing was delivered.
  EXPECT_EQ(0, transform->transformed.load());
}

}  // namespace
}  // namespace dshowtest
