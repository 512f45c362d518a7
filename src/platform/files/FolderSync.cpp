// Folder syncs: a file's name reaches the medium with its folder, not with the file's own fsync.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "FileSupport.h"

namespace {

std::mutex g_syncLock;
ce::FolderSyncCall g_sync;  // guarded by g_syncLock; empty: fsync

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    ce::files::SetPathError(err, folder);
    errno = err;
    return false;
  }
  ce::FolderSyncCall sync;
  {
    std::lock_guard<std::mutex> lock(g_syncLock);
    sync = g_sync;
  }
  const int result = sync ? sync(folder, fd) : fsync(fd);
  const int err = errno;
  close(fd);
  if (result == 0 || err == EINVAL || err == EROFS) return true;
  SetLastError(Win32ErrorFromErrno(err));
  errno = err;
  return false;
}

}  // namespace

namespace ce {

void SetFolderSyncForTests(FolderSyncCall sync) {
  std::lock_guard<std::mutex> lock(g_syncLock);
  g_sync = std::move(sync);
}

bool SyncFolderOf(const std::string& posixPath) { return SyncFolder(FolderOf(posixPath)); }

}  // namespace ce

namespace ce::files {

BOOL MoveWriteThrough(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!MoveFileExW(from, to, flags)) return FALSE;
  // The new name first: a cut between the two syncs leaves the file under both names at worst.
  const std::string target = FolderOf(ce::ToPosixPath(to));
  const std::string source = FolderOf(ce::ToPosixPath(from));
  if (!SyncFolder(target)) return FALSE;
  if (source != target && !SyncFolder(source)) return FALSE;
  return TRUE;
}

}  // namespace ce::files
