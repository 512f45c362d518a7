// File services of the platform layer: CE paths on POSIX, wide stdio, search, folders, free space.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// ---- CE paths ------------------------------------------------------------------------------
// CE paths use '\' and are absolute from "\" without a drive letter. They map to POSIX paths below
// a root (environment TROVENA_ROOT, default "/"): '\' becomes '/', repeated separators collapse.
// "nul" (any case) is the null device. Relative paths stay relative to the working folder.
namespace ce {
std::string ToPosixPath(const wchar_t* cePath);
std::string ToPosixPath(const std::wstring& cePath);
// The CE form of a POSIX path (the root prefix removed, '/' turned into '\').
std::wstring ToCePath(const std::string& posixPath);
// Sets the root at run time (tests); an empty root means "/".
void SetFileRoot(const std::string& root);
std::string GetFileRoot();
}  // namespace ce

// ---- Wide stdio ----------------------------------------------------------------------------
// Opens a CE path with an fopen mode ("rb", "wb", "wbx", "r+b", "ab"...). Sets the last error on
// failure. Never waits in the open, as on the device: a pipe opens for reading at once (reading
// its end while no program writes it), for writing only while a program reads it.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

// ---- Attributes and search -----------------------------------------------------------------
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// Wildcards '*' and '?' in the last path element, matched case-insensitively; "." and ".." are never
// listed; entries come in sorted order. Nothing found: INVALID_HANDLE_VALUE with last error 18;
// a missing folder: last error 3.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
#define FindFirstFile FindFirstFileW
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
#define FindNextFile FindNextFileW
BOOL FindClose(HANDLE search);

DWORD GetFileAttributesW(LPCWSTR path);
#define GetFileAttributes GetFileAttributesW
// The bytes the file takes on its medium (the blocks the file system gave it, st_blocks x 512):
// fewer than its size for a sparse file, or for a damaged entry whose size reads as more than it
// holds. The low half is returned, the high half goes to *high when given. Failure:
// INVALID_FILE_SIZE with the last error set (a taken size whose low half is all ones clears it).
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
DWORD GetCompressedFileSizeW(LPCWSTR path, LPDWORD high);
#define GetCompressedFileSize GetCompressedFileSizeW
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
#define SetFileAttributes SetFileAttributesW
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attrs);
#define CreateDirectory CreateDirectoryW
BOOL RemoveDirectoryW(LPCWSTR path);
#define RemoveDirectory RemoveDirectoryW
BOOL DeleteFileW(LPCWSTR path);
#define DeleteFile DeleteFileW
// Fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
#define MoveFile MoveFileW
// As MoveFile; with MOVEFILE_REPLACE_EXISTING a file at the target is replaced in one step (within
// one volume: another volume fails with ERROR_NOT_SAME_DEVICE).
#define MOVEFILE_REPLACE_EXISTING 0x00000001
// The call returns only once the move is on the medium: the target's folder (and the source's when
// it is another) is synced after the rename. A sync that fails fails the call with its error, the
// file moved: the source name is gone, where a rename that fails leaves it.
#define MOVEFILE_WRITE_THROUGH 0x00000008
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
#define MoveFileEx MoveFileExW
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
#define CopyFile CopyFileW
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExW
namespace ce {
// Tests: every medium reports this many free bytes (to the caller and in all) from now on; nullopt
// brings back the real figures. Any thread.
void SetReportedFreeSpace(std::optional<ULONGLONG> bytes);
}  // namespace ce

// ---- The largest file ----------------------------------------------------------------------
namespace ce {
// No limit is known to the size of a file.
inline constexpr ULONGLONG kNoFileSizeLimit = ~ULONGLONG{0};
// The largest size in bytes a file at the CE path (a file or a folder) may reach: the smaller of
// its file system's largest file (FAT: 4 GiB - 1) and this process's file-size limit
// (RLIMIT_FSIZE, as `ulimit -f` sets it). A write past it fails. kNoFileSizeLimit when neither
// limits it, or when the path cannot be looked at.
[[nodiscard]] ULONGLONG GetLargestFileSize(const std::wstring& path);
// Tests: every path reports this largest file from now on, in place of both limits; nullopt
// brings back the real figures. Any thread.
void SetLargestFileSizeForTests(std::optional<ULONGLONG> bytes);
}  // namespace ce

// ---- Durable folders -----------------------------------------------------------------------
namespace ce {
// Syncs the folder that holds the POSIX path, so that a rename or a creation in it outlives a power
// cut (a file's own fsync does not carry its name). A file system that cannot sync a folder (EINVAL,
// EROFS) has nothing to keep. False with errno and the last error set.
[[nodiscard]] bool SyncFolderOf(const std::string& posixPath);
// Opens the POSIX path for reading ("rb") when it is a regular file; anything else there (a pipe, a
// device, a socket, a folder) is refused at once with ERROR_ACCESS_DENIED, never waited for. Null
// with the last error set.
[[nodiscard]] FILE* OpenRegularFile(const std::string& posixPath);
enum class WriteOpen {
  Empty,       // a regular file there (or the one a link names) is emptied; none there, one is made
  CreateAnew,  // whatever holds the name (a temporary a crash left, a pipe) is removed, unless a
               // folder, and the file made where no name is (ERROR_ALREADY_EXISTS otherwise)
};
// Opens the POSIX path for writing ("wb") as a regular file, never waiting in the open: anything
// else there (a pipe, with or without a reader, a device, a socket, a folder) is refused at once
// with ERROR_ACCESS_DENIED, except the null device ("nul"), which is written as it is. Null with
// the last error set.
[[nodiscard]] FILE* OpenRegularFileForWriting(const std::string& posixPath, WriteOpen how = WriteOpen::Empty);
// Tests: every folder sync (SyncFolderOf, MOVEFILE_WRITE_THROUGH) calls this with the folder's
// POSIX path and an open descriptor of it in place of fsync; it gives what fsync would (0, or -1
// with errno set). Empty brings fsync back. Any thread.
using FolderSyncCall = std::function<int(const std::string& folder, int fd)>;
void SetFolderSyncForTests(FolderSyncCall sync);
}  // namespace ce

// ---- Advisory locks ------------------------------------------------------------------------
namespace ce {
// An exclusive advisory lock (flock) on an open file, so that programs that write a file can tell
// it from one left behind. It is held on a descriptor of its own that shares the stream's open
// file: it outlasts the stream's fclose, until Release or destruction, so a writer can keep it
// until its file has its final name. Every other open of the file, in another process or in this
// one, is refused the lock meanwhile. Advisory only: reads, writes, renames and deletions go on.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on the stream's file without waiting (releasing one held before). False, with
  // the last error set, when another open of the file holds it (ERROR_LOCK_VIOLATION) or the file
  // system keeps no locks (ERROR_NOT_SUPPORTED).
  [[nodiscard]] bool Take(FILE* stream);
  void Release();
  [[nodiscard]] bool held() const { return m_fd >= 0; }
  // Whether the path (itself, not a link's target) leads to the locked file, and not to nothing or
  // to another file made there since; false when no lock is held. A remover that opened a file by
  // its name and then locked it removes or renames by the name only while this holds: between its
  // open and its lock the writer may have renamed the file and made its next one under the name.
  [[nodiscard]] bool IsNamedBy(const std::wstring& path) const;

 private:
  int m_fd = -1;  // the lock's own descriptor; -1 when none is held
};
// Whether the path (itself, not a link's target) leads to the stream's open file, and not to
// nothing or to another file made there since: a file made and then locked is its maker's only
// when it is still there once locked.
[[nodiscard]] bool NamesStream(const std::wstring& path, FILE* stream);
// Tests: from now on no file system keeps locks (FileLock::Take fails with ERROR_NOT_SUPPORTED);
// false brings them back. Any thread.
void SetFileLocksUnsupported(bool unsupported);
// Tests: from now on no file system has no-replace renames (MoveFile takes its other way); false
// brings them back. Any thread.
void SetNoReplaceRenamesUnsupported(bool unsupported);
// Tests: from now on MoveFile's no-replace rename fails with renameError and the link it takes in
// its place with linkError (errno values, as a medium without them answers); 0 makes the real
// call. SetMoveAnswersForTests(0, 0) brings both back. Any thread.
void SetMoveAnswersForTests(int renameError, int linkError);
}  // namespace ce

// ---- Positional reads and writes -----------------------------------------------------------
// On the stream's file at an offset, without moving the stream's position and past its buffer
// (keep the stream unbuffered, or flushed, when it also writes).
namespace ce {
// Reads up to `bytes` at `offset` in one call to the system. Returns the bytes read: fewer only at
// the end of the file or on an error, which sets the last error.
[[nodiscard]] size_t ReadFileAt(FILE* stream, ULONGLONG offset, void* buffer, size_t bytes);

// Bytes from one place in memory, one of the pieces a write gathers.
struct FilePiece {
  const void* data;
  size_t bytes;
};
// Writes the pieces one after the other from `offset` on, in one call to the system for up to 1024
// pieces. Returns the bytes written: fewer only on an error (a full device, the file size limit),
// which sets the last error.
[[nodiscard]] size_t WriteFileAt(FILE* stream, ULONGLONG offset, const FilePiece* pieces,
                                 size_t count);
// Cuts (or extends with zeros) the stream's file to length bytes, as SetEndOfFile does; the stream
// is flushed first and keeps its position. False on an error, which sets the last error.
[[nodiscard]] bool SetFileLength(FILE* stream, ULONGLONG length);
}  // namespace ce
