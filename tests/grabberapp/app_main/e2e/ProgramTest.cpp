// The recorder program end to end: copied with the codec library into a fresh root (so that root
// is its program folder), started headless with a script that records a moment on the test camera
// and exits with the application key; it leaves a capture file and its log there. A second start
// while it runs hands over and ends at once.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trovena_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* file : {"trovena", "libvideolib.so"})
      fs::copy_file(fs::path(TROVENA_BIN_DIR) / file, root / file);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Starts the program with the script; its pid.
  pid_t Start(const std::string& script) {
    std::ofstream(root / "script.txt") << script;
    std::vector<std::string> env = {"TROVENA_ROOT=" + root.string(), "TROVENA_PRESENTER=headless",
                                    "TROVENA_CAMERA=test", "TROVENA_SCRIPT=" + (root / "script.txt").string(),
                                    "TROVENA_SCREEN=480x640"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TROVENA_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
          entry.rfind("WAYLAND_DISPLAY=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (root / "trovena").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root;
};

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

  std::vector<fs::path> captures;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root / "TrovenaVideo", ignored))
    if (entry.path().extension() == ".cpt") captures.push_back(entry.path());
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

}  // namespace
