// The recorder in an SDL window on an X server of the test's own (Xvfb), losing that window from
// outside during a recording: destroyed (a window manager's force close), its connection killed,
// or the whole display gone. Each ends the program as Exit does: the file closed and named, the
// normal shutdown, exit code 0. Skipped where Xvfb or xdotool is not installed (scripts/setup
// installs both).
#include <fcntl.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

// Runs a program found on PATH and waits for it; its exit code, 127 when it cannot be started.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 127;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when a program of that name is on PATH.
bool Installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// An Xvfb on a display it picks itself, ended with the object (or earlier by Stop).
class XServer {
 public:
  ~XServer() { Stop(); }

  // The display's name (":5"), empty when no server could be started.
  std::string Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char three[] = "3";
    char noTcp[] = "-nolisten";
    char tcp[] = "tcp";
    char screen[] = "-screen";
    char zero[] = "0";
    char size[] = "1024x768x24";
    char* argv[] = {program, displayFd, three, noTcp, tcp, screen, zero, size, nullptr};
    const bool spawned = posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    // The server writes the display number once it accepts connections; it closes the pipe when it fails.
    while (spawned && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!spawned) pid_ = -1;
    if (number.empty()) Stop();
    return number.empty() ? "" : ":" + number;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits (20 s at most) until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  for (int round = 0; round < 2000; ++round) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

using WindowLossTest = ProgramFixture;

TEST_F(WindowLossTest, ALostWindowOrDisplayEndsTheProgramAsExitDoes) {
  if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  struct Row {
    const char* label;
    std::function<void(XServer&, const std::string& display)> lose;
  };
  const auto xdotool = [](const char* command) {
    return [command](XServer&, const std::string& display) {
      EXPECT_EQ(RunProgram({"xdotool", "search", "--name", "^Trovena$", command}), 0) << display;
    };
  };
  const Row rows[] = {
      {"the window destroyed", xdotool("windowclose")},
      {"the program's connection killed", xdotool("windowkill")},
      {"the display gone", [](XServer& server, const std::string&) { server.Stop(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NewRoot();
    XServer server;
    const std::string display = server.Start();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // xdotool finds the window through the test's own environment.
    setenv("DISPLAY", display.c_str(), 1);
    // The window's system libraries (D-Bus, Mesa) keep memory to the end, which a sanitizer build's
    // leak check would report as the program's exit code.
    environment = {"TROVENA_PRESENTER=sdl", "DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"};
    const pid_t pid = Start("wait 800\nkey enter\nwait 60000\n");
    ASSERT_GT(pid, 0);
    // The first frame is on its way into the file.
    ASSERT_TRUE(WaitFor([&] { return ReadText(root / "log.txt").find("writeHeader( width") != std::string::npos; }));
    row.lose(server, display);
    EXPECT_EQ(WaitWithin(pid, 20000), 0) << "ended by itself and soon";
    unsetenv("DISPLAY");

    const std::vector<fs::path> captures = Captures();
    ASSERT_EQ(captures.size(), 1u) << "the recording stays";
    EXPECT_EQ(captures[0].filename().string().find("7777"), std::string::npos) << "closed and named";
    EXPECT_GT(fs::file_size(captures[0]), 32u);
    EXPECT_NE(ReadText(root / "log.txt").find("Closing config"), std::string::npos) << "the normal shutdown";
  }
}

}  // namespace
