// A recording cut off as a power cut does (kill -9): its last file keeps the placeholder name and
// the header it had while written; the next start repairs it before anything else, and it plays.
// An export cut off so leaves no AVI file under its name, and the next export into that folder
// removes what it left.
#include <ce/files.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// The recording of the storage folder made about `bytes` long by repeating its records, as a long
// drive would have made it; the number of records.
DWORD Lengthen(const fs::path& capture, ULONGLONG bytes) {
  FILE* in = std::fopen(capture.c_str(), "rb");
  CptHeader header{};
  if (!in || !CaptureFile::ReadHeader(in, header)) {
    ADD_FAILURE() << "no capture file " << capture;
    if (in) std::fclose(in);
    return 0;
  }
  const CaptureFile::RecordRun run = CaptureFile::WholeRecords(in, fs::file_size(capture));
  std::vector<char> records(run.end - sizeof header);
  EXPECT_EQ(ce::ReadFileAt(in, sizeof header, records.data(), records.size()), records.size());
  std::fclose(in);
  const DWORD copies = static_cast<DWORD>(bytes / std::max<size_t>(records.size(), 1) + 1);
  header.endTime = CaptureFile::EndOfRecords(header.startTime, run.records * copies, header.frameTime);
  FILE* out = std::fopen(capture.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  if (!out) return 0;
  std::fwrite(&header, sizeof header, 1, out);
  for (DWORD i = 0; i < copies; ++i) std::fwrite(records.data(), records.size(), 1, out);
  std::fclose(out);
  return run.records * copies;
}

// Playback of the only record, the AVI button, OK in the folder tree: an export of the whole
// record into the root.
constexpr const char* kExport = "wait 800\nkey down\nkey enter\nwait 800\nkey f1\nwait 1500\ntap 590 335\nwait 1500\nkey f1\n";

// A whole AVI file of that many frames: its header written and its index there.
void ExpectWholeAvi(const fs::path& path, DWORD frames) {
  SCOPED_TRACE(path.string());
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  BYTE head[64] = {};
  EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  std::fclose(f);
  EXPECT_EQ(std::memcmp(head, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(head + 8, "AVI ", 4), 0);
  DWORD flags = 0, total = 0;
  std::memcpy(&flags, head + 44, 4);
  std::memcpy(&total, head + 48, 4);
  EXPECT_EQ(flags & 0x10u, 0x10u) << "it has its index";
  EXPECT_EQ(total, frames);
}

// Stops the program and waits until it stands still.
void Halt(pid_t pid) {
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
}

TEST_F(PowerCutTest, AnExportCutOffLeavesNoFinishedLookingFileAndTheNextOneCleansUp) {
  struct Row {
    const char* label;
    double done;  // the part of the output written when the power goes
  };
  const Row rows[] = {{"as the output appears", 0.0}, {"halfway through the frames", 0.5}};
  const pid_t recorder = Start("wait 800\nkey enter\nwait 1500\nkey f1\nwait 800\nquit\n");
  ASSERT_GT(recorder, 0);
  ASSERT_EQ(Wait(recorder), 0);
  ASSERT_EQ(Captures().size(), 1u);
  constexpr ULONGLONG kLength = 48u << 20;
  const DWORD records = Lengthen(Captures()[0], kLength);
  // The root's files of the output (its name ends in ".avi", also under a temporary name), and
  // the most any of them holds.
  const auto outputs = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().filename().string().find(".avi") != std::string::npos) found.push_back(entry.path());
    return found;
  };
  const auto written = [&] {
    ULONGLONG most = 0;
    for (const fs::path& output : outputs()) {
      std::error_code gone;
      const auto size = fs::file_size(output, gone);
      if (!gone) most = std::max<ULONGLONG>(most, size);
    }
    return most;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const fs::path& output : outputs()) fs::remove(output);
    fs::remove(root / "log.txt");

    const pid_t killed = Start(std::string(kExport) + "wait 60000\n");
    ASSERT_GT(killed, 0);
    for (int round = 0; round < 200000 && outputs().empty(); ++round)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_FALSE(outputs().empty()) << "no export seen";
    // The export goes on in short steps until it has written its part; the power goes while the
    // program stands still, so the moment is the one looked at.
    Halt(killed);
    while (written() < row.done * kLength) {
      ASSERT_EQ(kill(killed, SIGCONT), 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      Halt(killed);
    }
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    EXPECT_EQ(Wait(killed), -1);
    bool temporary = false;
    for (const fs::path& output : outputs()) {
      if (output.extension() == ".avi") ExpectWholeAvi(output, records);  // under a finished name
      temporary = temporary || output.extension() == ".part";
    }
    ASSERT_TRUE(temporary) << "the export was cut off";

    const pid_t next = Start(std::string(kExport) + "wait 1000\nquit\n");
    ASSERT_GT(next, 0);
    ASSERT_EQ(WaitWithin(next, 60000), 0);
    const std::vector<fs::path> left = outputs();
    ASSERT_EQ(left.size(), 1u) << "the export alone, what the cut left removed";
    EXPECT_EQ(left[0].extension(), ".avi");
    ExpectWholeAvi(left[0], records);
    const std::string log = ReadText(root / "log.txt");
    EXPECT_NE(log.find("Removing left-over output file: '"), std::string::npos) << log;
    EXPECT_NE(log.find("Conversion complete"), std::string::npos);
  }
}

}  // namespace
