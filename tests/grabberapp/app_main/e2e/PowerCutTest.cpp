// A recording cut off as a power cut does (kill -9): its last file keeps the placeholder name and
// the header it had while written; the next start repairs it before anything else, and it plays.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "CaptureFile.h"
#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

using PowerCutTest = ProgramFixture;

TEST_F(PowerCutTest, TheNextStartRepairsTheLastFileAndItPlays) {
  // Small buffers, so that records reach the file soon.
  std::ofstream(root / "config.xml") << R"(<config><Application><Output bufferSize="64"/></Application></config>)";
  const pid_t killed = Start("wait 800\nkey enter\nwait 60000\n");
  ASSERT_GT(killed, 0);
  // Until a few buffers are in the file (20 s at most). A file seen may be gone at the next look:
  // the writer makes a test file while the graph is built and deletes it again as empty.
  for (int round = 0; round < 2000; ++round) {
    const std::vector<fs::path> captures = Captures();
    std::error_code gone;
    if (captures.size() == 1 && fs::file_size(captures[0], gone) > 3 * 32 * 1024 && !gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  EXPECT_EQ(Wait(killed), -1);
  std::vector<fs::path> captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  ASSERT_NE(captures[0].filename().string().find("7777"), std::string::npos) << "left under the placeholder";
  const auto left = fs::file_size(captures[0]);

  // Playback of the only record, from the main menu.
  const pid_t next = Start("wait 800\nkey down\nkey enter\nwait 800\nkey f1\nwait 1500\nshot playing.png\nquit\n");
  ASSERT_GT(next, 0);
  EXPECT_EQ(Wait(next), 0);
  captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  const fs::path repaired = captures[0];
  EXPECT_EQ(repaired.filename().string().find("7777"), std::string::npos) << "named as a close names it";

  FILE* f = std::fopen(repaired.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CptHeader header{};
  ASSERT_TRUE(CaptureFile::ReadHeader(f, header));
  const ULONGLONG length = fs::file_size(repaired);
  const CaptureFile::RecordRun run = CaptureFile::WholeRecords(f, length);
  std::fclose(f);
  EXPECT_GT(run.records, 0u);
  EXPECT_EQ(run.end, length) << "nothing after the last whole record";
  EXPECT_LE(length, left);
  // The test camera's 30 frames a second are paced to 10: the records' frame time is 100 ms.
  EXPECT_EQ(header.frameTime, 100000u);
  EXPECT_EQ(header.endTime, header.startTime + ULONGLONG{run.records} * 1000000);

  const std::string log = ReadText(root / "log.txt");
  EXPECT_NE(log.find("Repaired file: '"), std::string::npos);
  EXPECT_LT(log.find("Repaired file: '"), log.find("Starting movie playback")) << "repaired before the list";
  EXPECT_NE(log.find("Playback started"), std::string::npos) << log;
  EXPECT_EQ(log.find("Incorrect file header"), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "playing.png"));
}

}  // namespace
