// Reading a file that must be a regular one, without ever waiting in the open of something else.
#include <ce/files.h>
#include <ce/kernel.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ce {

FILE* OpenRegularFile(const std::string& posixPath) {
  // Without waiting: an open of a pipe for reading waits for a writer.
  const int fd = open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    SetLastError(Win32ErrorFromErrno(errno));
    close(fd);
  }
  return file;
}

}  // namespace ce
