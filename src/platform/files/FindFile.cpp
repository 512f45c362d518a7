// FindFirstFile / FindNextFile / FindClose: a wildcard listing of one folder, taken at once and
// handed out in sorted order.
#include "FileSupport.h"

#include <ce/handles.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <vector>

namespace {

// Holds a listing fixed when FindFirstFileW builds it, so files added or removed in the folder
// afterwards do not change what FindNextFileW returns.
class Search : public ce::KernelObject {
 public:
  explicit Search(std::vector<WIN32_FIND_DATAW> entries)
      : KernelObject(ce::ObjectKind::Search), entries_(std::move(entries)) {}

  // Called by the thread that owns the search; the lock only keeps a shared handle safe.
  bool Next(WIN32_FIND_DATAW& data) {
    std::lock_guard<std::mutex> lock(lock_);
    // Once next_ reaches the end it stays there, so every later call also returns false.
    if (next_ >= entries_.size()) return false;
    data = entries_[next_++];
    return true;
  }

 private:
  std::mutex lock_;  // guards next_
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t next_ = 0;
};

// '*' matches any run, '?' one character; case is ignored, as on the device's file systems.
bool Matches(const wchar_t* mask, const wchar_t* name) {
  // starMask and starName remember the last '*' and where in the name it began. On a mismatch the
  // star takes one more character and matching resumes. For mask "a*c" and name "abc": 'a'
  // matches, '*' sets starName to "bc", 'c' fails against 'b', so name moves to "c" and 'c'
  // matches.
  const wchar_t* starMask = nullptr;
  const wchar_t* starName = nullptr;
  while (*name) {
    if (*mask == L'*') {
      starMask = ++mask;
      starName = name;
    } else if (*mask == L'?' || (*mask && std::towlower(wint_t(*mask)) == std::towlower(wint_t(*name)))) {
      ++mask;
      ++name;
    } else if (starMask) {
      mask = starMask;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*mask == L'*') ++mask;
  return *mask == 0;
}

bool MatchesMask(const std::wstring& mask, const std::wstring& name) {
  // Matches alone would refuse "*.*" for a name without a dot such as "README"; this shortcut lets
  // both masks list every name.
  if (mask == L"*.*" || mask == L"*") return true;
  return Matches(mask.c_str(), name.c_str());
}

std::wstring Lower(const wchar_t* s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = wchar_t(std::towlower(wint_t(c)));
  return out;
}

bool ToWideName(const char* name, WCHAR (&out)[MAX_PATH]) {
  // n counts the terminator and is 0 when the conversion fails, so the caller skips such entries.
  int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, out, MAX_PATH);
  return n > 0;  // names longer than MAX_PATH - 1 characters cannot be listed
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  // A null or empty pattern is refused before any parsing.
  if (!pattern || !data || !*pattern) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring text(pattern);
  // The pattern splits at its last separator of either kind. For "\Docs\*.txt" the folder is
  // "\Docs\" and the mask is "*.txt"; with no separator the whole text is the mask and the folder
  // is ".".
  size_t sep = text.find_last_of(L"\\/");
  std::wstring mask = sep == std::wstring::npos ? text : text.substr(sep + 1);
  const std::string folder = sep == std::wstring::npos ? std::string(1, '.') : ce::ToPosixPath(text.substr(0, sep + 1));
  if (mask.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);  // "folder\" lists nothing
    return INVALID_HANDLE_VALUE;
  }

  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    int err = errno;
    // Both ENOENT and ENOTDIR mean that a folder on the way is missing.
    SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  // Makes sure exactly one '/' comes between the folder and each entry name.
  std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  struct Entry {
    std::wstring key;  // the lower-case name the listing is sorted by
    WIN32_FIND_DATAW data;
  };
  std::vector<Entry> found;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // "." and ".." are never listed, even when the mask matches them.
    if (name == "." || name == "..") continue;
    Entry e{};
    WIN32_FIND_DATAW& data = e.data;
    if (!ToWideName(entry->d_name, data.cFileName)) continue;
    if (!MatchesMask(mask, data.cFileName)) continue;
    struct stat st;
    std::string full = prefix + name;
    // stat follows links; if that fails, lstat describes the link itself, and the entry is dropped
    // only when both fail.
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    data.dwFileAttributes = ce::files::AttributesOf(name, st);
    // stat offers no creation time, so the modification time is reported for it.
    data.ftCreationTime = ce::files::FileTimeOf(st.st_mtim);
    data.ftLastWriteTime = ce::files::FileTimeOf(st.st_mtim);
    data.ftLastAccessTime = ce::files::FileTimeOf(st.st_atim);
    // Folders report size 0. A 5 GiB file (0x140000000) gives a high half of 1 and a low half of
    // 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size);
    e.key = Lower(data.cFileName);
    found.push_back(std::move(e));
  }
  closedir(dir);
  // A folder with no matching entry fails here, so a valid handle always has at least one entry.
  if (found.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
  }
  // Case-insensitive name order, ties broken by the exact name, so every listing is the same.
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return wcscmp(a.data.cFileName, b.data.cFileName) < 0;
  });
  std::vector<WIN32_FIND_DATAW> entries;
  entries.reserve(found.size());
  for (const Entry& e : found) entries.push_back(e.data);
  auto search = std::make_shared<Search>(std::move(entries));
  // The first entry goes straight into the caller's data; FindNextFileW continues from the second.
  search->Next(*data);
  return ce::InsertHandle(search);
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
  auto search = ce::ReferenceHandleAs<Search>(h, ce::ObjectKind::Search);
  if (!search) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!search->Next(*data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE h) { return ce::RemoveHandle(h, ce::ObjectKind::Search) ? TRUE : FALSE; }
