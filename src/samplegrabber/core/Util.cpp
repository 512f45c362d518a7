// Code-page conversions, paths and files, the tokenizer, call-site locations and the memory report.
#include "Util.h"

#include <ce/files.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace Util {

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The first call only measures; passing the byte count rather than -1 keeps any terminator out
  // of the count, and the second call fills the buffer of that length.
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(length), L'\0');
  const int written = MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), length);
  // A failing second call leaves an empty result.
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  // The result ends at its first zero character.
  out.resize(wcsnlen(out.c_str(), out.size()));
  return out;
}

std::string ToNarrow(UINT codePage, const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // Same two-call pattern as ToWide, from UTF-16 into the given code page.
  const int length =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<size_t>(length), '\0');
  const int written =
      WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  // As in ToWide, the text ends at its first zero byte.
  out.resize(strnlen(out.c_str(), out.size()));
  return out;
}

MEMORYSTATUS ReadMemoryStatus() {
  MEMORYSTATUS status = {};
  // The structure's size is set before the call, as GlobalMemoryStatus expects.
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  return status;
}

// The memory status as last seen: taken during static initialisation, replaced by every report.
// Written only by the UI thread after start-up.
MEMORYSTATUS g_memorySnapshot = ReadMemoryStatus();

// "phys: %5dK of %dK - %d%%" and, when the available amount moved, "   %c%dK" with '+' when less
// is available than before.
std::string MemoryText(const char* label, DWORD total, DWORD available, DWORD availableBefore) {
  // Used is held at zero if available reads above total, and the percentage is computed in 64 bits
  // so that used * 100 cannot wrap; total 524288K with 131072K available gives "phys: 393216K of
  // 524288K - 75%".
  const DWORD used = total >= available ? total - available : 0;
  const int percent =
      total == 0 ? 0 : static_cast<int>(static_cast<unsigned long long>(used) * 100 / total);
  std::string text = StringUtil::format("%s: %5dK of %dK - %d%%", label, static_cast<int>(used / 1024),
                                        static_cast<int>(total / 1024), percent);
  if (available != availableBefore) {
    // A drop in available memory from 100000K to 90000K appends "   +10000K", read as memory taken
    // since the last report.
    const bool less = available < availableBefore;
    const DWORD change = less ? availableBefore - available : available - availableBefore;
    text += StringUtil::format("   %c%dK", less ? '+' : '-', static_cast<int>(change / 1024));
  }
  return text;
}

}  // namespace

std::wstring Utf8ToApiString(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string ApiStringToUtf8(const std::wstring& text) { return ToNarrow(CP_UTF8, text); }
// Goes through UTF-16, since both conversions pass through the wide form.
std::string Utf8ToCp1251(const std::string& text) { return ToNarrow(1251, ToWide(CP_UTF8, text)); }
std::string ApiStringToCp1251(const std::wstring& text) { return ToNarrow(1251, text); }
std::wstring Cp1251ToApiString(const std::string& text) { return ToWide(1251, text); }

std::string GetAppFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  // The length is capped at MAX_PATH, so a path the buffer cut short is taken as it was filled.
  const DWORD length = GetModuleFileName(nullptr, path, MAX_PATH);
  std::wstring module(path, length < MAX_PATH ? length : MAX_PATH);
  const size_t slash = module.rfind(L'\\');
  // Keeps the trailing backslash; a name without one leaves an empty folder.
  module.erase(slash == std::wstring::npos ? 0 : slash + 1);
  return ApiStringToUtf8(module);
}

std::string ExtractFolder(const std::string& path) {
  // "a\b/c.txt" gives "a\b/"; both separators count.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributes(Utf8ToApiString(path).c_str());
  // INVALID_FILE_ATTRIBUTES means nothing is there or it could not be read; either way false.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsNonRegularFile(const std::string& path) {
  // The entry itself: a link (its target gone or not) is no file of the folder's own.
  struct stat st;
  // lstat failing, as when nothing is there, gives false.
  return lstat(ce::ToPosixPath(Utf8ToApiString(path)).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {
// The size of the regular file at the path (an open file's end), or kUnknownFileSize; a file
// that cannot be opened leaves the open's last error.
ULONGLONG OpenedLength(const std::string& path) {
  FILE* file = _wfopen(Utf8ToApiString(path).c_str(), L"rb");
  if (!file) return kUnknownFileSize;
  fseeko(file, 0, SEEK_END);
  const off_t size = ftello(file);
  fclose(file);
  // A failed ftello counts as an empty file.
  return size < 0 ? 0 : static_cast<ULONGLONG>(size);
}
}  // namespace

ULONGLONG GetFileSize(const std::string& path) {
  // Tested before opening, so a pipe or device is never opened and waited on.
  if (IsNonRegularFile(path)) {
    LOGW("Not a regular file, its size is not counted: '%s'", Utf8ToCp1251(path));
    return kUnknownFileSize;
  }
  const ULONGLONG size = OpenedLength(path);
  const bool file = size != kUnknownFileSize;
  // CHECK_API reads the last error left by the failed open inside OpenedLength.
  if (!CHECK_API(file)) return kUnknownFileSize;
  return size;
}

ULONGLONG GetMediumCapacity(const std::string& folder) {
  ULARGE_INTEGER total{};
  // A failed call or a zero total gives kLargestMediumSize, so no file's length can pass the
  // capacity and be treated as damaged.
  if (!GetDiskFreeSpaceEx(Utf8ToApiString(folder).c_str(), nullptr, &total, nullptr) || total.QuadPart == 0) {
    return kLargestMediumSize;
  }
  return total.QuadPart;
}

StoredSize GetStoredSize(const std::string& path, ULONGLONG capacity) {
  // Starts with bytes at kUnknownFileSize and length 0, which stand for every early return below
  // unless changed.
  StoredSize stored;
  const std::string shown = Utf8ToCp1251(path);
  if (IsNonRegularFile(path)) {
    LOGW("Not a regular file, its size is not counted: '%s'", shown);
    return stored;
  }
  stored.length = OpenedLength(path);
  if (stored.length == kUnknownFileSize) {
    // Renamed or removed by another program since the listing: nothing to count.
    if (IsGoneError(GetLastError())) {
      LOGV("File gone since it was listed, not counted: '%s'", shown);
    } else {
      CHECK_API_MSG(false, "Failed to read the size of file: '%s'", shown);
    }
    // Length is zeroed while bytes stays kUnknownFileSize, which marks the entry as not counted.
    stored.length = 0;
    return stored;
  }
  // The usual case: the length fits the medium and is counted as it reads.
  if (stored.length <= capacity) {
    stored.bytes = stored.length;
    return stored;
  }
  DWORD high = 0;
  const DWORD low = GetCompressedFileSize(Utf8ToApiString(path).c_str(), &high);
  // INVALID_FILE_SIZE is also a valid low word, so only a last error other than NO_ERROR marks a
  // failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    if (IsGoneError(GetLastError())) {
      LOGV("File gone since it was listed, not counted: '%s'", shown);
    } else {
      CHECK_API_MSG(false, "Failed to read the size of file: '%s'", shown);
    }
    // Bytes stays kUnknownFileSize while length keeps the size read.
    return stored;
  }
  stored.damaged = true;
  // high 1 and low 0x1000 give 4294971392 bytes.
  stored.bytes = (ULONGLONG{high} << 32) | low;
  LOGW("Size past its medium's capacity, counted by its blocks: '%s' (%llu bytes long, %llu in blocks)", shown,
       static_cast<unsigned long long>(stored.length), static_cast<unsigned long long>(stored.bytes));
  return stored;
}

namespace {
// Test hook run by FindFiles on each list it returns; null runs nothing.
void (*afterListing)(const std::list<std::string>& found) = nullptr;
}  // namespace

void SetAfterListingHook(void (*hook)(const std::list<std::string>& found)) { afterListing = hook; }

std::list<std::string> FindFiles(const std::string& mask, const std::string& folder) {
  std::list<std::string> found;
  std::string pattern = folder;
  // A folder "D:\rec" and mask "*.avi" give "D:\rec\*.avi", and every entry becomes "D:\rec\" plus
  // its name; an empty folder leaves the mask alone.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += mask;
  // Taken from the whole pattern, so a mask that carries its own folder ("sub\*.avi") keeps that
  // folder in every path.
  const std::string folderPart = ExtractFolder(pattern);
  const std::string patternForLog = Utf8ToCp1251(pattern);

  WIN32_FIND_DATA data;
  HANDLE findHandle = FindFirstFile(Utf8ToApiString(pattern).c_str(), &data);
  if (findHandle == INVALID_HANDLE_VALUE) {
    (void)CHECK_API_MSG(findHandle != (HANDLE)-1 || GetLastError() == ERROR_NO_MORE_FILES,
                        "Error starting file search with mask: '%s'", patternForLog);
    return found;
  }
  // do-while because FindFirstFile already filled data with the first entry.
  do {
    found.push_back(folderPart + ApiStringToUtf8(data.cFileName));
  } while (FindNextFile(findHandle, &data));
  FindClose(findHandle);
  // Called only when a search started, after the handle is closed, so the hook may rename or
  // remove what was listed.
  if (afterListing) afterListing(found);
  return found;
}

FILE* OpenRegularFile(const std::string& path) {
  return ce::OpenRegularFile(ce::ToPosixPath(Utf8ToApiString(path)));
}

std::wstring LoadResourceString(UINT id) {
  wchar_t buffer[1024] = {};
  // The buffer takes at most 1023 characters and the terminator; zero or a failure gives an empty
  // string.
  const int length = LoadString(nullptr, id, buffer, ARRAYSIZE(buffer));
  return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

std::string FormatLocation(const std::string& function, const std::string& file, int line) {
  std::string name = file;
  // Both separators are made backslashes so that one rfind finds the last folder of either
  // spelling.
  for (char& c : name)
    if (c == '/') c = '\\';
  const size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // "Util::FindFiles" with "src/samplegrabber/core/Util.cpp" and 42 gives "Util::FindFiles
  // Util.cpp:42".
  return StringUtil::format("%s %s:%d", function, name, line);
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separators,
                                     int flags) {
  std::vector<std::string> tokens;
  // Bit 0 of flags drops empty tokens; no other bit is read.
  const bool dropEmpty = (flags & 1) != 0;
  size_t start = 0;
  // A separator at the very end ends the scan: it opens no empty last token.
  while (start < text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    // "a,,b," split on "," gives "a", "", "b" with flags 0 and "a", "b" with flags 1; an empty
    // text gives no tokens.
    if (!dropEmpty || end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

void DumpMemoryStats(const std::string& label) {
  const MEMORYSTATUS now = ReadMemoryStatus();
  const std::string phys =
      MemoryText("phys", now.dwTotalPhys, now.dwAvailPhys, g_memorySnapshot.dwAvailPhys);
  const std::string virt =
      MemoryText("virt", now.dwTotalVirtual, now.dwAvailVirtual, g_memorySnapshot.dwAvailVirtual);
  LOGV("Process Info: %-30s %-40s %-40s", label, phys, virt);
  // Replaced after the line is written, so the next report shows the change since this one.
  g_memorySnapshot = now;
}

}  // namespace Util
