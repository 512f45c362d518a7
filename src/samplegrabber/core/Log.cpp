// The process-wide logger and the error texts of HRESULTs and Win32 codes.
#include "Log.h"

#include <ce/files.h>

#include <atomic>
#include <cstdio>

thread_local constinit HRESULT __hares = S_OK;

namespace {

// The registered logger. Set and cleared on the UI thread while no other thread runs (start-up and
// shutdown); read by every thread that logs.
std::atomic<Log*> g_instance{nullptr};

// The bounded formatter's limit: a line never exceeds it.
constexpr size_t kMaxLine = 4095;

const char* Prefix(LogLevel level) {
  static const char* const kPrefixes[] = {"    ", "+++ ", "!!! ", "ERROR ", "ASSERT "};
  return level >= LL_Verbose && level <= LL_Assert ? kPrefixes[level] : "";
}

std::string SystemMessageText(HRESULT hr) {
  const DWORD code = static_cast<DWORD>(hr);
  // FormatMessage sets the last error when it has no text; the caller's last error stays as it was
  // so that a check message built after this one still reports the failure it was made for.
  const DWORD lastError = GetLastError();
  wchar_t buffer[1024] = {};
  const DWORD length =
      FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, ARRAYSIZE(buffer), nullptr);
  SetLastError(lastError);
  if (length == 0) {
    if (code >= 0x80040201u && code <= 0x8004FFFFu)
      return Util::StringUtil::format("IDispatch error #%d", static_cast<int>((code & 0xFFFF) - 0x200));
    return Util::StringUtil::format("Unknown error 0x%0lX", static_cast<unsigned long>(code));
  }
  std::wstring text(buffer, length < ARRAYSIZE(buffer) ? length : ARRAYSIZE(buffer) - 1);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return Util::ApiStringToCp1251(text);
}

}  // namespace

struct Log::Impl {
  // Serialises the file write, the flush and the debugger output of one line; held for nothing else.
  CRITICAL_SECTION lock;
  // Null when the file could not be opened: the logger still works, file writes have no effect.
  FILE* stream = nullptr;
};

Log::Log(const std::string& path, bool verbose) : m_path(path), m_verbose(verbose) {
  if (instance() != nullptr) {
    LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", "!instance");
    return;
  }
  m_impl = new Impl;
  InitializeCriticalSection(&m_impl->lock);
  // Only a regular file (or the null device), opened without waiting: a pipe under the name would
  // hold the start in its open, or any line later once its reader stops reading.
  m_impl->stream = ce::OpenRegularFileForWriting(ce::ToPosixPath(Util::Utf8ToApiString(path)));
  m_registered = true;
  g_instance.store(this);
}

Log::~Log() {
  if (!m_registered) {
    // A refused second logger owns nothing and leaves the registered one alone.
    if (instance() == nullptr)
      LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", "instance");
    return;
  }
  g_instance.store(nullptr);
  // A line still being written finishes before the stream goes away.
  EnterCriticalSection(&m_impl->lock);
  if (m_impl->stream != nullptr) fclose(m_impl->stream);
  m_impl->stream = nullptr;
  LeaveCriticalSection(&m_impl->lock);
  DeleteCriticalSection(&m_impl->lock);
  delete m_impl;
  m_impl = nullptr;
}

Log* Log::instance() { return g_instance.load(); }

void Log::Write(LogLevel level, const std::string& message, const std::string& location) {
  if (level == LL_Verbose && !m_verbose) return;
  if (m_impl == nullptr) return;

  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string line = Util::StringUtil::format("%02d:%02d:%02d %s%s\n", now.wHour, now.wMinute,
                                              now.wSecond, Prefix(level), message);
  // A line cut at the limit keeps its line feed, so it never runs into the next line.
  if (line.empty() || line.back() != '\n') {
    if (line.size() >= kMaxLine) line.back() = '\n';
    else line += '\n';
  }
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\n') line[i] = ' ';

  EnterCriticalSection(&m_impl->lock);
  if (m_impl->stream != nullptr) {
    fwrite(line.data(), 1, line.size(), m_impl->stream);
    fflush(m_impl->stream);
  }
  if (IsDebuggerPresent()) OutputDebugString(Util::Cp1251ToApiString(line).c_str());
  LeaveCriticalSection(&m_impl->lock);
}

void LogWrite(LogLevel level, const std::string& message, const std::string& location) {
  if (Log* log = Log::instance()) log->Write(level, message, location);
}

bool LogWillWrite(LogLevel level) {
  Log* log = Log::instance();
  return log != nullptr && (level != LL_Verbose || log->IsVerbose());
}

std::string GetErrorText(HRESULT hr) {
  return Util::StringUtil::format("0x%08X %s", static_cast<unsigned>(hr), SystemMessageText(hr));
}

std::string GetWin32ErrorText(long code) {
  return GetErrorText(code <= 0 ? static_cast<HRESULT>(code)
                                : static_cast<HRESULT>((static_cast<DWORD>(code) & 0xFFFF) | 0x80070000u));
}

// The last error is a 32-bit value that the device reads as a signed long.
std::string GetLastErrorText() { return GetWin32ErrorText(static_cast<LONG>(GetLastError())); }
