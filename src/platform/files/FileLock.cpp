// Advisory whole-file locks (flock) on a descriptor of the lock's own.
#include <ce/files.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<bool> locksUnsupported{false};

// Whether the path's own entry (a link is not followed) is the open file of the descriptor.
bool NamesDescriptor(const std::wstring& path, int fd) {
  struct stat named;
  struct stat open;
  return fd >= 0 && lstat(ce::ToPosixPath(path).c_str(), &named) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
}  // namespace

namespace ce {

void SetFileLocksUnsupported(bool unsupported) { locksUnsupported.store(unsupported); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool FileLock::Take(FILE* stream) {
  Release();
  if (!stream) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (locksUnsupported.load()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // A duplicate shares the open file, and with it the lock, which stays until every descriptor
  // of that open file is closed: this one goes last.
  const int fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int err = errno;
    close(fd);
    SetLastError(err == EWOULDBLOCK ? ERROR_LOCK_VIOLATION
                 : err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS
                     ? ERROR_NOT_SUPPORTED
                     : Win32ErrorFromErrno(err));
    return false;
  }
  m_fd = fd;
  return true;
}

void FileLock::Release() {
  if (m_fd < 0) return;
  // Closing the last descriptor of the open file would release it too; the unlock makes it
  // immediate while the stream is still open.
  flock(m_fd, LOCK_UN);
  close(m_fd);
  m_fd = -1;
}

bool FileLock::IsNamedBy(const std::wstring& path) const { return NamesDescriptor(path, m_fd); }

bool NamesStream(const std::wstring& path, FILE* stream) { return stream && NamesDescriptor(path, fileno(stream)); }

}  // namespace ce
