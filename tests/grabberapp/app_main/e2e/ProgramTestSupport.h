// The recorder program in a fresh root of its own (copied there with the codec library, so that
// root is its program folder), started headless on the test camera with a script.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace program_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramFixture : public ::testing::Test {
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
  // The exit code, or -1 when the program did not exit by itself.
  static int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The capture files of the storage folder.
  std::vector<fs::path> Captures() const {
    std::vector<fs::path> captures;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root / "TrovenaVideo", ignored))
      if (entry.path().extension() == ".cpt") captures.push_back(entry.path());
    return captures;
  }

  fs::path root;
};

}  // namespace program_test
