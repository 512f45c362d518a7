// The end signals: SIGTERM, SIGINT and SIGHUP turned into a quit of the UI thread through a pipe
// and a watcher thread; SIGXFSZ and SIGPIPE ignored.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>

#include "WindowSystem.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr unsigned char kStopWatcher = 0;  // any other byte is a signal number

// Written by Watch and Stop (under g_lock), read by the handler: the pipe's write end is set
// before the handlers are installed and closed only after they are gone. The watcher is held by a
// pointer that no static destructor meets: a library that ends the process with exit() while it
// runs (Xlib on a lost display) must not find a joinable std::thread on its way out.
std::mutex g_lock;
int g_pipe[2] = {-1, -1};
std::thread* g_watcher = nullptr;

// Async-signal-safe: one write; errno is the interrupted code's.
void OnEndSignal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}

void WatchPipe(int readEnd, DWORD uiThread) {
  for (;;) {
    unsigned char byte = kStopWatcher;
    const ssize_t n = read(readEnd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kStopWatcher) return;
    PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
  }
}

void SetDisposition(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int blocked : kEndSignals) sigaddset(&action.sa_mask, blocked);
  action.sa_flags = SA_RESTART;
  sigaction(signo, &action, nullptr);
}

}  // namespace

namespace ce::desktop {

void WatchEndSignals() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_watcher) return;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  // A signal that comes while the pipe is full is one of many: it need not wait.
  fcntl(g_pipe[1], F_SETFL, fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
  const DWORD uiThread = GetCurrentThreadId();
  {
    // The queue exists before the first signal can be posted to it.
    ce::user::System& s = ce::user::System::Get();
    std::lock_guard<std::mutex> queueGuard(s.lock);
    s.QueueOf(uiThread);
  }
  try {
    g_watcher = new std::thread(WatchPipe, g_pipe[0], uiThread);
  } catch (const std::exception&) {
    // No thread to be had: the signals keep their defaults.
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  for (int signo : kEndSignals) SetDisposition(signo, &OnEndSignal);
  SetDisposition(SIGXFSZ, SIG_IGN);
  // A write to a pipe or socket whose reader is gone (the X connection of a lost display) fails
  // with EPIPE, for its writer to handle.
  SetDisposition(SIGPIPE, SIG_IGN);
}

void StopEndSignals() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_watcher) return;
  for (int signo : kEndSignals) SetDisposition(signo, SIG_DFL);
  SetDisposition(SIGXFSZ, SIG_DFL);
  SetDisposition(SIGPIPE, SIG_DFL);
  const unsigned char stop = kStopWatcher;
  while (write(g_pipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  g_watcher->join();
  delete g_watcher;
  g_watcher = nullptr;
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace ce::desktop
