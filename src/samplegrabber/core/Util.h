// Free helpers: code-page conversions, paths and files, splitting, formatting, number parsing,
// memory report, string resources and GUID names.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <cstdio>
#include <list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Util {

// ---- Code pages ----
std::wstring Utf8ToApiString(const std::string& text);
std::string ApiStringToUtf8(const std::wstring& text);
std::string Utf8ToCp1251(const std::string& text);
std::string ApiStringToCp1251(const std::wstring& text);
std::wstring Cp1251ToApiString(const std::string& text);

// ---- Paths and files ----
// UTF-8 folder of the program file, ending in '\'.
std::string GetAppFolder();
// The path up to and including its last '\' or '/'; empty when it has neither.
std::string ExtractFolder(const std::string& path);
// Whether a file (not a folder) is at the path, by its attributes: nothing is opened, so a pipe
// there never makes it wait.
bool FileExists(const std::string& path);
// Whether something other than a regular file is at the path: a pipe, a device, a socket, a
// folder, a symbolic link (judged by itself, whatever its target is, or if it has none). Opening
// one may wait for ever (a pipe without a writer). False when nothing is there.
bool IsNonRegularFile(const std::string& path);
// Whether a failed call's last error says that the file, or a folder on its way, is not there: one
// listed a moment ago that another program has renamed or removed since, which is no failure.
inline bool IsGoneError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
// Size in bytes (64-bit: recordings pass 4 GiB), or kUnknownFileSize (with an assertion) when
// the file cannot be opened; kUnknownFileSize too, with a warning and without opening it, for
// something that is not a regular file (IsNonRegularFile).
inline constexpr ULONGLONG kUnknownFileSize = ~ULONGLONG{0};
ULONGLONG GetFileSize(const std::string& path);
// Far past any medium's size (1 EiB): the capacity taken when a medium's cannot be read.
inline constexpr ULONGLONG kLargestMediumSize = ULONGLONG{1} << 60;
// The bytes the medium that holds the folder has in all (statvfs), or kLargestMediumSize.
ULONGLONG GetMediumCapacity(const std::string& folder);
// What a recording takes in the store, for the sums of sizes (the storage cleaner, the Storage
// page, the storage check). A size its medium (of `capacity` bytes) cannot hold is a damaged entry
// (or a sparse file): counted as its size it would pass every quota and take good recordings with
// it, so it counts by the blocks the file system gave it, with a warning.
struct StoredSize {
  // kUnknownFileSize when not counted: gone since it was listed (a line at LL_Verbose), not a
  // regular file (a warning), or not readable (an assertion); each line names the file.
  ULONGLONG bytes = kUnknownFileSize;
  ULONGLONG length = 0;   // the size as the entry reads
  bool damaged = false;   // length is past the capacity: bytes are its blocks
};
StoredSize GetStoredSize(const std::string& path, ULONGLONG capacity);
// The largest size a file can have (2^63 - 1 bytes), where sums of sizes hold.
inline constexpr ULONGLONG kLargestSize = 0x7FFFFFFFFFFFFFFFull;
// a + b held at kLargestSize: sizes read from a medium (a damaged entry may read as kLargestSize)
// and free space never wrap when summed, and a sum reads the same signed or unsigned.
inline constexpr ULONGLONG AddSizes(ULONGLONG a, ULONGLONG b) {
  return a >= kLargestSize || b >= kLargestSize - a ? kLargestSize : a + b;
}
// Full UTF-8 paths of every entry matching the mask in the folder, in the platform's order.
std::list<std::string> FindFiles(const std::string& mask, const std::string& folder);
// Tests: called with every list FindFiles gives, before it is handed back (null: none), so that a
// test can rename or remove what was listed, as another program on the same folder may. Set while
// no search runs.
void SetAfterListingHook(void (*hook)(const std::list<std::string>& found));
// Opens a regular file for reading ("rb"), as _wfopen does; anything else at the path (a pipe, a
// device, a socket, a folder) is refused at once with ERROR_ACCESS_DENIED, never waited for.
// Null with the last error set.
FILE* OpenRegularFile(const std::string& path);
std::wstring LoadResourceString(UINT id);

// "%s %s:%d": function, source file name without folders, line.
std::string FormatLocation(const std::string& function, const std::string& file, int line);

// ---- Strings ----
std::vector<std::string> SplitString(const std::string& text, const std::string& separators,
                                     int flags = 0);

void DumpMemoryStats(const std::string& label);

namespace StringUtil {

namespace detail {
template <typename T>
auto FormatArg(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.c_str();
  } else if constexpr (std::is_same_v<T, std::wstring>) {
    return value.c_str();
  } else if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(int)) {
    return static_cast<int>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<long long>(value);
  } else {
    return value;
  }
}
std::string FormatRaw(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace detail

// printf-style formatting into a 4096-byte buffer: at most 4095 characters, never overruns.
template <typename... Args>
std::string format(const char* fmt, const Args&... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return detail::FormatRaw(fmt, detail::FormatArg(args)...);
#pragma GCC diagnostic pop
}
inline std::string format(const std::string& fmt) { return format("%s", fmt); }

std::string toString(int value);
std::string toString(bool value);

// Leading decimal digits in 32 bits (std::nullopt for an empty text, or when the digits overflow
// the type); bool accepts exactly "1", "true", "TRUE", "True", "0", "false", "FALSE", "False".
template <typename T>
std::optional<T> parse(const std::string& text);
template <>
std::optional<int> parse<int>(const std::string& text);
template <>
std::optional<unsigned int> parse<unsigned int>(const std::string& text);
template <>
std::optional<bool> parse<bool>(const std::string& text);

// parse, or the default with the assertion "Error converting string '%s' to type '%s'".
int sp(const std::string& text, int defaultValue);
unsigned int sp(const std::string& text, unsigned int defaultValue);

}  // namespace StringUtil
}  // namespace Util

// The name of a DirectShow GUID ("MEDIASUBTYPE_YUY2"), "GUID_NULL", or its standard text written
// into the caller's buffer (at least 37 characters).
const wchar_t* GuidToText(wchar_t* buffer, const GUID& guid);
