// The largest file a medium takes: its file system's limit and the process's file-size limit.
#include <ce/files.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

namespace {

// FAT (vfat, msdos): a file's length is a 32-bit field.
constexpr ULONGLONG kFatLargestFile = 0xFFFFFFFFull;

// The largest file every path reports (ce::SetLargestFileSizeForTests); none: the real figure.
std::mutex g_reportedLock;
std::optional<ULONGLONG> g_reported;

ULONGLONG FileSystemLargest(const std::string& posix) {
  struct statfs fs;
  if (statfs(posix.c_str(), &fs) != 0) return ce::kNoFileSizeLimit;
  if (fs.f_type == MSDOS_SUPER_MAGIC) return kFatLargestFile;
  // The bits of a signed size. 32 is also what the C library answers for every file system it has
  // no figure of (tmpfs, exFAT, FUSE...), which take far larger files: not taken as a limit.
  errno = 0;
  const long bits = pathconf(posix.c_str(), _PC_FILESIZEBITS);
  if (bits <= 32 || bits >= 64) return ce::kNoFileSizeLimit;
  return (ULONGLONG{1} << (bits - 1)) - 1;
}

ULONGLONG ProcessLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ce::kNoFileSizeLimit;
  return static_cast<ULONGLONG>(limit.rlim_cur);
}

}  // namespace

namespace ce {

ULONGLONG GetLargestFileSize(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(g_reportedLock);
    if (g_reported) return *g_reported;
  }
  return std::min(FileSystemLargest(ToPosixPath(path)), ProcessLimit());
}

void SetLargestFileSizeForTests(std::optional<ULONGLONG> bytes) {
  std::lock_guard<std::mutex> lock(g_reportedLock);
  g_reported = bytes;
}

}  // namespace ce
