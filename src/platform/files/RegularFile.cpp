// Reading and writing files that must be regular ones, without ever waiting in the open of
// something else.
#include <ce/files.h>
#include <ce/kernel.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "FileSupport.h"

namespace ce {

namespace files {

FILE* StreamOf(int fd, const char* mode) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode);
  if (!file) {
    SetLastError(Win32ErrorFromErrno(errno));
    close(fd);
  }
  return file;
}

}  // namespace files

namespace {

bool IsNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

}  // namespace

FILE* OpenRegularFile(const std::string& posixPath) {
  // Without waiting: an open of a pipe for reading waits for a writer.
  const int fd = open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return files::StreamOf(fd, "rb");
}

FILE* OpenRegularFileForWriting(const std::string& posixPath, WriteOpen how) {
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (how == WriteOpen::CreateAnew) {
    unlink(posixPath.c_str());
    flags |= O_EXCL;
  }
  // Without waiting: an open of a pipe for writing waits for a reader (none there: ENXIO at once).
  const int fd = open(posixPath.c_str(), flags, 0666);
  if (fd < 0) {
    const int err = errno;
    SetLastError(err == ENXIO ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err));
    return nullptr;
  }
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  if (!regular && !(known && IsNullDevice(st))) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Emptied only once it is known to be a file.
  if (regular && st.st_size != 0 && ftruncate(fd, 0) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    close(fd);
    return nullptr;
  }
  return files::StreamOf(fd, "wb");
}

}  // namespace ce
