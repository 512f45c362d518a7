// CreateProcess on posix_spawn: a waitable process handle that gives the exit code.
#include <ce/files.h>
#include <ce/handles.h>
#include <ce/kernel.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

class Process : public ce::KernelObject {
 public:
  explicit Process(pid_t pid) : KernelObject(ce::ObjectKind::Process), pid_(pid) {}

  bool IsWaitable() const override { return true; }
  bool IsSignaled() const override { return exited_; }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    return exited_ ? exitCode_ : STILL_ACTIVE;
  }

  bool Terminate(DWORD code) {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    if (exited_) return true;
    if (kill(pid_, SIGKILL) != 0) return false;
    terminatedWith_ = code;
    terminated_ = true;
    return true;
  }

  // The reaper thread: waits for the child and publishes its exit code.
  static void Reap(std::shared_ptr<Process> self) {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(self->pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    if (self->terminated_) {
      self->exitCode_ = self->terminatedWith_;
    } else if (r == self->pid_ && WIFEXITED(status)) {
      self->exitCode_ = DWORD(WEXITSTATUS(status));
    } else if (r == self->pid_ && WIFSIGNALED(status)) {
      self->exitCode_ = 0xC0000000u | DWORD(WTERMSIG(status));  // a fault status, as the device reports
    } else {
      self->exitCode_ = DWORD(-1);
    }
    self->exited_ = true;
    self->WakeWaiters();
  }

 private:
  const pid_t pid_;
  bool exited_ = false;        // guarded by WaitLock()
  DWORD exitCode_ = 0;         // guarded by WaitLock()
  bool terminated_ = false;    // guarded by WaitLock()
  DWORD terminatedWith_ = 0;   // guarded by WaitLock()
};

// Splits a command line at blanks; double quotes group and are removed.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::wstring current;
  bool quoted = false, any = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::string Utf8(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

std::shared_ptr<Process> ProcessOf(HANDLE h) {
  return ce::ReferenceHandleAs<Process>(h, ce::ObjectKind::Process);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCWSTR currentDir, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  // The device passes the arguments alone in the command line; without an application name the
  // first word of the command line names the program.
  std::vector<std::wstring> words = commandLine ? SplitCommandLine(commandLine) : std::vector<std::wstring>();
  std::string program;
  if (application && *application) {
    program = ce::ToPosixPath(application);
  } else if (!words.empty()) {
    program = ce::ToPosixPath(words.front());
    words.erase(words.begin());
  }
  std::vector<std::string> args;
  for (const std::wstring& w : words) args.push_back(Utf8(w.c_str()));
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder = currentDir && *currentDir ? ce::ToPosixPath(currentDir) : std::string();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // A signal this process ignores (SIGXFSZ while the end signals are watched) stays ignored
  // across exec: the new program starts with the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(rc == ENOENT || rc == ENOTDIR ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(rc));
    return FALSE;
  }

  auto process = std::make_shared<Process>(pid);
  std::thread(&Process::Reap, process).detach();
  HANDLE h = ce::InsertHandle(process);
  if (info) {
    info->hProcess = h;
    info->hThread = ce::InsertHandle(process);  // the primary thread ends with the process
    info->dwProcessId = DWORD(pid);
    info->dwThreadId = DWORD(pid);
  } else {
    CloseHandle(h);
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE h, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto p = ProcessOf(h);
  if (!p) return FALSE;
  *exitCode = p->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE h, UINT exitCode) {
  auto p = ProcessOf(h);
  if (!p) return FALSE;
  if (!p->Terminate(exitCode)) {
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}
