// A pseudo-terminal pair for tests: the slave is a real terminal device that the comm layer opens
// by path; the test plays the receiver on the master. DeviceLink is a device name that outlives
// the terminal behind it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class PseudoTerminal {
 public:
  PseudoTerminal() {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
  }
  ~PseudoTerminal() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The test's own slave descriptor: keeps the terminal alive and shows its settings.
  int slave() const { return slave_; }

  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads exactly n bytes from the master, or fewer when nothing more comes within 10 s.
  std::string Read(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10000) <= 0) break;
      char buffer[256];
      const ssize_t got = read(master_, buffer, std::min(sizeof buffer, n - out.size()));
      if (got <= 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }

  // Raw from the start, so that what the receiver sends before the port opens the terminal waits
  // in it unchanged (a fresh pseudo-terminal echoes and collects lines).
  bool MakeRaw() {
    termios t{};
    if (tcgetattr(slave_, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(slave_, TCSANOW, &t) == 0;
  }

  termios SlaveSettings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  // The receiver goes away: the slave side hangs up.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // The receiver goes away and the test lets go of the terminal as well: once nobody else holds it,
  // its number goes to the next terminal that anyone opens.
  void Release() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A device path that stays while the device behind it changes, as the name of a USB receiver does
// when it is plugged out and in again: a symbolic link in a folder of its own, re-pointed at each
// new terminal in one step.
class DeviceLink {
 public:
  DeviceLink() {
    char pattern[] = "/tmp/trovena-device-XXXXXX";
    if (mkdtemp(pattern)) {
      folder_ = pattern;
      path_ = folder_ + "/receiver";
    }
  }
  ~DeviceLink() {
    if (folder_.empty()) return;
    unlink(path_.c_str());
    unlink((path_ + ".new").c_str());
    rmdir(folder_.c_str());
  }
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  const std::string& path() const { return path_; }
  bool PointAt(const std::string& device) {
    if (folder_.empty()) return false;
    const std::string next = path_ + ".new";
    unlink(next.c_str());
    return symlink(device.c_str(), next.c_str()) == 0 && std::rename(next.c_str(), path_.c_str()) == 0;
  }

 private:
  std::string folder_;
  std::string path_;
};
