// Debugger output and detection.
#include <ce/kernel.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void OutputDebugStringW(LPCWSTR text) {
  // Debugger output goes to stderr when TROVENA_DEBUG_OUTPUT=1; otherwise nobody listens.
  const char* enabled = getenv("TROVENA_DEBUG_OUTPUT");
  if (!text || !enabled || strcmp(enabled, "1") != 0) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return;
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
  fputs(utf8.c_str(), stderr);
}

BOOL IsDebuggerPresent() {
  FILE* f = fopen("/proc/self/status", "re");
  if (!f) return FALSE;
  char line[256];
  long tracer = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "TracerPid:", 10) == 0) {
      tracer = strtol(line + 10, nullptr, 10);
      break;
    }
  }
  fclose(f);
  return tracer != 0 ? TRUE : FALSE;
}

void DebugBreak() {
  // Without a debugger the trap would end the program; the device would show a fault dialog.
  if (IsDebuggerPresent()) raise(SIGTRAP);
}
