// The recorder program interrupted from outside: ended by a system shutdown, Ctrl+C or a closed
// terminal as Exit ends it, whatever it shows; killed outright during a recording, the next start
// finds the user's power time-outs again.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <CaptureFile.h>

#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

using InterruptionTest = ProgramFixture;

// The text of one value line of the registry file ("dword:0000003c"), empty when it is missing.
std::string RegistryValue(const std::string& registry, const std::string& name) {
  const std::string key = "\"" + name + "\"=";
  const size_t at = registry.find(key);
  if (at == std::string::npos) return "";
  const size_t end = registry.find('\n', at);
  return registry.substr(at + key.size(), end - at - key.size());
}

// Waits (20 s at most) until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  for (int round = 0; round < 2000; ++round) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The registry shows the time-outs off, that is the recording runs.
bool TimeoutsOff(const fs::path& root) {
  return RegistryValue(ReadText(root / "registry.txt"), "BattUserIdle") == "dword:00000000";
}

// The user's time-outs as the factory registry has them, and no copy of them left.
void ExpectUserTimeouts(const fs::path& root) {
  const std::string registry = ReadText(root / "registry.txt");
  EXPECT_EQ(RegistryValue(registry, "BattUserIdle"), "dword:0000003c") << registry;
  EXPECT_EQ(RegistryValue(registry, "BattSystemIdle"), "dword:000000b4");
  EXPECT_EQ(RegistryValue(registry, "BattSuspend"), "dword:0000012c");
  EXPECT_EQ(RegistryValue(registry, "SavedTimeouts"), "") << "no copy left after a clean end";
}

// A moment recorded, stopped, and the records list shown (Playback from the main menu).
constexpr const char* kRecordThenList =
    "wait 800\nkey enter\nwait 1500\nkey f1\nwait 800\nkey down\nkey enter\nwait 800\n";

TEST_F(InterruptionTest, EndSignalsEndTheProgramAsExitDoes) {
  struct Row {
    const char* label;
    int signo;
    std::string script;
    std::function<bool(const fs::path&)> ready;  // the state to interrupt
  };
  const Row rows[] = {
      {"SIGTERM during a recording", SIGTERM, "wait 800\nkey enter\nwait 60000\n",
       [](const fs::path& root) {
         // The first frame is on its way into the file.
         return TimeoutsOff(root) && ReadText(root / "log.txt").find("writeHeader( width") != std::string::npos;
       }},
      {"SIGINT during a playback", SIGINT,
       std::string(kRecordThenList) + "key f1\nwait 500\nshot playing.png\nwait 60000\n",
       [](const fs::path& root) { return fs::exists(root / "playing.png"); }},
      // Tap on Delete; the question stays up.
      {"SIGHUP while the delete question is up", SIGHUP,
       std::string(kRecordThenList) + "tap 320 453\nwait 300\nshot asked.png\nwait 60000\n",
       [](const fs::path& root) { return fs::exists(root / "asked.png"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NewRoot();
    const pid_t pid = Start(row.script);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return row.ready(root); }));
    ASSERT_EQ(kill(pid, row.signo), 0);
    ASSERT_EQ(WaitWithin(pid, 20000), 0) << "ended by itself, not by the signal, and soon";

    const std::vector<fs::path> captures = Captures();
    ASSERT_EQ(captures.size(), 1u) << "the recording stays";
    EXPECT_EQ(captures[0].filename().string().find("7777"), std::string::npos) << "closed and named";
    EXPECT_GT(fs::file_size(captures[0]), 32u);
    ExpectUserTimeouts(root);
    EXPECT_NE(ReadText(root / "log.txt").find("Closing config"), std::string::npos) << "the normal shutdown";
  }
}

// The file-size limit (`ulimit -f`) is a maximum file size: the program is not killed by the
// limit's signal, and the recording goes on over several files, each started before a record would
// pass the limit, with every frame the writer took in one of them and nothing refused.
TEST_F(InterruptionTest, AFileSizeLimitSplitsTheRecording) {
  constexpr rlim_t kLimit = 128 * 1024;
  // Small buffers, so that the writes of a capture file reach the limit soon.
  std::ofstream(root / "config.xml") << R"(<config><Application><Output bufferSize="64"/></Application></config>)";
  const pid_t pid = Start("wait 800\nkey enter\nwait 8000\nkey f1\nwait 800\nkey app4\n", kLimit);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitWithin(pid, 30000), 0);
  const std::string log = ReadText(root / "log.txt");
  EXPECT_EQ(log.find("Recording ended by the graph"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to write file"), std::string::npos) << log;

  struct File {
    CptHeader header{};
    DWORD records = 0;
  };
  std::vector<File> files;
  for (const fs::path& capture : Captures()) {
    SCOPED_TRACE(capture.filename().string());
    EXPECT_EQ(capture.filename().string().find("7777"), std::string::npos) << "closed and named";
    const ULONGLONG length = fs::file_size(capture);
    EXPECT_LE(length, kLimit);
    FILE* f = std::fopen(capture.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    File file;
    ASSERT_TRUE(CaptureFile::ReadHeader(f, file.header));
    const CaptureFile::RecordRun run = CaptureFile::WholeRecords(f, length);
    std::fclose(f);
    EXPECT_EQ(run.end, length) << "whole records only";
    file.records = run.records;
    files.push_back(file);
  }
  ASSERT_GE(files.size(), 3u) << "several files";
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.header.startTime < b.header.startTime; });
  DWORD records = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    records += files[k].records;
    if (k + 1 < files.size()) {
      EXPECT_EQ(files[k].header.endTime, files[k + 1].header.startTime) << k;
    }
  }
  // Each close says how many frames the writer took into the file.
  DWORD taken = 0;
  const std::string info = "  - file info: ";
  for (size_t at = log.find(info); at != std::string::npos; at = log.find(info, at + 1)) {
    const size_t in = log.find(" data bytes in ", at);
    taken += static_cast<DWORD>(std::stoul(log.substr(in + 15)));
  }
  EXPECT_EQ(records, taken) << "no frame lost at the switches";
}

TEST_F(InterruptionTest, AKillDuringARecordingLeavesThePowerTimeOutsToTheNextStart) {
  const pid_t killed = Start("wait 800\nkey enter\nwait 60000\n");
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(WaitFor([&] { return TimeoutsOff(root); }));
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  EXPECT_EQ(Wait(killed), -1);

  // The next run records and exits as a driver does.
  const pid_t next = Start("wait 800\nkey enter\nwait 1500\nkey f1\nwait 500\nkey app4\n");
  ASSERT_GT(next, 0);
  EXPECT_EQ(Wait(next), 0);
  ExpectUserTimeouts(root);
  EXPECT_NE(ReadText(root / "log.txt").find("Restoring the power time-outs that an interrupted run left off"),
            std::string::npos);
}

}  // namespace

namespace {

using namespace program_test;

// Pipes, and links whose targets are gone, in the storage folder under capture files' names, one
// under a placeholder name and one under a finished name, are no capture files (a link is judged by
// itself, not by its target): the start-up repair, the storage check's sizes, the storage cleaner
// and the records list pass over them and say so, with no failure to open or repair one in the log,
// and a SIGTERM ends the program as ever.
TEST_F(InterruptionTest, PipesUnderCaptureNamesAreLeftAlone) {
  struct Row {
    const char* label;
    bool (*make)(const fs::path& at);
    bool (*still)(const fs::path& at);  // it is there as it was made
  };
  const Row rows[] = {
      {"pipes", [](const fs::path& at) { return mkfifo(at.c_str(), 0600) == 0; },
       [](const fs::path& at) { return fs::is_fifo(at); }},
      {"dangling links",
       [](const fs::path& at) { return symlink((at.parent_path() / "gone").c_str(), at.c_str()) == 0; },
       [](const fs::path& at) { return fs::is_symlink(fs::symlink_status(at)) && !fs::exists(at); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (&row != &rows[0]) NewRoot();
    // A store size, so that the cleaner runs at each file.
    std::ofstream(root / "config.xml")
        << R"(<config><Application><Output maxFileSize="1024" maxTotalSize="100"/></Application></config>)";
    const fs::path store = root / "TrovenaVideo";
    fs::create_directories(store);
    const fs::path entries[] = {store / "capture 2011.01.31 12-30-05 - 7777.77.77 77-77-77.cpt",
                                store / "capture 2011.01.31 12-30-05 - 2011.01.31 12-40-05.cpt"};
    for (const fs::path& entry : entries) ASSERT_TRUE(row.make(entry)) << entry;

    const pid_t pid = Start(std::string(kRecordThenList) + "wait 60000\n");
    ASSERT_GT(pid, 0);
    const auto logged = [&](const std::string& line) { return ReadText(root / "log.txt").find(line) != std::string::npos; };
    EXPECT_TRUE(WaitFor([&] { return logged("Not listed, not a regular file: '"); })) << "the records list is shown";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(WaitWithin(pid, 20000), 0) << "ended by itself, soon";

    for (const fs::path& entry : entries) EXPECT_TRUE(row.still(entry)) << entry;
    const std::string log = ReadText(root / "log.txt");
    EXPECT_NE(log.find("Not repaired, not a regular file: '"), std::string::npos) << log;
    EXPECT_NE(log.find("Not a regular file, its size is not counted: '"), std::string::npos) << log;
    EXPECT_NE(log.find("Cleaning file storage"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to repair file"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot find the file specified"), std::string::npos) << log;
    std::vector<fs::path> recorded;
    for (const fs::path& capture : Captures())
      if (fs::is_regular_file(fs::symlink_status(capture))) recorded.push_back(capture);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].filename().string().find("7777"), std::string::npos) << "closed and named";
  }
}

}  // namespace
