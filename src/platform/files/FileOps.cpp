// File services on CE paths: wide fopen, delete, move, copy, folders, attributes, free space.
#include "FileSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace ce::files {

void SetPathError(int err, const std::string& posixPath) {
  if (err == ENOENT) {
    std::string folder = posixPath;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return;
    }
  }
  SetLastError(Win32ErrorFromErrno(err));
}

DWORD AttributesOf(const std::string& name, const struct stat& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const struct timespec& ts) {
  uint64_t v = uint64_t(116444736000000000LL + int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100);
  return FILETIME{DWORD(v), DWORD(v >> 32)};
}

}  // namespace ce::files

namespace {

using ce::files::SetPathError;

// Tests: the errno that MoveFile's no-replace rename and its link answer; 0: the real call.
std::atomic<int> g_renameError{0};
std::atomic<int> g_linkError{0};

int RenameNoReplace(const std::string& source, const std::string& target) {
  if (const int err = g_renameError) {
    errno = err;
    return -1;
  }
  return renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
}

// Whether a link's errno says that no link can be had here, whatever the names: a file system
// without them (ENOSYS from FUSE, EOPNOTSUPP, EPERM from FAT, which also refuses links to folders)
// or a file that takes no more (EMLINK). Another volume (EXDEV) and a refusal for rights are not.
bool NoLinkHere(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == EMLINK; }

int Link(const std::string& source, const std::string& target) {
  if (const int err = g_linkError) {
    errno = err;
    return -1;
  }
  return link(source.c_str(), target.c_str());
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A move that cannot take the target in one step: the target is claimed by creating it exclusively
// (a folder for a folder), so that of two movers to one name only one has it, and the source is
// renamed onto that placeholder. A crash between the two loses nothing: the source keeps its own
// name, beside an empty file under the target's. The placeholder is locked while it is claimed, so
// that a remover of left-overs that finds it empty passes over it. 0, or the errno.
int RenameOntoClaim(const std::string& source, const std::string& target) {
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    if (mkdir(target.c_str(), 0700) != 0) return errno;
    if (rename(source.c_str(), target.c_str()) == 0) return 0;
    const int err = errno;
    rmdir(target.c_str());
    return err;
  }
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  flock(fd, LOCK_EX | LOCK_NB);
  // Before the lock, a remover may have taken the empty file for a left-over and removed it: the
  // name is then not ours, and counts as taken.
  struct stat made, named;
  if (fstat(fd, &made) != 0 || lstat(target.c_str(), &named) != 0 || made.st_dev != named.st_dev ||
      made.st_ino != named.st_ino) {
    close(fd);
    return EEXIST;
  }
  int err = rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (err != 0) unlink(target.c_str());
  close(fd);
  return err;
}

// Copies a regular file's bytes and mode; the target must not exist when `exclusive`.
bool CopyRegularFile(const std::string& from, const std::string& to, bool exclusive) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetPathError(errno, from);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
    close(in);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int out = open(to.c_str(), flags, st.st_mode & 07777);
  if (out < 0) {
    int err = errno;
    close(in);
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      SetPathError(err, to);
    }
    return false;
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (close(out) != 0 && ok) {
    SetLastError(Win32ErrorFromErrno(errno));
    ok = false;
  }
  close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

}  // namespace

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string m;
  for (const wchar_t* p = mode; *p; ++p) {
    // 't' (text), 'c' and 'n' (commit flags) have no meaning here.
    if (*p == L't' || *p == L'c' || *p == L'n') continue;
    if (*p == L',') break;
    m += char(*p);
  }
  if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int flags = m.find('+') != std::string::npos ? O_RDWR : (m[0] == 'r' ? O_RDONLY : O_WRONLY);
  if (m[0] == 'w') flags |= O_CREAT | O_TRUNC;
  if (m[0] == 'a') flags |= O_CREAT | O_APPEND;
  if (m[0] == 'w' && m.find('x') != std::string::npos) flags |= O_EXCL;
  std::string posix = ce::ToPosixPath(path);
  // An open never waits on the device: here a pipe's would, for its other end. Without waiting a
  // pipe opens for reading at once, and for writing only while a program reads it.
  const int fd = open(posix.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) {
    SetPathError(errno, posix);
    return nullptr;
  }
  std::string streamMode;
  for (char c : m)
    if (c != 'x') streamMode += c;
  FILE* f = ce::files::StreamOf(fd, streamMode.c_str());
  if (!f) return nullptr;
  // A folder never opens as a file on the device (Linux lets one open for reading).
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(f);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string posix = ce::ToPosixPath(path);
  if (unlink(posix.c_str()) != 0) {
    SetPathError(errno, posix);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string source = ce::ToPosixPath(from);
  std::string target = ce::ToPosixPath(to);
  if (RenameNoReplace(source, target) == 0) return TRUE;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without no-replace renames: a link is made only where no name is, so the
    // target is taken or refused in one step, and the old name goes after it.
    if (Link(source, target) == 0) {
      if (unlink(source.c_str()) == 0) return TRUE;
      err = errno;
      unlink(target.c_str());
      SetPathError(err, source);
      return FALSE;
    }
    err = errno;
    // Nor links (a folder, a FAT medium, a FUSE medium without them): the name is claimed first.
    if (NoLinkHere(err) && (err = RenameOntoClaim(source, target)) == 0) return TRUE;
  }
  if (err == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (err == EXDEV) {
    // Another volume: files are copied and the original deleted; folders cannot move.
    struct stat st;
    if (stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (!CopyRegularFile(source, target, true)) {
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      unlink(source.c_str());
      return TRUE;
    }
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (err == ENOENT && !Exists(source)) {
    SetPathError(err, source);
  } else {
    SetPathError(err, target);
  }
  return FALSE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (flags & MOVEFILE_WRITE_THROUGH)
    return ce::files::MoveWriteThrough(from, to, flags & ~DWORD{MOVEFILE_WRITE_THROUGH});
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(from, to);
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string source = ce::ToPosixPath(from);
  std::string target = ce::ToPosixPath(to);
  if (rename(source.c_str(), target.c_str()) == 0) return TRUE;
  const int err = errno;
  if (err == EXDEV) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
  } else if (err == ENOENT && !Exists(source)) {
    SetPathError(err, source);
  } else if (err == EISDIR || err == ENOTEMPTY || err == EEXIST) {
    SetLastError(ERROR_ACCESS_DENIED);  // a folder is never replaced
  } else {
    SetPathError(err, target);
  }
  return FALSE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CopyRegularFile(ce::ToPosixPath(from), ce::ToPosixPath(to), failIfExists != FALSE) ? TRUE : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string posix = ce::ToPosixPath(path);
  if (mkdir(posix.c_str(), 0777) != 0) {
    int err = errno;
    if (err == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);  // the parent folder is missing
    } else {
      SetPathError(err, posix);
    }
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string posix = ce::ToPosixPath(path);
  if (rmdir(posix.c_str()) != 0) {
    int err = errno;
    if (err == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else if (err == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetPathError(err, posix);
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string posix = ce::ToPosixPath(path);
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) {
    SetPathError(errno, posix);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ce::files::AttributesOf(BaseName(posix), st);
}

DWORD GetCompressedFileSizeW(LPCWSTR path, LPDWORD high) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_SIZE;
  }
  std::string posix = ce::ToPosixPath(path);
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) {
    SetPathError(errno, posix);
    return INVALID_FILE_SIZE;
  }
  // st_blocks counts 512-byte units whatever the file system's block size.
  const uint64_t bytes = uint64_t(st.st_blocks) * 512;
  if (high) *high = static_cast<DWORD>(bytes >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(bytes);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the read-only bit has a counterpart (the owner's write permission).
  std::string posix = ce::ToPosixPath(path);
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) {
    SetPathError(errno, posix);
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode_t(mode & ~mode_t(0222)) : mode_t(mode | S_IWUSR);
  if (chmod(posix.c_str(), mode) != 0) {
    SetPathError(errno, posix);
    return FALSE;
  }
  return TRUE;
}

namespace ce {
void SetNoReplaceRenamesUnsupported(bool unsupported) { g_renameError = unsupported ? EINVAL : 0; }
void SetMoveAnswersForTests(int renameError, int linkError) {
  g_renameError = renameError;
  g_linkError = linkError;
}
}  // namespace ce

namespace {
// The free bytes every medium reports (ce::SetReportedFreeSpace); all ones for the real figure.
std::atomic<uint64_t> g_reportedFree{~uint64_t{0}};
}  // namespace

namespace ce {
void SetReportedFreeSpace(std::optional<ULONGLONG> bytes) { g_reportedFree = bytes ? *bytes : ~uint64_t{0}; }
}  // namespace ce

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  std::string posix = folder && *folder ? ce::ToPosixPath(folder) : std::string(".");
  struct statvfs vfs;
  if (statvfs(posix.c_str(), &vfs) != 0) {
    int err = errno;
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
    return FALSE;
  }
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  const uint64_t reported = g_reportedFree;
  const bool real = reported == ~uint64_t{0};
  if (freeToCaller) freeToCaller->QuadPart = real ? uint64_t(vfs.f_bavail) * unit : reported;
  if (total) total->QuadPart = uint64_t(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = real ? uint64_t(vfs.f_bfree) * unit : reported;
  return TRUE;
}
