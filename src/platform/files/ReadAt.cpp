// Positional reads on an open stream's file.
#include <ce/files.h>

#include <unistd.h>

#include <cerrno>

namespace ce {

// Repeats pread from offset, retrying on EINTR. It is short only at end of file (no error set) or
// on a failure, which sets the last error. The stream's own position is never moved.
size_t ReadFileAt(FILE* stream, ULONGLONG offset, void* buffer, size_t bytes) {
  if (!stream || (!buffer && bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int fd = fileno(stream);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, bytes - done,
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace ce
