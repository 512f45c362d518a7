// AviWriter: the exact layout of what it writes, its size limit, and writes that fail.
#include "AviWriter.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AviTestSupport.h"

namespace {

using namespace avi_test;
using capture_test::TempFolder;
namespace fs = std::filesystem;

struct Field {
  const char* label;
  size_t offset;
  DWORD value;  // a tag is given as its little-endian word
};

DWORD TagWord(const char* tag) {
  return DWORD(BYTE(tag[0])) | DWORD(BYTE(tag[1])) << 8 | DWORD(BYTE(tag[2])) << 16 |
         DWORD(BYTE(tag[3])) << 24;
}

// Every header field of a file whose index was written, for the given state at closing.
std::vector<Field> HeaderFields(DWORD fileSize, DWORD indexAt, DWORD frames, DWORD usPerFrame,
                                DWORD width, DWORD height, const char* fourcc) {
  return {
      {"RIFF", 0, TagWord("RIFF")},
      {"RIFF size", 4, fileSize - 8},
      {"AVI", 8, TagWord("AVI ")},
      {"LIST hdrl", 12, TagWord("LIST")},
      {"hdrl size", 16, 200},
      {"hdrl", 20, TagWord("hdrl")},
      {"avih", 24, TagWord("avih")},
      {"avih size", 28, 56},
      {"microseconds per frame", 32, usPerFrame},
      {"max bytes per second", 36, 1000000},
      {"padding granularity", 40, 0},
      {"flags", 44, 0x10010},
      {"total frames", 48, frames},
      {"initial frames", 52, 0},
      {"streams", 56, 1},
      {"suggested buffer", 60, 0},
      {"width", 64, width},
      {"height", 68, height},
      {"reserved 0", 72, 0},
      {"reserved 3", 84, 0},
      {"LIST strl", 88, TagWord("LIST")},
      {"strl size", 92, 124},
      {"strl", 96, TagWord("strl")},
      {"strh", 100, TagWord("strh")},
      {"strh size", 104, 64},
      {"vids", 108, TagWord("vids")},
      {"handler", 112, TagWord(fourcc)},
      {"stream flags", 116, 0},
      {"priority", 120, 0},
      {"stream initial frames", 124, 0},
      {"scale", 128, usPerFrame},
      {"rate", 132, 1000000},
      {"start", 136, 0},
      {"length", 140, frames},
      {"stream buffer", 144, 0},
      {"quality", 148, 0},
      {"sample size", 152, 0},
      {"frame rectangle", 156, 0},
      {"frame rectangle end", 168, 0},
      {"strf", 172, TagWord("strf")},
      {"strf size", 176, 40},
      {"bitmap header size", 180, 40},
      {"bitmap width", 184, width},
      {"bitmap height", 188, height},
      {"planes and bits", 192, 1 | 24 << 16},
      {"compression", 196, TagWord(fourcc)},
      {"image size", 200, width * height * 3},
      {"pixels per metre x", 204, 0},
      {"colours important", 216, 0},
      {"JUNK", 220, TagWord("JUNK")},
      {"JUNK size", 224, 1808},
      {"LIST movi", 2036, TagWord("LIST")},
      {"movi size", 2040, indexAt - 2048 + 4},
      {"movi", 2044, TagWord("movi")},
      {"idx1", indexAt, TagWord("idx1")},
      {"idx1 size", indexAt + 4, 16 * frames},
  };
}

void ExpectFields(const Bytes& file, const std::vector<Field>& fields) {
  for (const Field& f : fields) {
    SCOPED_TRACE(f.label);
    EXPECT_EQ(U32(file, f.offset), f.value) << "at offset " << f.offset;
  }
}

// A JPEG that is exactly n bytes: zeros after its end marker, as decoders allow.
Bytes JpegOfSize(size_t n) {
  Bytes jpeg = MakeJpeg(16, 16, 1);
  EXPECT_LE(jpeg.size(), n);
  jpeg.resize(n, 0);
  return jpeg;
}

TEST(AviWriterLayout, FileWithoutFrames) {
  TempFolder dir;
  const std::string path = dir.prefix() + "empty.avi";
  AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
  ASSERT_NE(avi, nullptr);
  AviWriter::SetVideo(avi, 320, 240, 25.0, "MJPG");
  ASSERT_EQ(AviWriter::Close(avi), 0);

  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), 2056u);
  ExpectFields(file, HeaderFields(2056, 2048, 0, 40000, 320, 240, "MJPG"));
  // The junk chunk's body is zeros up to the "movi" list.
  EXPECT_EQ(std::vector<BYTE>(file.begin() + 228, file.begin() + 2036), std::vector<BYTE>(1808, 0));
  ExpectPlayable(path, "mjpeg", 320, 240, 0);
}

TEST(AviWriterLayout, OddFrameIsPaddedAndIndexedUnrounded) {
  TempFolder dir;
  const std::string path = dir.prefix() + "odd.avi";
  const Bytes frame = JpegOfSize(1001);
  AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
  ASSERT_NE(avi, nullptr);
  AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
  ASSERT_EQ(AviWriter::WriteFrame(avi, frame.data(), 1001), 0);
  ASSERT_EQ(AviWriter::Close(avi), 0);

  const Bytes file = ReadAll(path);
  // 2048 + 8 + 1002 = 3058, then the index chunk with one entry.
  ASSERT_EQ(file.size(), 3058u + 8 + 16);
  ExpectFields(file, HeaderFields(3082, 3058, 1, 40000, 16, 16, "MJPG"));
  ExpectFields(file, {{"chunk tag", 2048, TagWord("00dc")},
                      {"chunk size", 2052, 1002},
                      {"entry tag", 3066, TagWord("00dc")},
                      {"entry flags", 3070, 16},
                      {"entry offset", 3074, 2048},
                      {"entry length", 3078, 1001}});
  EXPECT_EQ(Bytes(file.begin() + 2056, file.begin() + 3057), frame);
  EXPECT_EQ(file[3057], 0) << "pad byte";
  ExpectPlayable(path, "mjpeg", 16, 16, 1);
}

TEST(AviWriterLayout, FrameRateInBothHeaders) {
  struct Case {
    const char* label;
    double fps;
    DWORD usPerFrame;
  } cases[] = {
      {"below one frame in 1000 s", 0.0005, 0},
      {"one frame in 1000 s", 0.001, 1000000000},
      {"25 fps", 25.0, 40000},
      {"29.97 fps rounds to nearest", 29.97, 33367},
  };
  TempFolder dir;
  const Bytes frame = MakeJpeg(16, 16, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AviWriter::MicroSecPerFrame(c.fps), c.usPerFrame);
    const std::string path = dir.prefix() + c.label + ".avi";
    AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
    ASSERT_NE(avi, nullptr);
    AviWriter::SetVideo(avi, 16, 16, c.fps, "MJPG");
    ASSERT_EQ(AviWriter::WriteFrame(avi, frame.data(), static_cast<DWORD>(frame.size())), 0);
    ASSERT_EQ(AviWriter::Close(avi), 0);
    const Bytes file = ReadAll(path);
    EXPECT_EQ(U32(file, 32), c.usPerFrame);
    EXPECT_EQ(U32(file, 128), c.usPerFrame);
    EXPECT_EQ(U32(file, 132), 1000000u);
    ExpectPlayable(path, "mjpeg", 16, 16, 1);
  }
}

// Enough frames to grow the index past its first 4096 entries; every entry points at its own chunk.
TEST(AviWriterLayout, IndexGrowsPastItsFirstStep) {
  TempFolder dir;
  const std::string path = dir.prefix() + "many.avi";
  std::vector<Bytes> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(MakeJpeg(16, 16, i));
  const DWORD count = AviWriter::kIndexStep + 3;
  AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
  ASSERT_NE(avi, nullptr);
  AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
  for (DWORD i = 0; i < count; ++i) {
    const Bytes& f = frames[i % frames.size()];
    ASSERT_EQ(AviWriter::WriteFrame(avi, f.data(), static_cast<DWORD>(f.size())), 0) << i;
  }
  ASSERT_EQ(AviWriter::Close(avi), 0);

  const Bytes file = ReadAll(path);
  const AviContents contents = ReadAvi(file);
  ASSERT_EQ(contents.chunks.size(), count);
  ASSERT_EQ(contents.index.size(), count);
  for (DWORD i = 0; i < count; ++i) {
    const IndexEntry& e = contents.index[i];
    if (e.tag != "00dc" || e.flags != 16 || e.offset != contents.chunks[i].offset ||
        contents.chunks[i].data != frames[i % frames.size()]) {
      ADD_FAILURE() << "entry " << i << " does not describe its chunk";
      break;
    }
  }
  EXPECT_EQ(U32(file, 48), count);
  ExpectPlayable(path, "mjpeg", 16, 16, static_cast<int>(count));
}

// The limit counts the chunk and the index still to come. /dev/null takes the bytes without
// reading them, so a frame of almost 2 GB needs only reserved address space.
TEST(AviWriterLimit, FrameThatWouldPassTwoBillionBytesIsRefused) {
  const size_t room = 2000000000;
  void* big = mmap(nullptr, room, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(big, MAP_FAILED);
  AviWriter* avi = AviWriter::Open(L"/dev/null");
  ASSERT_NE(avi, nullptr);
  AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
  const BYTE small[2] = {1, 2};
  AviWriter::lastError = 0;
  // pos 2048 + n + 16 x (0 + 2) may reach the limit but not pass it.
  EXPECT_EQ(AviWriter::WriteFrame(avi, big, static_cast<DWORD>(room - 2048 - 32 + 1)), -1);
  EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_SIZELIMIT);
  AviWriter::lastError = 0;
  EXPECT_EQ(AviWriter::WriteFrame(avi, big, static_cast<DWORD>(room - 2048 - 32 - 8)), 0);
  EXPECT_EQ(AviWriter::lastError, 0) << "success does not set the code";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(AviWriter::WriteFrame(avi, small, sizeof small), -1) << "later frame " << i;
    EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_SIZELIMIT);
  }
  EXPECT_EQ(AviWriter::Close(avi), 0);
  munmap(big, room);
}

TEST(AviWriterFailures, OpenOnAFullDevice) {
  AviWriter::lastError = 0;
  EXPECT_EQ(AviWriter::Open(L"/dev/full"), nullptr);
  EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_WRITE);
  EXPECT_EQ(AviWriter::Open(L"/no such folder/x.avi"), nullptr);
  EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_OPEN);
}

// Opened with a lock, the writer makes the file anew and holds its lock past Close.
TEST(AviWriterFailures, OpenWithALockNeverTakesAnExistingFile) {
  TempFolder dir;
  const std::string path = dir.prefix() + "out.avi.part";
  ce::FileLock lock;
  AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path), &lock);
  ASSERT_NE(avi, nullptr);
  EXPECT_TRUE(lock.held());
  ASSERT_EQ(AviWriter::Close(avi), 0);
  FILE* other = fopen(path.c_str(), "rb");
  ASSERT_NE(other, nullptr);
  ce::FileLock second;
  EXPECT_FALSE(second.Take(other)) << "held past Close";
  lock.Release();
  EXPECT_TRUE(second.Take(other));
  fclose(other);

  AviWriter::lastError = 0;
  EXPECT_EQ(AviWriter::Open(Util::Utf8ToApiString(path), &lock), nullptr);
  EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_OPEN);
  EXPECT_EQ(ReadAll(path).size(), 2056u) << "left as it was";
}

// Another program's export removes left-over temporaries of its name form under their locks; one
// made here and not yet locked is never lost to it: the writer makes its file again.
TEST(AviWriterFailures, ATemporaryRemovedBeforeItsLockIsMadeAgain) {
  static ce::FileLock remover;  // the other program's lock
  static bool letGo = false;    // whether it lets go of the lock right after the removal
  static int creates = 0;
  struct Row {
    const char* label;
    bool letGo;
  };
  const Row rows[] = {{"removed and let go", true}, {"removed, its lock still held", false}};
  TempFolder dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string path = dir.prefix() + "out.avi.part";
    letGo = row.letGo;
    creates = 0;
    // The removal falls between the first create and its lock.
    AviWriter::SetAfterCreateHook([](const std::wstring& name) {
      if (creates++ > 0) return;
      FILE* file = _wfopen(name.c_str(), L"rb");
      ASSERT_NE(file, nullptr);
      EXPECT_TRUE(remover.Take(file));
      fclose(file);
      EXPECT_TRUE(DeleteFile(name.c_str()));
      if (letGo) remover.Release();
    });
    ce::FileLock lock;
    AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path), &lock);
    AviWriter::SetAfterCreateHook(nullptr);
    remover.Release();
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(creates, 2);
    EXPECT_TRUE(lock.held());
    AviWriter::SetVideo(avi, 64, 48, 10.0, "MJPG");
    const Bytes frame = JpegOfSize(1000);
    ASSERT_EQ(AviWriter::WriteFrame(avi, frame.data(), static_cast<DWORD>(frame.size())), 0);
    ASSERT_EQ(AviWriter::Close(avi), 0);
    EXPECT_GT(ReadAll(path).size(), 2048u + frame.size()) << "the frame is in the file of that name";
    lock.Release();
    std::remove(path.c_str());
  }
}

// A write that does not fit leaves neither bytes nor index entries of the frames it carried: the
// next frame goes where they would have begun and the file stays valid. Large chunks go to the
// file one by one, small ones in blocks.
TEST(AviWriterFailures, FailedWriteLeavesNoTrace) {
  struct Case {
    const char* label;
    size_t frameSize;
    int beforeLimit;  // frames written before the device fills up
  } cases[] = {
      {"chunk larger than a block", AviWriter::kBlockSize + 1001, 1},
      {"block of small chunks", 1001, static_cast<int>(AviWriter::kBlockSize / 1001 * 6 / 5)},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Bytes> frames;
    for (int i = 0; i < 3; ++i) {
      frames.push_back(JpegOfSize(c.frameSize));
      frames.back()[c.frameSize - 1] = static_cast<BYTE>(i + 1);  // tell them apart
    }
    const std::string path = dir.prefix() + c.label + ".avi";
    FileSizeLimit limit;
    AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
    ASSERT_NE(avi, nullptr);
    AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
    std::vector<int> written;  // frame numbers in the order the file should hold them
    int n = 0;
    for (; n < c.beforeLimit; ++n) {
      ASSERT_EQ(AviWriter::WriteFrame(avi, frames[n % 2].data(), c.frameSize), 0);
      written.push_back(n % 2);
    }
    // What is in the file now stays; whatever comes after it is refused.
    const DWORD onDisk = static_cast<DWORD>(fs::file_size(path));
    limit.Set(onDisk + 100);
    AviWriter::lastError = 0;
    int result = 0;
    for (; result == 0 && n < 2 * c.beforeLimit + 2; ++n)
      result = AviWriter::WriteFrame(avi, frames[n % 2].data(), c.frameSize);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_WRITE);
    limit.Lift();
    ASSERT_EQ(AviWriter::WriteFrame(avi, frames[2].data(), c.frameSize), 0);
    ASSERT_EQ(AviWriter::Close(avi), 0);

    const Bytes file = ReadAll(path);
    const AviContents contents = ReadAvi(file);
    ASSERT_FALSE(contents.index.empty());
    written.resize((onDisk - 2048) / (8 + ((c.frameSize + 1) & ~size_t{1})));
    written.push_back(2);
    ASSERT_EQ(contents.index.size(), written.size());
    EXPECT_EQ(contents.index.back().offset, onDisk) << "the next frame where the lost ones began";
    for (size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(contents.chunks[i].data, frames[written[i]]) << "chunk " << i;
    EXPECT_EQ(U32(file, 48), written.size()) << "total frames";
    ExpectPlayable(path, "mjpeg", 16, 16, static_cast<int>(written.size()));
  }
}

// No room for the index at closing: the header is still written, without the has-index flag,
// so the frames stay reachable.
TEST(AviWriterFailures, IndexThatDoesNotFitAtClose) {
  TempFolder dir;
  const std::string path = dir.prefix() + "noindex.avi";
  const Bytes a = MakeJpeg(16, 16, 1);
  FileSizeLimit limit;
  AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(path));
  ASSERT_NE(avi, nullptr);
  AviWriter::SetVideo(avi, 16, 16, 25.0, "MJPG");
  ASSERT_EQ(AviWriter::WriteFrame(avi, a.data(), static_cast<DWORD>(a.size())), 0);
  const DWORD end = 2048 + 8 + static_cast<DWORD>((a.size() + 1) & ~size_t{1});
  limit.Set(end);
  AviWriter::lastError = 0;
  EXPECT_EQ(AviWriter::Close(avi), -1);
  EXPECT_EQ(AviWriter::lastError, AviWriter::AVI_ERR_WRITE_INDEX);
  limit.Lift();

  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), end);
  EXPECT_EQ(U32(file, 4), end - 8) << "RIFF size";
  EXPECT_EQ(U32(file, 44), 0x10000u) << "flags";
  EXPECT_EQ(U32(file, 2040), end - 2048 + 4) << "movi size";
  ExpectPlayable(path, "mjpeg", 16, 16, 1);
}

}  // namespace
