// RecordWalk, the first pass's input, gives the record rules the same bytes as RecordInput, the
// second pass's: both walks take exactly the records the second pass writes, on whole and damaged
// files and across the edges of the window and of its switches between window and short reads.
#include "RecordWalk.h"

#include <ce/files.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "CaptureFile.h"
#include "ConversionRecords.h"
#include "RecordInput.h"

namespace {

using avi_test::Bytes;
using capture_test::TempFolder;
using ConversionRecords::Step;

// Four bytes a pixel of a 640 x 480 picture.
constexpr DWORD kLargest = 640 * 480 * 4;

// The size words of the records a walk from the end of the header takes, without a window.
template <typename Input>
std::vector<DWORD> Take(Input& input) {
  std::vector<DWORD> sizes;
  for (;;) {
    const Step step = ConversionRecords::NextStep(input, kLargest);
    if (step.kind == Step::Oversized) continue;
    if (step.kind != Step::Record || !ConversionRecords::Readable(input, step.frameSize)) break;
    input.Skip(ULONGLONG{step.frameSize} + ConversionRecords::kSizeWord);
    sizes.push_back(step.frameSize);
  }
  return sizes;
}

std::vector<DWORD> Walk(const std::string& path, bool spans) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << path;
    return {};
  }
  std::vector<DWORD> sizes;
  if (spans) {
    RecordInput input;
    input.Start(nullptr, f, sizeof(CptHeader));
    sizes = Take(input);
    input.Finish();
  } else {
    RecordWalk walk(f, sizeof(CptHeader));
    sizes = Take(walk);
  }
  fclose(f);
  return sizes;
}
std::vector<DWORD> WalkWithSpans(const std::string& path) { return Walk(path, true); }
std::vector<DWORD> WalkWithReads(const std::string& path) { return Walk(path, false); }

void AppendWord(Bytes& b, DWORD word) {
  const size_t at = b.size();
  b.resize(at + 4);
  std::memcpy(&b[at], &word, 4);
}

// A record with a size word that need not be a multiple of four (the walk does not care).
void AppendRecord(Bytes& b, DWORD size) {
  AppendWord(b, size);
  b.resize(b.size() + size, 0xA5);
  AppendWord(b, size);
}

Bytes Header() { return Bytes(sizeof(CptHeader), 0); }

TEST(RecordWalk, DamagedEnds) {
  TempFolder dir;
  const std::string path = dir.prefix() + "rec.cpt";
  struct Case {
    const char* label;
    Bytes (*make)();
    size_t records;  // as the second pass writes them
  } cases[] = {
      {"header only", [] { return Header(); }, 0},
      {"two records", [] { Bytes b = Header(); AppendRecord(b, 100); AppendRecord(b, 3); return b; }, 2},
      {"empty record: cannot be read", [] { Bytes b = Header(); AppendRecord(b, 0); AppendRecord(b, 8); return b; }, 0},
      {"payload cut short",
       [] { Bytes b = Header(); AppendRecord(b, 100); AppendWord(b, 100); b.resize(b.size() + 60); return b; }, 1},
      {"trailing word cut after one byte: the payload is whole",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.resize(b.size() - 3); return b; }, 1},
      {"trailing word cut entirely",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.resize(b.size() - 4); return b; }, 1},
      {"leading word cut",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.push_back(7); b.push_back(0); return b; }, 1},
      {"oversized size word near the end: no block to resynchronise in",
       [] { Bytes b = Header(); AppendRecord(b, 16); AppendWord(b, 0xFFFFFFF0u); b.resize(b.size() + 20); AppendWord(b, 0xFFFFFFF0u); return b; }, 1},
      {"oversized size word, resynchronised at three zero bytes",
       [] {
         Bytes b = Header();
         AppendRecord(b, 16);
         AppendWord(b, FrameRecord::kMaxFrameSize + 1);
         // Zeros at offset 5 of the block after the word: the next record starts 7 bytes later.
         for (BYTE x : {1, 2, 3, 4, 5}) b.push_back(x);
         for (int i = 0; i < 7; ++i) b.push_back(0);
         for (int i = 0; i < 300; ++i) AppendRecord(b, 20 + 4 * (i % 5));
         return b;
       },
       1 + 300},
      {"size word above four bytes a pixel ends the file",
       [] { Bytes b = Header(); AppendRecord(b, 16); AppendRecord(b, kLargest + 4); AppendRecord(b, 16); return b; }, 1},
      {"large record after small ones, then cut in the last trailing word",
       [] { Bytes b = Header(); AppendRecord(b, 10); AppendRecord(b, 300000); AppendRecord(b, 12); b.resize(b.size() - 2); return b; }, 3},
      {"large record cut in its payload",
       [] { Bytes b = Header(); AppendRecord(b, 10); AppendRecord(b, 300000); b.resize(b.size() - 5); return b; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    avi_test::WriteBytes(path, c.make());
    const std::vector<DWORD> expected = WalkWithSpans(path);
    EXPECT_EQ(expected.size(), c.records);
    EXPECT_EQ(WalkWithReads(path), expected);
  }
}

// Records of random sizes below, around and above the small-record bound and the window (odd
// sizes put the words astride the window's edges), the file cut at many places. None is empty:
// an empty record ends the walk (DamagedEnds).
TEST(RecordWalk, MixedSizesCutAnywhere) {
  TempFolder dir;
  const std::string path = dir.prefix() + "rec.cpt";
  std::mt19937 random(16);
  const DWORD small = RecordWalk::kSmallRecord;
  std::uniform_int_distribution<DWORD> tiny(1, 64), below(65, small), above(small + 1, 4 * small),
      huge(RecordWalk::kWindowSize - 8, RecordWalk::kWindowSize + 70000);
  Bytes file = Header();
  for (int i = 0; i < 400; ++i) {
    const int kind = static_cast<int>(random() % 16);
    AppendRecord(file, kind < 6 ? tiny(random) : kind < 12 ? below(random) : kind < 15 ? above(random) : huge(random));
  }
  avi_test::WriteBytes(path, file);
  ASSERT_GT(WalkWithSpans(path).size(), 300u);
  // Longest first, so that each cut only shortens the file.
  std::uniform_int_distribution<size_t> cut(sizeof(CptHeader), file.size());
  std::vector<size_t> lengths = {file.size()};
  for (int i = 0; i < 60; ++i) lengths.push_back(cut(random));
  std::sort(lengths.rbegin(), lengths.rend());
  for (const size_t length : lengths) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
    EXPECT_EQ(WalkWithReads(path), WalkWithSpans(path));
  }
}

// The first window is read at the end of the header. A first record sized to put the leading size
// word of record 201 (records of 1000 bytes after it) two bytes before the window's end, shifted
// by -8..8, puts every byte of a leading and of a trailing word astride that end in turn.
TEST(RecordWalk, WordsAstrideTheWindowEnd) {
  TempFolder dir;
  const std::string path = dir.prefix() + "rec.cpt";
  const size_t windowEnd = sizeof(CptHeader) + RecordWalk::kWindowSize;
  for (int shift = -8; shift <= 8; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const size_t leading201 = windowEnd - 2 + shift;
    Bytes file = Header();
    AppendRecord(file, static_cast<DWORD>(leading201 - sizeof(CptHeader) - 200 * 1008 - 8));
    for (int i = 0; i < 300; ++i) AppendRecord(file, 1000);
    avi_test::WriteBytes(path, file);
    const std::vector<DWORD> expected = WalkWithSpans(path);
    ASSERT_EQ(expected.size(), 301u);
    EXPECT_EQ(WalkWithReads(path), expected);
  }
}

}  // namespace
