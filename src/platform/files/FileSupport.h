// Helpers shared by the file services: errors for paths, attributes and times from stat.
#pragma once

#include <ce/files.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace ce::files {

// Sets the last error for a failed call on the path: a missing file gives ERROR_FILE_NOT_FOUND,
// a missing folder on the way ERROR_PATH_NOT_FOUND; other errno values map as usual.
void SetPathError(int err, const std::string& posixPath);

// FILE_ATTRIBUTE_* of an entry: directory, hidden for dot-files, read-only without owner write.
DWORD AttributesOf(const std::string& name, const struct stat& st);

FILETIME FileTimeOf(const struct timespec& ts);

// The stream in `mode` on a descriptor opened without waiting (O_NONBLOCK), which it then drops
// for blocking reads and writes. Null with the last error set, the descriptor closed.
FILE* StreamOf(int fd, const char* mode);

// MoveFileEx with the flags and then the syncs of MOVEFILE_WRITE_THROUGH.
BOOL MoveWriteThrough(LPCWSTR from, LPCWSTR to, DWORD flags);

}  // namespace ce::files
