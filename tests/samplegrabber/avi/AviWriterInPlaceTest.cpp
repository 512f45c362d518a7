// AviWriter::WriteFrameInPlace: frames taken where the caller holds them give the same file as
// frames copied by WriteFrame, also when the caller reuses its memory after SendFramesIn; a send
// that fails is reported by a later call.
#include "AviWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AviTestSupport.h"

namespace {

using namespace avi_test;
using capture_test::TempFolder;
namespace fs = std::filesystem;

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
    // The caller's memory: three slots used in turn, each handed back with SendFramesIn and then
    // overwritten before it takes the next frame.
    std::vector<Bytes> slots(3);
    for (size_t i = 0; i < c.frames; ++i) {
      const Bytes frame = FrameBytes(i, c.length(i));
      Bytes& slot = slots[i % slots.size()];
      if (!slot.empty()) {
        AviWriter::SendFramesIn(b, slot.data(), slot.data() + slot.size());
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

// A send that SendFramesIn could not finish (the device full) is reported by the next call that
// would have written: the next frame or the close (-1, error 4), once. Its frames leave no trace:
// a frame after the device has room again goes where they began.
TEST(AviWriterInPlace, AFailedSendShowsAtTheNextFrameOrAtClose) {
  struct Case {
    const char* label;
    bool byClose;
  } cases[] = {{"the next frame", false}, {"the close", true}};
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.prefix() + (c.byClose ? "close.avi" : "frame.avi");
    FileSizeLimit limit;
    AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
    ASSERT_NE(avi, nullptr);
    AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
    Bytes memory(1001 + 32);
    const auto inPlace = [&](size_t i) {
      const Bytes frame = FrameBytes(i, 1001);
      std::copy(frame.begin(), frame.end(), memory.begin() + 16);
      return AviWriter::WriteFrameInPlace(avi, memory.data() + 16, 1001);
    };
    const auto send = [&] { AviWriter::SendFramesIn(avi, memory.data(), memory.data() + memory.size()); };
    ASSERT_EQ(inPlace(0), 0);
    send();
    const DWORD onDisk = static_cast<DWORD>(fs::file_size(path));
    ASSERT_EQ(onDisk, 2048u + 8 + 1002);
    ASSERT_EQ(inPlace(1), 0);
    limit.Set(onDisk + 100);
    send();
    limit.Lift();
    AviWriter::lastError = 0;
    std::vector<size_t> kept = {0};
    if (c.byClose) {
      EXPECT_EQ(AviWriter::Close(avi), -1);
      EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_WRITE);
    } else {
      EXPECT_EQ(inPlace(2), -1);
      EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_WRITE);
      ASSERT_EQ(inPlace(3), 0);
      kept.push_back(3);
      ASSERT_EQ(AviWriter::Close(avi), 0);
    }
    const Bytes file = ReadAll(path);
    const AviContents contents = ReadAvi(file);
    ASSERT_EQ(contents.index.size(), kept.size());
    EXPECT_EQ(U32(file, 48), kept.size()) << "total frames";
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(contents.chunks[i].data, FrameBytes(kept[i], 1001)) << i;
    if (!c.byClose) {
      EXPECT_EQ(contents.index[1].offset, onDisk) << "the next frame where the lost one began";
    }
  }
}

}  // namespace
