// RecordWalk finds exactly the records that CaptureFile::NextFrame steps over, on whole and damaged
// files and across the edges of its window and of its switches between window and word reads.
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

namespace {

using avi_test::Bytes;
using capture_test::TempFolder;

// The size words that a walk from the end of the header reports, by either walk.
std::vector<DWORD> WalkWithSeeks(const std::string& path) {
  std::vector<DWORD> sizes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f || fseek(f, sizeof(CptHeader), SEEK_SET) != 0) ADD_FAILURE() << path;
  for (DWORD size = 0; f && CaptureFile::NextFrame(f, size);) sizes.push_back(size);
  if (f) fclose(f);
  return sizes;
}

std::vector<DWORD> WalkWithReads(const std::string& path) {
  std::vector<DWORD> sizes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << path;
    return sizes;
  }
  RecordWalk walk(f, sizeof(CptHeader));
  for (DWORD size = 0; walk.Next(size);) sizes.push_back(size);
  fclose(f);
  return sizes;
}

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
    size_t records;  // as NextFrame counts them
  } cases[] = {
      {"header only", [] { return Header(); }, 0},
      {"two records", [] { Bytes b = Header(); AppendRecord(b, 100); AppendRecord(b, 3); return b; }, 2},
      {"empty record", [] { Bytes b = Header(); AppendRecord(b, 0); AppendRecord(b, 8); return b; }, 2},
      {"payload cut short",
       [] { Bytes b = Header(); AppendRecord(b, 100); AppendWord(b, 100); b.resize(b.size() + 60); return b; }, 1},
      {"trailing word cut after one byte",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.resize(b.size() - 3); return b; }, 0},
      {"trailing word cut after three bytes",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.resize(b.size() - 1); return b; }, 0},
      {"leading word cut",
       [] { Bytes b = Header(); AppendRecord(b, 100); b.push_back(7); b.push_back(0); return b; }, 1},
      {"size word past the end of any file",
       [] { Bytes b = Header(); AppendRecord(b, 16); AppendWord(b, 0xFFFFFFF0u); b.resize(b.size() + 20); AppendWord(b, 0xFFFFFFF0u); return b; }, 1},
      {"large record after small ones, then cut",
       [] { Bytes b = Header(); AppendRecord(b, 10); AppendRecord(b, 300000); AppendRecord(b, 12); b.resize(b.size() - 2); return b; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    avi_test::WriteBytes(path, c.make());
    const std::vector<DWORD> expected = WalkWithSeeks(path);
    EXPECT_EQ(expected.size(), c.records);
    EXPECT_EQ(WalkWithReads(path), expected);
  }
}

// Records of random sizes below, around and above the small-record bound and the window (odd
// sizes put the words astride the window's edges), the file cut at many places.
TEST(RecordWalk, MixedSizesCutAnywhere) {
  TempFolder dir;
  const std::string path = dir.prefix() + "rec.cpt";
  std::mt19937 random(16);
  const DWORD small = RecordWalk::kSmallRecord;
  std::uniform_int_distribution<DWORD> tiny(0, 64), below(65, small), above(small + 1, 4 * small),
      huge(RecordWalk::kWindowSize - 8, RecordWalk::kWindowSize + 70000);
  Bytes file = Header();
  for (int i = 0; i < 400; ++i) {
    const int kind = static_cast<int>(random() % 16);
    AppendRecord(file, kind < 6 ? tiny(random) : kind < 12 ? below(random) : kind < 15 ? above(random) : huge(random));
  }
  avi_test::WriteBytes(path, file);
  ASSERT_GT(WalkWithSeeks(path).size(), 300u);
  // Longest first, so that each cut only shortens the file.
  std::uniform_int_distribution<size_t> cut(sizeof(CptHeader), file.size());
  std::vector<size_t> lengths = {file.size()};
  for (int i = 0; i < 60; ++i) lengths.push_back(cut(random));
  std::sort(lengths.rbegin(), lengths.rend());
  for (const size_t length : lengths) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
    EXPECT_EQ(WalkWithReads(path), WalkWithSeeks(path));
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
    const std::vector<DWORD> expected = WalkWithSeeks(path);
    ASSERT_EQ(expected.size(), 301u);
    EXPECT_EQ(WalkWithReads(path), expected);
  }
}

}  // namespace
