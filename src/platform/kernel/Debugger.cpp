// Debugger output and detection.
#include <ce/kernel.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// TROVENA_DEBUG_OUTPUT=1: stderr is the debugger output, and to the program a debugger that listens.
bool StderrListens() {
  const char* enabled = getenv("TROVENA_DEBUG_OUTPUT");
  return enabled && strcmp(enabled, "1") == 0;
}

bool Traced() {
  FILE* f = fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  long tracer = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "TracerPid:", 10) == 0) {
      tracer = strtol(line + 10, nullptr, 10);
      break;
    }
  }
  fclose(f);
  return tracer != 0;
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  // Without TROVENA_DEBUG_OUTPUT=1 nobody listens.
  if (!text || !StderrListens()) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return;
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
  fputs(utf8.c_str(), stderr);
}

// The program sends its log to the debugger output only while one is present (a tracer, or stderr).
BOOL IsDebuggerPresent() { return StderrListens() || Traced() ? TRUE : FALSE; }

void DebugBreak() {
  // Only a tracer catches the trap; without one it would end the program, where the device would
  // show a fault dialog.
  if (Traced()) raise(SIGTRAP);
}
