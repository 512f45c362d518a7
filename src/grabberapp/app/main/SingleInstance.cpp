// The single-instance checks: the title of the main dialog in this process, a file lock and a
// request pipe across processes.
#include "SingleInstance.h"

#include <ce/user.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>

#include "FullScreen.h"
#include "GrabberAppDlg.h"
#include "Log.h"

namespace {

constexpr char kShow = 's';

std::string Join(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool HandOverToRunningWindow() {
  HWND found = FindWindowW(nullptr, L"Trovena");
  if (!found) return false;
  // The full-screen code logs; the new start must not touch the running instance's log.
  std::unique_ptr<Log> log;
  if (!Log::instance()) log = std::make_unique<Log>("nul", false);
  ShowWindow(found, SW_SHOWNORMAL);
  InitFullScreen(found);
  SetFullScreen(true);
  return true;
}

SingleInstance::SingleInstance(const std::string& folder) : m_folder(folder) {}

SingleInstance::~SingleInstance() {
  if (m_listener.joinable()) {
    // An eventfd write does not block; the listener wakes on it whatever the pipe holds.
    const uint64_t stop = 1;
    while (write(m_stopFd, &stop, sizeof stop) < 0 && errno == EINTR) {
    }
    m_listener.join();
  }
  if (m_stopFd >= 0) close(m_stopFd);
  if (m_pipeFd >= 0) close(m_pipeFd);
  if (m_lockFd >= 0) close(m_lockFd);  // gives the lock up
}

bool SingleInstance::Acquire() {
  if (m_lockFd >= 0) return true;
  const int fd = open(Join(m_folder, kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A folder where no lock can be made runs unguarded rather than not at all.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  m_lockFd = fd;

  // The request pipe: made anew when something else has its name.
  const std::string pipe = Join(m_folder, kPipeName);
  struct stat st {};
  if (lstat(pipe.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode)) unlink(pipe.c_str());
  if (mkfifo(pipe.c_str(), 0600) != 0 && errno != EEXIST) return true;  // locked, but not reachable
  // Read and write: the open does not wait for a writer and the pipe never reads end-of-file.
  // Non-blocking, so that the listener only reads what poll found.
  m_pipeFd = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  if (m_pipeFd >= 0 && m_stopFd >= 0) {
    try {
      m_listener = std::thread(&SingleInstance::Listen, this);
    } catch (const std::exception&) {
      // No listener: later starts find nobody reading and start on their own.
    }
  }
  if (!m_listener.joinable()) {
    if (m_pipeFd >= 0) close(m_pipeFd);
    if (m_stopFd >= 0) close(m_stopFd);
    m_pipeFd = m_stopFd = -1;
  }
  return true;
}

bool SingleInstance::SignalRunning() const {
  const int fd = open(Join(m_folder, kPipeName).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const char show = kShow;
  const bool written = write(fd, &show, 1) == 1;
  close(fd);
  return written;
}

void SingleInstance::Listen() {
  for (;;) {
    pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_pipeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (!(fds[1].revents & POLLIN)) continue;
    // Everything that is there; one request among it brings the dialog forward once.
    char bytes[512];
    bool show = false;
    for (;;) {
      const ssize_t n = read(m_pipeFd, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) show = show || bytes[i] == kShow;
    }
    if (!show) continue;
    if (HWND dialog = FindWindowW(nullptr, L"Trovena"))
      PostMessageW(dialog, CGrabberAppDlg::WM_SHOWINSTANCE, 0, 0);
  }
}
