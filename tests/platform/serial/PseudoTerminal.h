// A pseudo-terminal pair for tests: the slave is a real terminal device that the comm layer opens
// by path; the test plays the receiver on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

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

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};
