// GlobalMemoryStatus from /proc: physical memory and swap of the machine, the address space of
// the process. Counts above 4 GiB - 1 saturate, as the device's 32-bit fields cannot hold them.
#include <ce/kernel.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

// Reads "Key:   123 kB" lines; returns false when the key is missing.
bool ReadKb(const char* file, const char* key, uint64_t& bytes) {
  FILE* f = fopen(file, "re");
  if (!f) return false;
  char line[256];
  size_t keyLength = strlen(key);
  bool found = false;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
      unsigned long long kb = 0;
      found = sscanf(line + keyLength + 1, "%llu", &kb) == 1;
      bytes = uint64_t(kb) * 1024;
      break;
    }
  }
  fclose(f);
  return found;
}

DWORD Saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(v); }

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0, swapTotal = 0, swapFree = 0;
  ReadKb("/proc/meminfo", "MemTotal", total);
  if (!ReadKb("/proc/meminfo", "MemAvailable", available)) {
    ReadKb("/proc/meminfo", "MemFree", free);
    ReadKb("/proc/meminfo", "Buffers", buffers);
    ReadKb("/proc/meminfo", "Cached", cached);
    available = free + buffers + cached;
  }
  ReadKb("/proc/meminfo", "SwapTotal", swapTotal);
  ReadKb("/proc/meminfo", "SwapFree", swapFree);
  if (available > total) available = total;

  // The address space: its limit (or 4 GiB) and what the process has not mapped of it.
  uint64_t virtualTotal = 0xFFFFFFFFull;
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < virtualTotal) {
    virtualTotal = limit.rlim_cur;
  }
  uint64_t mapped = 0;
  ReadKb("/proc/self/status", "VmSize", mapped);
  uint64_t virtualAvailable = mapped < virtualTotal ? virtualTotal - mapped : 0;

  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwMemoryLoad = total ? DWORD((total - available) * 100 / total) : 0;
  status->dwTotalPhys = Saturate(total);
  status->dwAvailPhys = Saturate(available);
  status->dwTotalPageFile = Saturate(total + swapTotal);
  status->dwAvailPageFile = Saturate(available + swapFree);
  status->dwTotalVirtual = Saturate(virtualTotal);
  status->dwAvailVirtual = Saturate(virtualAvailable);
}
