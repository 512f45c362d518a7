// The recorder program in a fresh root of its own (copied there with the codec library, so that
// root is its program folder), started headless on the test camera with a script.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  void SetUp() override { NewRoot(); }
  void TearDown() override {
    // A program a failed check left running goes with its root.
    for (pid_t pid : running) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    running.clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A fresh root with the program in it (the one before is removed); for each row of a table.
  void NewRoot() {
    if (!root.empty()) TearDown();
    char pattern[] = "/tmp/trovena_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* file : {"trovena", "libvideolib.so"})
      fs::copy_file(fs::path(TROVENA_BIN_DIR) / file, root / file);
  }

  // Another program folder below the root, with the program in it: a second recorder that shares
  // the root (and, by its settings, a storage folder) with the first.
  fs::path ProgramFolder(const std::string& name) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    for (const char* file : {"trovena", "libvideolib.so"})
      fs::copy_file(fs::path(TROVENA_BIN_DIR) / file, folder / file);
    return folder;
  }

  // Starts the program with the script, in its root (or the program folder given); its pid. A
  // file-size limit (bytes) is set on the program alone.
  pid_t Start(const std::string& script, rlim_t fileSizeLimit = RLIM_INFINITY, const fs::path& programFolder = {}) {
    const fs::path home = programFolder.empty() ? root : programFolder;
    std::ofstream(home / "script.txt") << script;
    std::vector<std::string> env = {"TROVENA_ROOT=" + root.string(), "TROVENA_PRESENTER=headless",
                                    "TROVENA_CAMERA=test", "TROVENA_SCRIPT=" + (home / "script.txt").string(),
                                    "TROVENA_SCREEN=480x640"};
    const auto named = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    const auto given = [&](const std::string& entry) {
      return std::any_of(environment.begin(), environment.end(),
                         [&](const std::string& e) { return named(e) == named(entry); });
    };
    env.erase(std::remove_if(env.begin(), env.end(), given), env.end());
    env.insert(env.end(), environment.begin(), environment.end());
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TROVENA_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0 &&
          entry.rfind("WAYLAND_DISPLAY=", 0) != 0 && !given(entry))
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (home / "trovena").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (fileSizeLimit != RLIM_INFINITY) {
      // Between fork and exec only async-signal-safe calls: everything is prepared above.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      const std::string folder = home.string();
      const std::string errorsPath = errors.string();
      pid = fork();
      if (pid == 0) {
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || chdir(folder.c_str()) != 0) _exit(127);
        if (!errorsPath.empty()) {
          const int fd = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
        }
        execve(program.c_str(), argv, envp.data());
        _exit(127);
      }
      EXPECT_GT(pid, 0);
      if (pid > 0) running.push_back(pid);
      return pid;
    }
    // Run inside its root, so that a script's screenshots land there.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
    if (!errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) running.push_back(pid);
    return pid;
  }
  // The exit code, or -1 when the program did not exit by itself.
  int Wait(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // As Wait, but -2 when the program has not ended within the time (it is killed at the end).
  int WaitWithin(pid_t pid, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -2;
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
  std::vector<pid_t> running;  // started and not waited for
  // "NAME=value" entries that Start sets in place of its own ("TROVENA_PRESENTER=sdl", "DISPLAY=:5").
  std::vector<std::string> environment;
  // Where the program's stderr goes (a file written anew at each start); empty: the test's own.
  fs::path errors;
};

}  // namespace program_test
