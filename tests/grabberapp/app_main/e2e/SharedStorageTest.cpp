// Two program folders whose settings point at one storage folder (one card, or a link): both run,
// and the second one's start leaves the first one's recording alone.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "CaptureFile.h"
#include "CaptureRepair.h"
#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

using SharedStorageTest = ProgramFixture;

TEST_F(SharedStorageTest, ASecondProgramFolderLeavesTheRunningRecordingAlone) {
  // Small buffers, so that records reach the file soon.
  const std::string config =
      R"(<config><Application><Output bufferSize="64" location="\store"/></Application></config>)";
  const fs::path second = ProgramFolder("second");
  std::ofstream(root / "config.xml") << config;
  std::ofstream(second / "config.xml") << config;
  const auto pending = [&] {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root / "store", ignored))
      if (CaptureFile::IsPendingName(CaptureFile::kDefaultOutputMask, entry.path().filename().wstring()))
        found.push_back(entry.path());
    return found;
  };

  const pid_t first = Start("wait 800\nkey enter\nwait 60000\n");
  ASSERT_GT(first, 0);
  // Until a few buffers are in the file (20 s at most).
  for (int round = 0; round < 2000; ++round) {
    const std::vector<fs::path> files = pending();
    std::error_code gone;
    if (files.size() == 1 && fs::file_size(files[0], gone) > 3 * 32 * 1024 && !gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<fs::path> live = pending();
  ASSERT_EQ(live.size(), 1u);

  const pid_t other = Start("wait 500\nquit\n", RLIM_INFINITY, second);
  ASSERT_GT(other, 0);
  EXPECT_EQ(Wait(other), 0);
  EXPECT_EQ(pending(), live) << "still written under its placeholder name";
  EXPECT_NE(ReadText(second / "log.txt").find("Not repaired, being written or cannot be locked: '"), std::string::npos);

  // The first one ends as Exit ends it.
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_EQ(WaitWithin(first, 20000), 0);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "store")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().find("7777"), std::string::npos) << "named by its writer";
  FILE* f = std::fopen(files[0].c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CptHeader header{};
  ASSERT_TRUE(CaptureFile::ReadHeader(f, header));
  const ULONGLONG length = fs::file_size(files[0]);
  const CaptureFile::RecordRun run = CaptureFile::WholeRecords(f, length);
  std::fclose(f);
  EXPECT_GT(run.records, 0u);
  EXPECT_EQ(run.end, length) << "whole records to the end: no hole, nothing cut";
  EXPECT_GT(header.endTime, header.startTime);
  EXPECT_EQ(ReadText(root / "log.txt").find("Failed to rename file"), std::string::npos);
}

// Both record at once, in files of 16 KiB (several a second, so that both number the files of
// one second): each takes only names the other has not taken, at the create and at the closing
// move, and neither recording ends before it is stopped.
TEST_F(SharedStorageTest, TwoRecordingsAtOnceKeepEveryFile) {
  const std::string config =
      R"(<config><Application><Output maxFileSize="16" maxTotalSize="100" location="\store"/></Application></config>)";
  const fs::path second = ProgramFolder("second");
  std::ofstream(root / "config.xml") << config;
  std::ofstream(second / "config.xml") << config;
  const pid_t first = Start("wait 800\nkey enter\nwait 60000\n");
  const pid_t other = Start("wait 800\nkey enter\nwait 60000\n", RLIM_INFINITY, second);
  ASSERT_GT(first, 0);
  ASSERT_GT(other, 0);
  // Until both have written a few dozen files (20 s at most).
  const auto opened = [](const fs::path& folder) {
    const std::string log = ReadText(folder / "log.txt");
    size_t n = 0;
    for (size_t at = log.find("Opening capture file: '"); at != std::string::npos; at = log.find("Opening capture file: '", at + 1)) ++n;
    return n;
  };
  for (int round = 0; round < 2000 && (opened(root) < 30 || opened(second) < 30); ++round)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_EQ(kill(other, SIGTERM), 0);
  ASSERT_EQ(WaitWithin(first, 20000), 0);
  ASSERT_EQ(WaitWithin(other, 20000), 0);

  for (const fs::path& folder : {root, second}) {
    SCOPED_TRACE(folder.string());
    const std::string log = ReadText(folder / "log.txt");
    EXPECT_GE(opened(folder), 30u);
    for (const char* failure : {"Failed to open file", "Recording ended by the graph", "Failed to rename file",
                                "Failed to write file"})
      EXPECT_EQ(log.find(failure), std::string::npos) << failure;
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(root / "store")) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    EXPECT_EQ(entry.path().filename().string().find("7777"), std::string::npos) << "named by its writer";
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CptHeader header{};
    EXPECT_TRUE(CaptureFile::ReadHeader(f, header));
    const ULONGLONG length = fs::file_size(entry.path());
    const CaptureFile::RecordRun run = CaptureFile::WholeRecords(f, length);
    std::fclose(f);
    EXPECT_GT(run.records, 0u);
    EXPECT_EQ(run.end, length);
  }
  // Each program opened its test file (deleted) and then at least 29 files that got records.
  EXPECT_GE(files, 58u) << "every file kept";
}

}  // namespace
