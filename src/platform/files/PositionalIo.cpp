// Positional reads and gathered writes on an open stream's file, and its length.
#include <ce/files.h>

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace ce {

// Repeats pread until all bytes arrive, the file ends or an error occurs, and returns the count
// read. The stream's own position and buffer are not used.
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
    // End of file gives a short count with no last error set.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t WriteFileAt(FILE* stream, ULONGLONG offset, const FilePiece* pieces, size_t count) {
  if (!stream || (!pieces && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int fd = fileno(stream);
  std::vector<iovec> iov;
  // Each pwritev call carries at most IOV_MAX pieces; longer lists are sent over several calls.
  iov.reserve(std::min<size_t>(count, IOV_MAX));
  size_t done = 0;
  size_t next = 0;     // the first piece not yet wholly written
  size_t nextAt = 0;   // bytes of it written already
  while (next < count) {
    iov.clear();
    for (size_t i = next; i < count && iov.size() < IOV_MAX; ++i) {
      // Leaves out the bytes already written of a partly written piece; pieces with nothing left
      // are omitted.
      const size_t skip = i == next ? nextAt : 0;
      if (pieces[i].bytes > skip)
        iov.push_back({const_cast<char*>(static_cast<const char*>(pieces[i].data)) + skip,
                       pieces[i].bytes - skip});
    }
    // Empty only when every remaining piece has zero length, so the loop ends with everything
    // written.
    if (iov.empty()) break;
    const ssize_t n = pwritev(fd, iov.data(), static_cast<int>(iov.size()),
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a fault, since retrying it could loop forever.
    if (n <= 0) {
      SetLastError(n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
      break;
    }
    done += static_cast<size_t>(n);
    // Past the pieces this call wrote whole; a short write goes on inside one.
    for (size_t left = static_cast<size_t>(n); next < count;) {
      // With pieces of 4 and 6 bytes and a write of 7, the first piece is used up (3 left), then 3
      // < 6 sets nextAt to 3, and the next round starts 3 bytes into the second piece.
      const size_t rest = pieces[next].bytes - nextAt;
      if (left < rest) {
        nextAt += left;
        break;
      }
      left -= rest;
      ++next;
      nextAt = 0;
    }
  }
  return done;
}

bool SetFileLength(FILE* stream, ULONGLONG length) {
  // The length must fit off_t, the type ftruncate takes.
  if (!stream || length > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Buffered writes are flushed first so they cannot land after the truncation and lengthen the
  // file again.
  if (fflush(stream) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  int result;
  do {
    result = ftruncate(fileno(stream), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace ce
