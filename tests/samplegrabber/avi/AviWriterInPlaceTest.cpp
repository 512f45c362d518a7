// AviWriter::WriteFrameInPlace: frames taken where the caller holds them give the same file as
// frames copied by WriteFrame, also when the caller reuses its memory after KeepFrames.
#include "AviWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AviTestSupport.h"

namespace {

using namespace avi_test;
using capture_test::TempFolder;

// Frame i of a case: its length from the case, its bytes telling it apart.
Bytes FrameBytes(size_t i, DWORD length) {
  Bytes b(length);
  for (DWORD k = 0; k < length; ++k) b[k] = static_cast<BYTE>(i * 31 + k * 7 + (k >> 8));
  return b;
}

TEST(AviWriterInPlace, SameFileAsCopiedFramesWhileTheCallerReusesItsMemory) {
  const DWORD block = static_cast<DWORD>(AviWriter::kBlockSize);
  struct Case {
    const char* label;
    std::function<DWORD(size_t)> length;  // of frame i
    size_t frames;
  } cases[] = {
      {"small frames over several blocks", [](size_t) { return DWORD{1001}; }, 700},
      {"odd, even and empty frames", [](size_t i) { return static_cast<DWORD>(i * 37 % 4001); }, 400},
      {"frames larger than a block", [block](size_t i) { return block + 1001 + DWORD(i); }, 4},
      {"frames about half a block", [block](size_t i) { return block / 2 - 8 + DWORD(i % 3) * 8; }, 9},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string copied = dir.prefix() + "copied.avi";
    const std::string inPlace = dir.prefix() + "inplace.avi";
    AviWriter* a = AviWriter::Open(Util::Utf8ToApiString(copied));
    AviWriter* b = AviWriter::Open(Util::Utf8ToApiString(inPlace));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    AviWriter::SetVideo(a, 16, 16, 25.0, "MJPG");
    AviWriter::SetVideo(b, 16, 16, 25.0, "MJPG");
    // The caller's memory: three slots used in turn, each handed back with KeepFrames and then
    // overwritten before it takes the next frame.
    std::vector<Bytes> slots(3);
    for (size_t i = 0; i < c.frames; ++i) {
      const Bytes frame = FrameBytes(i, c.length(i));
      Bytes& slot = slots[i % slots.size()];
      if (!slot.empty()) {
        AviWriter::KeepFrames(b, slot.data(), slot.data() + slot.size());
        std::fill(slot.begin(), slot.end(), BYTE{0xEE});
      }
      // A frame somewhere inside the slot, not at its start.
      slot.assign(frame.size() + 24, BYTE{0xDD});
      std::copy(frame.begin(), frame.end(), slot.begin() + 16);
      ASSERT_EQ(AviWriter::WriteFrame(a, frame.data(), static_cast<DWORD>(frame.size())), 0) << i;
      ASSERT_EQ(AviWriter::WriteFrameInPlace(b, slot.data() + 16, static_cast<DWORD>(frame.size())), 0)
          << i;
    }
    ASSERT_EQ(AviWriter::Close(a), 0);
    ASSERT_EQ(AviWriter::Close(b), 0);
    const Bytes expected = ReadAll(copied);
    ASSERT_EQ(ReadAvi(expected).index.size(), c.frames);
    EXPECT_TRUE(ReadAll(inPlace) == expected) << "the files differ";
  }
}

}  // namespace
