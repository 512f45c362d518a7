// The per-thread last error and the errno to Win32 error mapping.
#include <ce/kernel.h>

#include <cerrno>

namespace {
// Each thread has its own copy, starting at ERROR_SUCCESS, so one thread's SetLastError never
// shows in another thread's GetLastError.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Several errno values fold into one code (EACCES, EPERM and EISDIR all give ERROR_ACCESS_DENIED),
// so the mapping cannot be inverted; 0 gives ERROR_SUCCESS.
DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EIO: return ERROR_GEN_FAILURE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case EAGAIN: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ESPIPE: return ERROR_SEEK;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ELOOP: return ERROR_INVALID_NAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENXIO:
    case ENODEV: return ERROR_DEV_NOT_EXIST;
    case ENOTTY: return ERROR_INVALID_FUNCTION;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EINTR: return ERROR_OPERATION_ABORTED;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    // Any errno not listed, including negative values, becomes ERROR_GEN_FAILURE, which is the
    // same code EIO gives.
    default: return ERROR_GEN_FAILURE;
  }
}
