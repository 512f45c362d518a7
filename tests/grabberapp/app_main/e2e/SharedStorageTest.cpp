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

}  // namespace
