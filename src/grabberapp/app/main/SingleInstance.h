// Only one instance of the program runs: a later start hands over to the running one, which comes
// back to the front in full screen, and ends with exit code 0.
//
// Two checks: a top-level window titled "Trovena" in this process (the main dialog's title), and,
// across processes, a lock on a file in the program folder held by the running instance for its
// whole life. A later start that finds the lock taken writes a request into the running
// instance's request pipe beside it; the running instance's listener thread posts
// CGrabberAppDlg::WM_SHOWINSTANCE to its main dialog, whose UI thread does the rest. Anyone may
// write into the pipe: the listener reads whatever comes and only the request byte counts; it is
// stopped through a descriptor of its own, never through the pipe.
#pragma once

#include <string>
#include <thread>

// The window check: when a top-level window titled exactly "Trovena" exists, shows it normally and
// puts it in full screen (with a logger on "nul" while none exists) and returns true: the caller
// ends the process. False when there is none.
bool HandOverToRunningWindow();

class SingleInstance {
 public:
  // folder: POSIX path of the program folder, where the lock file and the request pipe live.
  explicit SingleInstance(const std::string& folder);
  // Stops the listener (without blocking, however full the pipe) and gives the lock up.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock and starts listening for later starts. False when another process (or another
  // SingleInstance of this one) holds it; true without a lock when the lock file cannot be made.
  [[nodiscard]] bool Acquire();
  // Asks the instance that holds the lock to come forward. False when no instance listens.
  bool SignalRunning() const;

  static constexpr const char* kLockName = "trovena.lock";
  static constexpr const char* kPipeName = "trovena.pipe";

 private:
  // The listener thread: reads the pipe until m_stopFd is signalled.
  void Listen();

  std::string m_folder;
  int m_lockFd = -1;  // holds the lock while open
  int m_pipeFd = -1;  // the request pipe, read by the listener
  int m_stopFd = -1;  // an eventfd: the destructor signals it, the listener ends on it
  std::thread m_listener;
};
