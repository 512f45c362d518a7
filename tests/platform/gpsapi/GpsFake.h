// A real gpsd fed by gpsfake with an NMEA log, on a free loopback port, for the length of a test.
// ok() is false (and why() says what failed) where gpsd cannot be started on this machine.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

class GpsFake {
 public:
  explicit GpsFake(const std::string& log) {
    if (access("/usr/bin/gpsfake", X_OK) != 0 || access("/usr/sbin/gpsd", X_OK) != 0) {
      why_ = "gpsfake or gpsd is not installed (Debian packages gpsd, gpsd-clients)";
      return;
    }
    port_ = FreePort();
    if (port_ == 0) {
      why_ = "no free loopback port";
      return;
    }
    const std::string port = std::to_string(port_);
    const char* argv[] = {"/usr/bin/gpsfake", "-q", "-c", "0.05", "-P", port.c_str(), log.c_str(),
                          nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    // Its own process group, so that the gpsd it starts goes with it.
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attrs, 0);
    const int spawned = posix_spawn(&pid_, argv[0], &files, &attrs, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attrs);
    if (spawned != 0) {
      why_ = "gpsfake could not be started";
      pid_ = 0;
      return;
    }
    pgid_ = pid_;
    // gpsd listens once gpsfake has set it up; give a slow machine 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        why_ = "gpsfake ended before gpsd listened";
        return;
      }
      if (Listening()) {
        ok_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "gpsd did not listen within 30 s";
  }
  ~GpsFake() { Stop(); }
  GpsFake(const GpsFake&) = delete;
  GpsFake& operator=(const GpsFake&) = delete;

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Ends gpsfake and the gpsd it started.
  void Stop() {
    if (pgid_ == 0) return;
    kill(-pgid_, SIGTERM);
    for (int i = 0; pid_ != 0 && i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pgid_, SIGKILL);
    if (pid_ != 0) waitpid(pid_, nullptr, 0);
    pid_ = 0;
    pgid_ = 0;
    ok_ = false;
  }

  // A loopback port nobody listens on.
  static uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
    return port;
  }

 private:
  bool Listening() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return up;
  }

  pid_t pid_ = 0;
  pid_t pgid_ = 0;
  uint16_t port_ = 0;
  bool ok_ = false;
  std::string why_;
};
