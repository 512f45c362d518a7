// The recorder program end to end: copied with the codec library into a fresh root (so that root
// is its program folder), started headless with a script that records a moment on the test camera
// and exits with the application key; it leaves a capture file and its log there. A second start
// while it runs hands over and ends at once; a script that cannot be read ends it at its start.
#include <sched.h>

#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

using ProgramTest = ProgramFixture;

TEST_F(ProgramTest, RecordsAMomentAndExitsCleanly) {
  // The menu appears after the start timer; Record is the first menu button below the logo.
  const pid_t pid = Start(
      "wait 800\n"
      "key enter\n"
      "wait 1500\n"
      "key f1\n"
      "wait 500\n"
      "key app4\n");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 0);

  const std::vector<fs::path> captures = Captures();
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_GT(fs::file_size(captures.front()), 32u) << "frames after the header";

  const std::string log = ReadText(root / "log.txt");
  EXPECT_NE(log.find("+++ Trovena v.2.3.2"), std::string::npos);
  EXPECT_NE(log.find("Running message loop"), std::string::npos) << "the recording ran";
  EXPECT_NE(log.find("Closing config"), std::string::npos) << "the program went down in order";
}

TEST_F(ProgramTest, ASecondStartHandsOverAndEnds) {
  // The first instance waits for the second start, which the test makes between the two lines.
  const pid_t first = Start("wait 3000\nkey app4\n");
  ASSERT_GT(first, 0);
  // The first instance holds the folder once its request pipe exists, and has started its log
  // once the dialog's video window is being made.
  while (!fs::exists(root / "trovena.pipe") ||
         ReadText(root / "log.txt").find("Creating window") == std::string::npos)
    sched_yield();
  const std::string logBefore = ReadText(root / "log.txt");
  const pid_t second = Start("");
  EXPECT_EQ(Wait(second), 0);
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(ReadText(root / "log.txt").rfind("+++ Trovena v.2.3.2"), logBefore.find("+++ Trovena v.2.3.2"))
      << "the second start wrote nothing into the log";
}

// A script that cannot be played leaves nothing to drive or end the program: it says so in one
// line and ends at once.
TEST_F(ProgramTest, AScriptThatCannotBeReadEndsTheProgram) {
  const struct {
    const char* label;
    const char* setting;  // TROVENA_SCRIPT; null: the script Start writes
    const char* said;     // the line on stderr after "script: " (and the written script's path)
  } rows[] = {
      {"a missing file", "missing.txt", "cannot read missing.txt (No such file or directory)"},
      {"a folder", "TrovenaVideo", "cannot read TrovenaVideo (Is a directory)"},
      {"a line that is no command", nullptr, ":2 cannot be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    NewRoot();
    fs::create_directory(root / "TrovenaVideo");
    errors = root / "errors.txt";
    environment.clear();
    if (row.setting) environment.push_back(std::string("TROVENA_SCRIPT=") + row.setting);
    const std::string written = (root / "script.txt").string();
    const pid_t pid = Start("wait 100\nfly away\nkey app4\n");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitWithin(pid, 20000), 2) << "ended by itself, at once and not as a clean exit";
    EXPECT_EQ(ReadText(errors), "script: " + (row.setting ? "" : written) + row.said + "\n");
  }
}

// A TROVENA_CAMERA that gives no camera is said at the start, as a bad screen size is, and once:
// not again when the program looks for its camera.
TEST_F(ProgramTest, ACameraSettingThatGivesNoCameraIsSaidAtTheStart) {
  const struct {
    const char* label;
    const char* script;
  } rows[] = {
      {"nothing looks for the camera", "wait 800\nkey app4\n"},
      {"Record looks for it again", "wait 800\nkey enter\nwait 800\nkey enter\nwait 300\nkey app4\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    NewRoot();
    errors = root / "errors.txt";
    environment = {"TROVENA_CAMERA=bogus"};
    const pid_t pid = Start(row.script);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0);
    // Lines of the program's own: a sanitizer build adds its summary at the exit.
    const std::string said = ReadText(errors);
    const std::string line = "camera: TROVENA_CAMERA=bogus is not test or a V4L2 capture device; no camera\n";
    EXPECT_EQ(said.find(line), 0u) << said;
    EXPECT_EQ(said.find("camera: ", 1), std::string::npos) << "said once: " << said;
    EXPECT_TRUE(Captures().empty());
  }
}

}  // namespace
