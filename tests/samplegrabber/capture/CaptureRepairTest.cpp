// The files a power cut left under their placeholder names, repaired at start-up: cut to their
// whole records, their end set from the records kept, named as a close names them; empty ones go.
#include "CaptureRepair.h"

#include <ce/files.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "BufferedFile.h"
#include "CaptureFile.h"
#include "CaptureTestSupport.h"

using namespace capture_test;

namespace {

const std::wstring kMask = CaptureFile::kDefaultOutputMask;

TEST(CaptureRepairTest, PendingNamesAreTheMasksWithAnyStartAndThePlaceholderEnd) {
  struct Row {
    const wchar_t* name;
    bool pending;
  };
  const Row rows[] = {
      {L"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt", true},
      {L"capture 1999.12.01 00-00-59 - 7777.77.77 77-77-77_002.cpt", true},
      {L"capture 2011.01.31 12-30-05 - 2011.01.31 12-40-05.cpt", false},
      {L"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77_2.cpt", false},
      {L"capture 2011.01.31 12-30-0x - 7777.77.77 77-77-77.cpt", false},
      {L"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt.cpt", false},
      {L"Capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt", false},
      {L"notes.cpt", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Util::ApiStringToUtf8(row.name));
    EXPECT_EQ(CaptureFile::IsPendingName(kMask, row.name), row.pending);
  }
}

// The bytes of a capture file as a writer that was cut off left it: the header with its start
// twice, whole records of 8 payload bytes, and the first bytes of one more.
std::vector<BYTE> LeftOver(ULONGLONG start, DWORD frameTime, int records, size_t cutBytes) {
  const CptHeader header = CptHeader::Make(false, 16, 16, frameTime, start);
  std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(&header), reinterpret_cast<const BYTE*>(&header) + sizeof header);
  const BYTE record[16] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 0};
  for (int i = 0; i < records; ++i) bytes.insert(bytes.end(), record, record + sizeof record);
  bytes.insert(bytes.end(), record, record + cutBytes);
  return bytes;
}

std::vector<BYTE> FirstBytes(std::vector<BYTE> bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

TEST(CaptureRepairTest, LeftOverFilesAreRepairedOrDeleted) {
  const ULONGLONG start = FileTimeOf(2011, 1, 31, 12, 30, 5);
  const std::string pending = "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt";
  const std::string closed = "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-09.cpt";
  const std::string text = "not a capture file, but longer than a header";
  struct File {
    std::string name;
    std::vector<BYTE> bytes;
  };
  struct Row {
    const char* label;
    std::vector<File> before;  // the first is the one looked at
    std::string after;         // the name it ends with, empty when deleted
    int records;               // whole records kept; -1: left as it was
    DWORD frameTime;
    std::string folder = "";   // a folder of the storage's own
    bool beingWritten = false;  // a writer (another program on this storage) holds the file
  };
  const Row rows[] = {
      {"whole records and a cut one", {{pending, LeftOver(start, 1000000, 3, 9)}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-08.cpt", 3, 1000000},
      {"a cut size word", {{pending, LeftOver(start, 1000000, 2, 2)}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-07.cpt", 2, 1000000},
      {"whole records only, at the pacing period", {{pending, LeftOver(start, 100000, 50, 0)}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-10.cpt", 50, 100000},
      {"a numbered name", {{"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77_002.cpt", LeftOver(start, 1000000, 1, 0)}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-06.cpt", 1, 1000000},
      {"the final name is taken",
       {{pending, LeftOver(start, 1000000, 2, 0)}, {"capture 2011.01.31 12-30-05 - 2011.01.31 12-30-07.cpt", {1, 2}}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-07_002.cpt", 2, 1000000},
      {"only the header", {{pending, LeftOver(start, 1000000, 0, 0)}}, "", 0, 0},
      {"a header cut short", {{pending, FirstBytes(LeftOver(start, 1000000, 0, 0), 20)}}, "", 0, 0},
      {"empty: the first buffer never reached it", {{pending, {}}}, "", 0, 0},
      {"not a capture file", {{pending, std::vector<BYTE>(text.begin(), text.end())}}, pending, -1, 0},
      {"a closed file is not touched", {{closed, LeftOver(start, 1000000, 3, 9)}}, closed, -1, 0},
      {"a folder named like a format", {{pending, LeftOver(start, 1000000, 1, 0)}},
       "capture 2011.01.31 12-30-05 - 2011.01.31 12-30-06.cpt", 1, 1000000, "trip 100%d"},
      {"another extension", {{"capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.txt", {}}},
       "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.txt", -1, 0},
      {"a file another program writes", {{pending, LeftOver(start, 1000000, 3, 9)}}, pending, -1, 0, "", true},
      {"a file another program has just made", {{pending, {}}}, pending, -1, 0, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    DrivenClock clock(0);
    TempFolder storage;
    TempFolder logFolder;
    LogCapture log(logFolder);
    const fs::path folder = storage.path() / row.folder;
    fs::create_directories(folder);
    for (const File& file : row.before) {
      std::ofstream(folder / file.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }
    // The lock a writer holds on the file it writes.
    FILE* writer = row.beingWritten ? std::fopen((folder / row.before[0].name).c_str(), "ab") : nullptr;
    ce::FileLock writing;
    if (writer) {
      ASSERT_TRUE(writing.Take(writer));
    }
    EXPECT_EQ(CaptureFile::RepairPendingFiles(storage.wide(row.folder), kMask), row.records > 0 ? 1 : 0);
    writing.Release();
    if (writer) std::fclose(writer);

    std::set<std::string> expected;
    for (size_t i = 1; i < row.before.size(); ++i) expected.insert(row.before[i].name);
    if (!row.after.empty()) expected.insert(row.after);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, expected);
    if (row.records < 0) {
      EXPECT_EQ(ReadAll(folder / row.after), row.before[0].bytes) << "left as it was";
    } else if (row.records > 0) {
      const std::vector<BYTE> bytes = ReadAll(folder / row.after);
      ASSERT_EQ(bytes.size(), 32 + 16 * size_t(row.records)) << "the cut record is gone";
      EXPECT_TRUE(std::equal(bytes.begin() + 32, bytes.end(), row.before[0].bytes.begin() + 32))
          << "the records kept as they were";
      CptHeader header{};
      std::memcpy(&header, bytes.data(), sizeof header);
      EXPECT_EQ(header.startTime, start);
      EXPECT_EQ(header.frameTime, row.frameTime);
      EXPECT_EQ(header.endTime, start + ULONGLONG{row.frameTime} * 10 * row.records);
      EXPECT_EQ(log.count("+++ Repaired file: '"), 1u) << log.text();
    }
  }
}

// Another program on the same storage folder makes a file, and this program's start-up repair or
// storage cleaner comes between its create and its lock. The file is still empty and unlocked
// then: taken for a left-over, it is deleted under its lock. The writer never writes into the
// deleted file: it makes its file again once its name is gone, or, while the other one still
// holds it, leaves the name to its owner to number.
std::wstring g_folder;
ce::FileLock g_held;
// The other program's step, taken at the writer's first create only.
void (*g_between)(const std::wstring& name) = nullptr;
int g_creates = 0;

TEST(CaptureRepairTest, AFileJustMadeByAnotherWriterIsNeverLostToIt) {
  const std::string pending = "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt";
  struct Row {
    const char* label;
    void (*between)(const std::wstring& name);  // between the writer's create and its lock
    bool opened;
  };
  const Row rows[] = {
      {"the start-up repair deletes it",
       [](const std::wstring&) { EXPECT_EQ(CaptureFile::RepairPendingFiles(g_folder, kMask), 0); }, true},
      {"the storage cleaner deletes it",
       [](const std::wstring&) {
         BufferedFile::deleteOldFilesToFreeSpace(g_folder + L"capture 2011.01.31 12-30-00 - 7777.77.77 77-77-77.cpt",
                                                 1, 1 << 30);
       },
       true},
      {"the repair still holds it",
       [](const std::wstring& name) {
         FILE* file = _wfopen(name.c_str(), L"rb");
         ASSERT_NE(file, nullptr);
         EXPECT_TRUE(g_held.Take(file));
         std::fclose(file);
       },
       false},
  };
  const std::vector<BYTE> bytes = LeftOver(FileTimeOf(2011, 1, 31, 12, 30, 5), 1000000, 3, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder storage;
    TempFolder logFolder;
    LogCapture log(logFolder);
    Settings settings("<Application><Output maxFlushTime=\"3000\"/></Application>");
    g_folder = storage.wide("");
    const fs::path path = storage.path() / pending;
    g_between = row.between;
    g_creates = 0;
    BufferedFile::SetAfterCreateHook([](const std::wstring& name) {
      if (g_creates++ == 0) g_between(name);
    });
    BufferedFile file(storage.wide(pending), 8, 1, 0, 0);
    BufferedFile::SetAfterCreateHook(nullptr);
    if (!row.opened) {
      EXPECT_FALSE(file.isOpened());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "its owner takes the next number";
      EXPECT_EQ(fs::file_size(path), 0u) << "nothing written into a file another one holds";
      g_held.Release();
      continue;
    }
    ASSERT_TRUE(file.isOpened());
    file.write(bytes.data(), 1, bytes.size());
    file.flushAll();
    EXPECT_TRUE(file.healthy()) << log.text();
    // Now locked, the file is left to its writer.
    EXPECT_EQ(CaptureFile::RepairPendingFiles(g_folder, kMask), 0);
    file.close();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(log.count("Failed to write file"), 0u) << log.text();
  }
}

}  // namespace
