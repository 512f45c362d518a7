// Test helper: a call that would wait for ever in an open of a FIFO is let go after a time bound,
// so that the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Once `bound` has passed without Done(), opens the FIFO's other ends (a writer and a reader,
// without waiting) again and again, so that an open of it for reading or for writing returns; a
// write after its reader has gone then fails with EPIPE instead of ending the process.
class FifoRescue {
 public:
  explicit FifoRescue(std::string path, std::chrono::milliseconds bound = std::chrono::seconds(5))
      : m_path(std::move(path)), m_thread([this, bound] { Watch(bound); }) {}
  ~FifoRescue() { Done(); }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

  // Ends the watch; true when an open had to be let go.
  bool Done() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return m_rescued;
  }

 private:
  void Watch(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, bound, [this] { return m_done; })) return;
    m_rescued = true;
    std::signal(SIGPIPE, SIG_IGN);
    while (!m_done) {
      lock.unlock();
      // A writer opens without waiting only while a reader waits; a reader always does.
      const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      const int reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      lock.lock();
      m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
      if (writer >= 0) close(writer);
      if (reader >= 0) close(reader);
    }
  }

  const std::string m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;  // Done() to the watch
  bool m_done = false;             // guarded by m_mutex
  bool m_rescued = false;          // written by the watch before Done() joins it
  std::thread m_thread;
};
