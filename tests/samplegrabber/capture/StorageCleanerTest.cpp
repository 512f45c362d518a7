// The storage cleaner that a new capture file's flush thread runs before its first buffer.
#include <ce/files.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "BufferedFile.h"
#include "CaptureTestSupport.h"
#include "LargestFiles.h"

using namespace capture_test;

namespace {

constexpr ULONGLONG kMiB = 1 << 20;
constexpr ULONGLONG kGiB = 1024 * kMiB;

std::string RecordName(int day) {
  return Util::StringUtil::format("capture 2011.01.%02d 12-00-00 - 2011.01.%02d 12-10-00.cpt", day,
                                  day);
}
// The file the cleaner's own writer creates: the newest, still under its placeholder name.
const std::string kOwnName = "capture 2011.01.20 12-00-00 - 7777.77.77 77-77-77.cpt";

struct Entry {
  std::string name;
  ULONGLONG size;
};

std::vector<Entry> Days(int first, int last, ULONGLONG size) {
  std::vector<Entry> entries;
  for (int day = first; day <= last; ++day) entries.push_back({RecordName(day), size});
  return entries;
}

std::set<std::string> DayNames(int first, int last) {
  std::set<std::string> names;
  for (int day = first; day <= last; ++day) names.insert(RecordName(day));
  return names;
}

TEST(StorageCleanerTest, DeletesOldestBeyondQuotaAndEveryEmptyFile) {
  struct Row {
    const char* label;
    std::vector<Entry> files;
    ULONGLONG reserve;
    LONGLONG quota;
    std::set<std::string> deleted;
  };
  std::vector<Entry> withPlaceholder = Days(1, 15, 16 * kMiB);
  // A file left under its placeholder name by a power loss sorts by its start like the others.
  withPlaceholder[13].name = "capture 2011.01.14 12-00-00 - 7777.77.77 77-77-77.cpt";
  withPlaceholder.push_back({"notes.txt", 64 * kMiB});  // another extension: never looked at
  std::vector<Entry> withEmpty = Days(1, 15, 16 * kMiB);
  withEmpty[14].size = 0;
  std::vector<Entry> sumNeverGoesDown = {
      {RecordName(1), 1 * kMiB}, {RecordName(2), 10 * kMiB}, {RecordName(3), 10 * kMiB}};

  const Row rows[] = {
      {"16 MiB files under 200 MiB: the 11 newest stay", withPlaceholder, 16 * kMiB, 200 * kMiB,
       DayNames(1, 4)},
      {"an empty file goes even below the quota", withEmpty, 1 * kMiB, 1000 * kMiB,
       {RecordName(15)}},
      {"kept sizes exactly at the quota stay", Days(1, 2, 8 * kMiB), 4 * kMiB, 20 * kMiB, {}},
      {"one byte over the quota", Days(1, 2, 8 * kMiB), 4 * kMiB, 20 * kMiB - 1, {RecordName(1)}},
      {"once past the quota every older file goes", sumNeverGoesDown, 1 * kMiB, 15 * kMiB,
       DayNames(1, 2)},
      {"reserve 0 keeps no limit", withEmpty, 0, 1 * kMiB, {}},
      {"quota 0 keeps no limit", withEmpty, 16 * kMiB, 0, {}},
      // Sizes and the reserve are 64-bit: 32-bit sizes of 4 GiB + 16 bytes would sum to a few
      // bytes, a file of exactly 4 GiB would count as empty, a reserve of 8 GiB as 4 GiB.
      {"sizes above 4 GiB are summed whole", Days(1, 3, 4 * kGiB + 16), 1 * kGiB, 10 * kGiB,
       DayNames(1, 1)},
      {"a file of 4 GiB is not empty", Days(1, 1, 4 * kGiB), 1 * kMiB, 100 * kGiB, {}},
      {"a reserve above 4 GiB", Days(1, 1, 3 * kGiB), 8 * kGiB, 10 * kGiB, DayNames(1, 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder folder;
    LogCapture log(folder);
    Settings settings("<Application><Output maxFlushTime=\"3000\"/></Application>");
    std::set<std::string> expected = {"log.txt", kOwnName};
    for (const Entry& entry : row.files) {
      // Sparse files: the cleaner reads only their lengths.
      fs::path path = folder.path() / entry.name;
      std::ofstream(path).close();
      fs::resize_file(path, entry.size);
      if (!row.deleted.count(entry.name)) expected.insert(entry.name);
    }

    BufferedFile file(folder.wide(kOwnName), 8, 1, row.reserve, row.quota);
    ASSERT_TRUE(file.isOpened());
    file.flushAll();  // the cleaner is the flush thread's first task

    std::set<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      remaining.insert(entry.path().filename().string());
    EXPECT_EQ(remaining, expected);
    EXPECT_EQ(log.count("    Removing file: '"), row.deleted.size());
    const bool limited = row.reserve != 0 && row.quota != 0;
    EXPECT_EQ(log.count("Cleaning file storage"), limited ? 1u : 0u);
    EXPECT_EQ(log.count("File storage cleaned"), limited ? 1u : 0u);
  }
}

// Another program recording into the same folder: the file its writer holds stays, though it is
// still empty on the disk (its header waits in the writer's buffer) or past the quota.
TEST(StorageCleanerTest, AFileAnotherWriterHoldsStays) {
  TempFolder folder;
  LogCapture log(folder);
  Settings settings("<Application><Output maxFlushTime=\"3000\"/></Application>");
  for (int day = 1; day <= 2; ++day) {
    std::ofstream(folder.path() / RecordName(day)).close();
    fs::resize_file(folder.path() / RecordName(day), 8 * kMiB);
  }
  const std::string other = "capture 2011.01.21 12-00-00 - 7777.77.77 77-77-77.cpt";
  BufferedFile otherWriter(folder.wide(other), 8, 1, 0, 0);
  ASSERT_TRUE(otherWriter.isOpened());
  otherWriter.write("VEMJ", 4, 1);
  // The oldest file, held by a writer of its own.
  FILE* held = std::fopen((folder.path() / RecordName(1)).c_str(), "ab");
  ce::FileLock oldWriter;
  ASSERT_TRUE(oldWriter.Take(held));

  BufferedFile file(folder.wide(kOwnName), 8, 1, 4 * kMiB, 10 * kMiB);
  ASSERT_TRUE(file.isOpened());
  file.flushAll();
  std::set<std::string> remaining;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    remaining.insert(entry.path().filename().string());
  EXPECT_EQ(remaining, (std::set<std::string>{"log.txt", kOwnName, other, RecordName(1)}));
  EXPECT_EQ(log.count("    Removing file: '"), 1u) << log.text();
  oldWriter.Release();
  std::fclose(held);
}

TEST(StorageCleanerTest, RemovalLineNamesTheFileAndItsLength) {
  TempFolder folder;
  LogCapture log(folder);
  const std::string old = RecordName(1);
  std::ofstream(folder.path() / old) << "12345";
  BufferedFile::deleteOldFilesToFreeSpace(folder.wide(kOwnName), 10, 12);
  EXPECT_FALSE(fs::exists(folder.path() / old));
  EXPECT_EQ(log.count("    Removing file: '" + folder.prefix() + old + "' (5 bytes long)\n"), 1u);
}

// A file whose size reads as the largest a file can have (a damaged directory entry) is past its
// medium's capacity: it counts by its blocks (none here), so it neither takes the older recordings
// with it nor goes itself; the quota holds for the others.
TEST(StorageCleanerTest, AFileOfTheLargestSizeIsNotCounted) {
  largest_files::Folder large;
  if (large.path().empty()) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  const std::string prefix = large.path().string() + "/";
  LogCapture log(prefix + "log.txt");
  for (int day : {1, 3, 4}) {
    std::ofstream(prefix + RecordName(day)).close();
    fs::resize_file(prefix + RecordName(day), 8 * kMiB);
  }
  ASSERT_TRUE(largest_files::MakeLargest(prefix + RecordName(2)));
  BufferedFile::deleteOldFilesToFreeSpace(Util::Utf8ToApiString(prefix + kOwnName), 4 * kMiB, 20 * kMiB);
  std::set<std::string> remaining;
  for (const auto& entry : fs::directory_iterator(large.path())) remaining.insert(entry.path().filename().string());
  EXPECT_EQ(remaining, (std::set<std::string>{"log.txt", RecordName(2), RecordName(3), RecordName(4)})) << log.text();
  EXPECT_NE(log.text().find("Size past its medium's capacity, counted by its blocks"), std::string::npos) << log.text();
}


// A size its medium cannot hold is a damaged entry (a sparse file shows one): it counts by the
// blocks it takes, below every good recording. Here 24 MiB of good recordings, a reserve of 8 MiB
// and a quota of 40 MiB, with the newest entry damaged.
TEST(StorageCleanerTest, ADamagedSizeCountsByTheBlocksItTakes) {
  largest_files::Folder large;
  if (large.path().empty()) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  const std::string prefix = large.path().string() + "/";
  const ULONGLONG capacity = fs::space(large.path()).capacity;
  struct Row {
    const char* label;
    ULONGLONG length;  // 0: the largest size
    ULONGLONG blocks;  // bytes written at its start
    std::set<std::string> remaining;
  };
  const Row rows[] = {
      {"a sparse file twice the medium's size takes no good recording with it", 2 * capacity, 0,
       DayNames(1, 4)},
      {"one past 1 EiB whose blocks pass the quota goes alone", 0, 20 * kMiB, DayNames(1, 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const auto& entry : fs::directory_iterator(large.path())) fs::remove(entry.path());
    LogCapture log(prefix + "log.txt");
    for (int day : {1, 2, 3}) {
      std::ofstream(prefix + RecordName(day)).close();
      fs::resize_file(prefix + RecordName(day), 8 * kMiB);
    }
    const std::string damaged = prefix + RecordName(4);
    if (row.length) {
      std::ofstream(damaged).close();
      std::error_code refused;
      fs::resize_file(damaged, row.length, refused);
      ASSERT_FALSE(refused) << "a sparse file of " << row.length << " bytes";
    } else {
      ASSERT_TRUE(largest_files::MakeLargest(damaged));
    }
    if (row.blocks) {
      std::fstream out(damaged, std::ios::in | std::ios::out | std::ios::binary);
      const std::string block(kMiB, 'x');
      for (ULONGLONG written = 0; written < row.blocks; written += kMiB) out.write(block.data(), kMiB);
    }
    BufferedFile::deleteOldFilesToFreeSpace(Util::Utf8ToApiString(prefix + kOwnName), 8 * kMiB, 40 * kMiB);
    std::set<std::string> remaining;
    for (const auto& entry : fs::directory_iterator(large.path())) remaining.insert(entry.path().filename().string());
    std::set<std::string> expected = row.remaining;
    expected.insert("log.txt");
    EXPECT_EQ(remaining, expected) << log.text();
  }
}

}  // namespace
