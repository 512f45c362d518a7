// The process-wide logger, the check-message macros and the error texts.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <string>

#include "Util.h"

enum LogLevel {
  LL_Verbose = 0,
  LL_Info = 1,
  LL_Warning = 2,
  LL_Error = 3,
  LL_Assert = 4,
};

class Log {
 public:
  // Registers itself unless a logger exists already (then it logs an assertion through the
  // registered one and stays inert). Opens the file truncated; anything there that is no regular
  // file (a pipe) but the null device is refused at once, and the logger runs without its file.
  Log(const std::string& path, bool verbose);
  // Releases and unregisters only when this is the registered instance.
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // The registered logger, or null.
  static Log* instance();

  // Appends one line ("%02d:%02d:%02d %s%s\n"); the message is Windows-1251 text. The location
  // is the call-site text of Util::FormatLocation; the line does not contain it.
  void Write(LogLevel level, const std::string& message, const std::string& location);

  bool IsVerbose() const { return m_verbose; }

 private:
  struct Impl;
  std::string m_path;
  bool m_verbose;
  bool m_registered = false;
  Impl* m_impl = nullptr;
};

// Writes through the registered logger; dropped when there is none.
void LogWrite(LogLevel level, const std::string& message, const std::string& location);
// True when a line of this level would be written (a logger exists and the level is not filtered).
bool LogWillWrite(LogLevel level);

// "0x%08X %s": the HRESULT and the system's message text (Windows-1251).
std::string GetErrorText(HRESULT hr);
// GetErrorText of the HRESULT made from a Win32 code (codes <= 0 unchanged).
std::string GetWin32ErrorText(long code);
// GetWin32ErrorText of the calling thread's last error.
std::string GetLastErrorText();

// The HRESULT of the most recent COM check, one per thread. constinit: no thread-local init
// wrapper, which also keeps GCC's null-reference sanitizer from misreading its address.
extern thread_local constinit HRESULT __hares;

// Starts COM (multithreaded) for the process; bit 0 of the state word says COM was initialised.
class Core {
 public:
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  static Core* instance();
  DWORD State() const { return m_state; }

 private:
  DWORD m_state = 1;
  bool m_registered = false;
};

namespace LogDetail {
// The qualified function name ("Config::MountFile") from __PRETTY_FUNCTION__.
std::string FunctionName(const char* prettyFunction);
// Turns the preprocessor's spelling of a condition into the device's ("__null" reads 0).
std::string ConditionText(const char* expanded);
void Failed(const char* prettyFunction, const char* file, int line, const std::string& message,
            const char* expandedCondition);
void FailedCom(const char* prettyFunction, const char* file, int line, const std::string& message,
               const char* expandedCall);
}  // namespace LogDetail

#define LOG_STRINGIZE_(...) #__VA_ARGS__
#define LOG_STRINGIZE(...) LOG_STRINGIZE_(__VA_ARGS__)

#define LOG_LOCATION() \
  Util::FormatLocation(LogDetail::FunctionName(__PRETTY_FUNCTION__), __FILE__, __LINE__)

// LOG(level, format, args...): one line through the registered logger. Formatting happens only
// when the line will be written.
#define LOG(level, ...)                                                                   \
  do {                                                                                    \
    if (LogWillWrite(level))                                                              \
      LogWrite(level, Util::StringUtil::format(__VA_ARGS__), LOG_LOCATION());             \
  } while (0)
#define LOGV(...) LOG(LL_Verbose, __VA_ARGS__)
#define LOGI(...) LOG(LL_Info, __VA_ARGS__)
#define LOGW(...) LOG(LL_Warning, __VA_ARGS__)
#define LOGE(...) LOG(LL_Error, __VA_ARGS__)
#define LOGA(...) LOG(LL_Assert, __VA_ARGS__)

// The check forms. Each is an expression that is true when the check passed; a failed check writes
// one LL_Assert line and execution goes on. The condition text is the expanded source text.
//
// Plain assertion: "Assert failed.\nCondition: " + condition.
#define CHECK(...)                                                                         \
  (static_cast<bool>(__VA_ARGS__) ||                                                      \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed",           \
                      LOG_STRINGIZE(__VA_ARGS__)),                                        \
    false))

// Assertion with its own message: message + ".\nCondition: " + condition.
#define CHECK_MSG(cond, ...)                                                               \
  (static_cast<bool>(cond) ||                                                             \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__,                            \
                      Util::StringUtil::format(__VA_ARGS__), LOG_STRINGIZE(cond)),        \
    false))

// Failed platform call: call text as written + " failed: " + last error text.
#define CHECK_API(...)                                                                     \
  (static_cast<bool>(__VA_ARGS__) ||                                                      \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__,                            \
                      std::string(#__VA_ARGS__ " failed: ") + GetLastErrorText(),         \
                      LOG_STRINGIZE(__VA_ARGS__)),                                        \
    false))

// Platform call with its own message: message + " (" + last error text + ")".
#define CHECK_API_MSG(cond, ...)                                                           \
  (static_cast<bool>(cond) ||                                                             \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__,                            \
                      LogDetail::WithLastError(Util::StringUtil::format(__VA_ARGS__)),    \
                      LOG_STRINGIZE(cond)),                                               \
    false))

// Failed COM call: the HRESULT goes into __hares; call text + " failed: " + its error text, and the
// condition "SUCCEEDED( __hares = ( call ) )".
#define CHECK_COM(...)                                                                     \
  (SUCCEEDED(__hares = (__VA_ARGS__)) ||                                                  \
   (LogDetail::FailedCom(__PRETTY_FUNCTION__, __FILE__, __LINE__,                         \
                         std::string(#__VA_ARGS__ " failed: ") + GetErrorText(__hares),   \
                         LOG_STRINGIZE(__VA_ARGS__)),                                     \
    false))

// COM call with its own message: message + " (" + error text of __hares + ")".
#define CHECK_COM_MSG(call, ...)                                                           \
  (SUCCEEDED(__hares = (call)) ||                                                         \
   (LogDetail::FailedCom(__PRETTY_FUNCTION__, __FILE__, __LINE__,                         \
                         Util::StringUtil::format(__VA_ARGS__) + " (" +                   \
                             GetErrorText(__hares) + ")",                                 \
                         LOG_STRINGIZE(call)),                                            \
    false))

namespace LogDetail {
// message + " (" + GetLastErrorText() + ")", with the last error read before anything else.
std::string WithLastError(const std::string& message);
}  // namespace LogDetail
