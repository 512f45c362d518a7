// Capture file bytes, record padding, names and the time line of consecutive files.
#include "CaptureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "BufferedFile.h"
#include "CaptureTestSupport.h"

using namespace capture_test;

namespace {

const char kSettings[] = "<Application><Output maxFlushTime=\"3000\"/></Application>";

class CaptureFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  LogCapture log{folder};
  Settings settings{kSettings};
};

TEST_F(CaptureFileTest, HeaderAndRecordBytesOnDisk) {
  const fs::path path = folder.path() / "one.cpt";
  {
    BufferedFile file(Util::Utf8ToApiString(path.string()), 8, 1, 0, 0);
    ASSERT_TRUE(file.isOpened());
    CaptureFile::WriteHeader(file, CptHeader::Make(false, 320, 240, 100000, 0x0123456789ABCDEFull));
    const BYTE payload[5] = {0xFF, 0xD8, 0x01, 0x02, 0x03};
    EXPECT_EQ(CaptureFile::WriteFrameRecord(file, payload, 5), 8u);
  }
  const std::vector<BYTE> expected = {
      'V',  'E',  'M',  'J',                           // header
      0x40, 0x01, 0x00, 0x00,                          // imageWidth 320
      0xF0, 0x00, 0x00, 0x00,                          // imageHeight 240
      0xA0, 0x86, 0x01, 0x00,                          // frameTime 100000
      0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,  // startTime, low word first
      0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,  // endTime = startTime while written
      0x08, 0x00, 0x00, 0x00,                          // frameSize
      0xFF, 0xD8, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00,  // payload and zero padding
      0x08, 0x00, 0x00, 0x00,                          // frameSize again
  };
  EXPECT_EQ(ReadAll(path), expected);

  struct Row {
    const char* codec;
    const char* magic;
  };
  const Row rows[] = {{"H263", "VEH2"}, {"h263", "VEMJ"}, {"H2630", "VEMJ"}, {"MJPEG", "VEMJ"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codec);
    const CptHeader h = CptHeader::Make(CaptureFile::IsH263Codec(row.codec), 1, 1, 1, 0);
    EXPECT_EQ(std::string(h.header, 4), row.magic);
    EXPECT_TRUE(h.HasValidMagic());
  }
}

TEST(FrameRecordTest, PaddingAndSizeLimit) {
  struct Row {
    const char* label;
    ULONGLONG payload;
    ULONGLONG frameSize;
    DWORD padding;
    bool writable;
  };
  const Row rows[] = {
      {"multiple of four", 4096, 4096, 0, true},
      {"one byte over", 4097, 4100, 3, true},
      {"single byte", 1, 4, 3, true},
      {"no bytes", 0, 0, 0, false},
      {"smallest payload padded to the limit", 7864317, 0x780000, 3, true},
      {"exactly the limit", 7864320, 0x780000, 0, true},
      {"one byte past the limit", 7864321, 0x780004, 3, false},
      {"32-bit length does not wrap", 0xFFFFFFFF, 0x100000000ull, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(FrameRecord::PaddedSize(row.payload), row.frameSize);
    EXPECT_EQ(FrameRecord::PaddingSize(static_cast<DWORD>(row.payload)), row.padding);
    EXPECT_EQ(FrameRecord::IsWritable(row.payload), row.writable);
  }
}

TEST_F(CaptureFileTest, ReadHelpersWalkRecordsAndStopAtACutRecord) {
  const fs::path path = folder.path() / "walk.cpt";
  const DWORD payloads[] = {5, 4096, 1, 300};
  {
    BufferedFile file(Util::Utf8ToApiString(path.string()), 8, 1, 0, 0);
    CaptureFile::WriteHeader(file, CptHeader::Make(true, 176, 144, 66666, 42));
    std::vector<BYTE> bytes(4096, 0xAB);
    for (DWORD n : payloads) CaptureFile::WriteFrameRecord(file, bytes.data(), n);
  }
  // A power loss cuts the last record short.
  fs::resize_file(path, fs::file_size(path) - 10);

  FILE* in = fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  CptHeader header{};
  ASSERT_TRUE(CaptureFile::ReadHeader(in, header));
  EXPECT_TRUE(header.IsH263());
  EXPECT_EQ(header.imageWidth, 176u);
  EXPECT_EQ(header.startTime, 42u);
  EXPECT_EQ(header.endTime, 42u);
  std::vector<DWORD> sizes;
  DWORD frameSize = 0;
  while (CaptureFile::NextFrame(in, frameSize)) sizes.push_back(frameSize);
  EXPECT_EQ(sizes, (std::vector<DWORD>{8, 4096, 4}));
  fclose(in);
}

// The run of whole records ends at the first record that is cut short or is not one a writer
// writes; a cut puts the file's end there.
TEST_F(CaptureFileTest, WholeRecordsEndAtTheFirstBrokenRecord) {
  auto word = [](DWORD w) { return std::vector<BYTE>{BYTE(w), BYTE(w >> 8), BYTE(w >> 16), BYTE(w >> 24)}; };
  auto record = [&](DWORD size, DWORD trailing) {
    std::vector<BYTE> r = word(size);
    r.resize(4 + size, 0x5A);
    const std::vector<BYTE> t = word(trailing);
    r.insert(r.end(), t.begin(), t.end());
    return r;
  };
  const std::vector<BYTE> good = record(8, 8);
  struct Row {
    const char* label;
    std::vector<BYTE> after;  // after two good records
    DWORD records;
  };
  std::vector<BYTE> cutPayload = record(12, 12);
  cutPayload.resize(9);
  std::vector<BYTE> cutTrailing = record(12, 12);
  cutTrailing.resize(18);
  const Row rows[] = {
      {"nothing more", {}, 2},
      {"a third record", record(4, 4), 3},
      {"a size word cut short", {0x0C, 0x00}, 2},
      {"a payload cut short", cutPayload, 2},
      {"a trailing word cut short", cutTrailing, 2},
      {"trailing word differs", record(12, 16), 2},
      {"size 0", record(0, 0), 2},
      {"size not a multiple of 4", record(6, 6), 2},
      {"size past the largest frame", word(FrameRecord::kMaxFrameSize + 4), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const fs::path path = folder.path() / "run.cpt";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      const CptHeader header = CptHeader::Make(false, 16, 16, 40000, 1);
      out.write(reinterpret_cast<const char*>(&header), sizeof header);
      for (int i = 0; i < 2; ++i) out.write(reinterpret_cast<const char*>(good.data()), good.size());
      out.write(reinterpret_cast<const char*>(row.after.data()), std::streamsize(row.after.size()));
    }
    const ULONGLONG length = fs::file_size(path);
    const ULONGLONG wholeEnd = 32 + 2 * good.size() + (row.records == 3 ? row.after.size() : 0);
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const CaptureFile::RecordRun run = CaptureFile::WholeRecords(f, length);
    EXPECT_EQ(run.records, row.records);
    EXPECT_EQ(run.end, wholeEnd);
    // Within a limit short of the last record, the run ends one record earlier.
    EXPECT_EQ(CaptureFile::WholeRecords(f, wholeEnd - 1).records, row.records - 1);
    const CaptureFile::RecordRun cut =
        CaptureFile::CutToWholeRecords(Util::Utf8ToApiString(path.string()), f, length);
    fclose(f);
    EXPECT_EQ(cut.records, row.records);
    EXPECT_EQ(fs::file_size(path), wholeEnd);
  }
  EXPECT_EQ(log.count("Failed to"), 0u);
}

TEST_F(CaptureFileTest, NamesCarryLocalStartAndEndOrThePlaceholder) {
  DrivenClock clock(60);  // local time is UTC + 1 h
  const std::wstring mask = CaptureFile::kDefaultOutputMask;
  const ULONGLONG start = FileTimeOf(2011, 1, 31, 11, 30, 5);
  EXPECT_EQ(CaptureFile::FormatPendingName(mask, start),
            L"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt");
  EXPECT_EQ(CaptureFile::FormatName(mask, start, FileTimeOf(2011, 1, 31, 23, 5, 59)),
            L"capture 2011.01.31 12-30-05 - 2011.02.01 00-05-59.cpt");
  // A name that does not fit is cut to the buffer, never overrun.
  const std::wstring longMask = std::wstring(300, L'x') + mask;
  EXPECT_EQ(CaptureFile::FormatPendingName(longMask, start).size(), CaptureFile::kMaxNameLength - 1);
}

// What the recording writer does with one file: open under the placeholder name, header, records,
// close time, flush, header rewrite, close, final name. Returns the name the file ends with.
std::wstring RecordOneFile(CaptureFile::TimeLine& timeLine, const std::wstring& mask,
                           DrivenClock& clock, DWORD frames, ULONGLONG closeAt, ULONGLONG nameAt) {
  const ULONGLONG start = timeLine.Open();
  const std::wstring pendingName = CaptureFile::FreeName(CaptureFile::FormatPendingName(mask, start));
  auto file = std::make_unique<BufferedFile>(pendingName, 8, 1, 0, 0);
  EXPECT_TRUE(file->isOpened());
  DWORD dataBytes = 0;
  if (frames) CaptureFile::WriteHeader(*file, CptHeader::Make(false, 320, 240, 40000, start));
  const BYTE payload[4] = {1, 2, 3, 4};
  for (DWORD i = 0; i < frames; ++i) dataBytes += CaptureFile::WriteFrameRecord(*file, payload, 4);
  clock.set(closeAt);
  const ULONGLONG end = timeLine.Close();
  if (dataBytes && frames) {
    file->flushAll();
    EXPECT_TRUE(CaptureFile::RewriteHeader(
        file->stream(), CaptureFile::MeasuredFrameTime(start, end, frames), end));
  }
  file.reset();
  clock.set(nameAt);
  return CaptureFile::FinishName(pendingName, mask, start, timeLine.Now(), dataBytes);
}

CptHeader HeaderOf(const std::wstring& name) {
  CptHeader header{};
  FILE* in = fopen(Util::ApiStringToUtf8(name).c_str(), "rb");
  EXPECT_NE(in, nullptr);
  if (in) {
    EXPECT_TRUE(CaptureFile::ReadHeader(in, header));
    fclose(in);
  }
  return header;
}

TEST_F(CaptureFileTest, ConsecutiveFilesTouchAndNamesUseTheSecondClockReading) {
  DrivenClock clock(0);
  const std::wstring mask = folder.wide("") + CaptureFile::kDefaultOutputMask;
  const ULONGLONG t0 = FileTimeOf(2011, 1, 31, 11, 59, 58);
  const ULONGLONG t1 = FileTimeOf(2011, 1, 31, 12, 0, 0);
  const ULONGLONG t2 = FileTimeOf(2011, 1, 31, 12, 15, 0);
  // The clock goes through SYSTEMTIME: whole milliseconds, here not a whole second.
  const ULONGLONG t3 = FileTimeOf(2011, 1, 31, 12, 20, 0) + 1234 * 10000;
  CaptureFile::TimeLine timeLine;

  // The name test: an empty file is deleted and never renamed; the clock is read at its open.
  clock.set(t0);
  EXPECT_EQ(RecordOneFile(timeLine, mask, clock, 0, t1, t1 + kSecond), L"");
  EXPECT_EQ(log.count("Deleting empty file: '"), 1u);
  // The first real file starts where the test file was closed, whatever the clock says now.
  clock.set(t2);
  const std::wstring first = RecordOneFile(timeLine, mask, clock, 9000, t2, t2 + 2 * kSecond);
  const std::wstring second = RecordOneFile(timeLine, mask, clock, 3, t3, t3 + 5 * kSecond);

  EXPECT_EQ(first, folder.wide("capture 2011.01.31 12-00-00 - 2011.01.31 12-15-02.cpt"));
  // The second file's start fields come from the first close time (12:15:00), not from the name's
  // later reading (12:15:02); its end fields from its own second reading (12:20:01.234 + 5 s).
  EXPECT_EQ(second, folder.wide("capture 2011.01.31 12-15-00 - 2011.01.31 12-20-06.cpt"));
  const CptHeader a = HeaderOf(first);
  const CptHeader b = HeaderOf(second);
  EXPECT_EQ(a.startTime, t1);
  EXPECT_EQ(a.endTime, t2);
  EXPECT_EQ(a.frameTime, 100000u);  // 15 minutes over 9000 frames
  EXPECT_EQ(b.startTime, a.endTime);
  EXPECT_EQ(b.endTime, t3);
  EXPECT_EQ(b.frameTime, static_cast<DWORD>((t3 - t2) / 10 / 3));
  EXPECT_EQ(fs::file_size(Util::ApiStringToUtf8(first)), 32u + 9000u * 12u);
  EXPECT_EQ(log.count("Renaming file: '"), 2u);

  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    if (entry.path().extension() == ".cpt") ++files;
  EXPECT_EQ(files, 2u);
}

// Only the first open reads the wall clock; a step of it while recording (back or ahead) changes
// neither the durations nor the names' end fields, and the files go on touching.
TEST_F(CaptureFileTest, WallClockStepsLeaveTheTimeLineAlone) {
  for (const WallClockStep& row : kWallClockSteps) {
    SCOPED_TRACE(row.label);
    DrivenClock clock(0);
    const std::wstring mask = folder.wide("") + CaptureFile::kDefaultOutputMask;
    const ULONGLONG t0 = FileTimeOf(2011, 1, 31, 12, 0, 0);
    clock.set(t0);
    CaptureFile::TimeLine timeLine;
    EXPECT_EQ(timeLine.Open(), t0);
    // A minute passes, the wall clock is set half way.
    clock.set(t0 + 30 * kSecond);
    clock.stepWall(row.step);
    clock.set(CaptureFile::CurrentFileTime() + 30 * kSecond);
    EXPECT_EQ(timeLine.Close(), t0 + 60 * kSecond);
    EXPECT_EQ(timeLine.Open(), t0 + 60 * kSecond) << "the next file starts at the close";
    clock.set(CaptureFile::CurrentFileTime() + 15 * kSecond);
    EXPECT_EQ(timeLine.Close(), t0 + 75 * kSecond);
    clock.set(CaptureFile::CurrentFileTime() + 2 * kSecond);
    EXPECT_EQ(CaptureFile::FormatName(mask, timeLine.FileStart(), timeLine.Now()),
              folder.wide("capture 2011.01.31 12-01-00 - 2011.01.31 12-01-17.cpt"));
  }
}

TEST_F(CaptureFileTest, FailedDeletionOfAnEmptyFileIsReported) {
  const std::wstring mask = folder.wide("gone ") + CaptureFile::kDefaultOutputMask;
  const std::wstring pending = CaptureFile::FormatPendingName(mask, FileTimeOf(2012, 5, 6, 7, 8, 9));
  const std::wstring name =
      CaptureFile::FinishName(pending, mask, FileTimeOf(2012, 5, 6, 7, 8, 9), FileTimeOf(2012, 5, 6, 7, 8, 9), 0);
  EXPECT_EQ(name, pending);
  EXPECT_EQ(log.count("DeleteFile(buffOld) failed: "), 1u);
  // The logger turns the message's line break into a blank.
  EXPECT_EQ(log.count(". Condition: DeleteFileW(buffOld)"), 1u);
}

// Names have one-second resolution: a file never opens over another one, and a name that is
// taken (by a file of the same second, a left-over, a folder) gets the next number before its
// extension, in the order the storage cleaner sorts (plain name oldest).
TEST_F(CaptureFileTest, TakenNamesAreNumberedAndNeverOverwritten) {
  const std::wstring name = folder.wide("capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt");
  EXPECT_EQ(CaptureFile::NumberedName(name, 1), name);
  EXPECT_EQ(CaptureFile::NumberedName(name, 2),
            folder.wide("capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77_002.cpt"));
  EXPECT_EQ(CaptureFile::NumberedName(folder.wide("no extension"), 12), folder.wide("no extension_012"));
  // Sorted as text (the cleaner's order), the plain name comes first, then the numbers in order.
  std::vector<std::string> names;
  for (unsigned n : {10u, 1u, 999u, 2u}) names.push_back(Util::ApiStringToUtf8(CaptureFile::NumberedName(name, n)));
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (unsigned n : {1u, 2u, 10u, 999u}) expected.push_back(Util::ApiStringToUtf8(CaptureFile::NumberedName(name, n)));
  EXPECT_EQ(names, expected);

  // A file of that name is never truncated by a new writer.
  std::ofstream(Util::ApiStringToUtf8(name)) << "left over";
  {
    BufferedFile file(name, 8, 1, 0, 0);
    EXPECT_FALSE(file.isOpened());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }
  EXPECT_EQ(ReadAll(Util::ApiStringToUtf8(name)), std::vector<BYTE>({'l', 'e', 'f', 't', ' ', 'o', 'v', 'e', 'r'}));
  EXPECT_EQ(CaptureFile::FreeName(name), CaptureFile::NumberedName(name, 2));
  fs::create_directory(Util::ApiStringToUtf8(CaptureFile::NumberedName(name, 2)));
  EXPECT_EQ(CaptureFile::FreeName(name), CaptureFile::NumberedName(name, 3));
}

TEST_F(CaptureFileTest, TakenFinalNameIsNumberedAndRefusedRenameIsAFailure) {
  DrivenClock clock(0);
  const std::wstring mask = folder.wide("") + CaptureFile::kDefaultOutputMask;
  const ULONGLONG start = FileTimeOf(2011, 1, 31, 12, 0, 0);
  const std::wstring pending = CaptureFile::FormatPendingName(mask, start);
  const std::wstring final = CaptureFile::FormatName(mask, start, start);
  clock.set(start);
  std::ofstream(Util::ApiStringToUtf8(final)) << "first";
  std::ofstream(Util::ApiStringToUtf8(pending)) << "second";
  EXPECT_EQ(CaptureFile::FinishName(pending, mask, start, start, 1), CaptureFile::NumberedName(final, 2));
  EXPECT_EQ(ReadAll(Util::ApiStringToUtf8(final)), std::vector<BYTE>({'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(ReadAll(Util::ApiStringToUtf8(CaptureFile::NumberedName(final, 2))),
            std::vector<BYTE>({'s', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_EQ(log.count("Failed to rename file"), 0u);

  // The file to rename is gone: the move fails, which is said, and the old name is returned.
  EXPECT_EQ(CaptureFile::FinishName(pending, mask, start, start, 1), pending);
  EXPECT_EQ(log.count("ERROR Failed to rename file: '" + Util::ApiStringToUtf8(pending) + "' > '" +
                      Util::ApiStringToUtf8(CaptureFile::NumberedName(final, 3)) + "' ("),
            1u);
}

}  // namespace
