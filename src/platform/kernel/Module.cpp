// Modules: "name.dll" is the shared library "libname.so", looked up in the program folder first.
#include <ce/files.h>
#include <ce/handles.h>
#include <ce/kernel.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A kernel object that wraps one loader handle. The program module wraps RTLD_DEFAULT, so dlsym on
// it searches the global symbol scope.
class Library : public ce::KernelObject {
 public:
  explicit Library(void* dl) : KernelObject(ce::ObjectKind::Library), dl_(dl) {}
  void* Dl() const { return dl_; }

 private:
  void* const dl_;  // owned by the loader; dlclose'd once per LoadLibrary by FreeLibrary
};

// Loaded libraries by loader handle, with the number of LoadLibrary calls not yet freed.
struct Loaded {
  HMODULE module;
  // The entry and its HMODULE are removed when this count reaches 0.
  int loads;
};
std::mutex g_modulesLock;  // guards g_loaded
std::map<void*, Loaded>& LoadedLibraries() {
  // The map is allocated once and never destroyed, so it stays usable while other static objects
  // are torn down at exit.
  static auto* loaded = new std::map<void*, Loaded>;
  return *loaded;
}

HMODULE ProgramModule() {
  // Created on the first call and never removed. FreeLibrary returns TRUE for it without closing
  // anything.
  static HMODULE program = reinterpret_cast<HMODULE>(ce::InsertHandle(std::make_shared<Library>(RTLD_DEFAULT)));
  return program;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  // readlink does not terminate its result, so the string is built from the length n. A failure or
  // an empty result gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The trailing slash is kept so callers can append a file name directly: "/a/b.dll" gives "/a/",
  // and a name without a slash gives an empty folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The suffix must be given in lower case, because only the tail of s is folded.
    if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

// The file names a module name stands for: "videolib.dll" and "videolib" give "libvideolib.so"
// (and its lower-case form); a ".so" name stays as it is.
std::vector<std::string> FileNames(const std::string& base) {
  std::vector<std::string> names;
  // Any name containing ".so", even in the middle as in "x.so.1", is used unchanged and gets no
  // lib prefix.
  if (base.find(".so") != std::string::npos) {
    names.push_back(base);
    return names;
  }
  std::string stem = EndsWithNoCase(base, ".dll") ? base.substr(0, base.size() - 4) : base;
  names.push_back("lib" + stem + ".so");
  std::string lower = names.back();
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  // The lower-case form is added only when it differs, so "Video.dll" gives "libVideo.so" and then
  // "libvideo.so", while "video" gives a single name.
  if (lower != names.back()) names.push_back(lower);
  return names;
}

// Paths to try in order: the named folder, the program folder, then the loader's own search.
std::vector<std::string> Candidates(LPCWSTR name) {
  std::string posix = ce::ToPosixPath(name);
  std::string folder = FolderOf(posix);
  std::string base = posix.substr(folder.size());
  std::vector<std::string> paths;
  for (const std::string& file : FileNames(base)) {
    if (!folder.empty()) paths.push_back(folder + file);
  }
  std::string programFolder = FolderOf(ProgramPath());
  for (const std::string& file : FileNames(base)) {
    if (!programFolder.empty()) paths.push_back(programFolder + file);
  }
  // Only bare names are handed to dlopen as they are, so the loader's own search paths apply to
  // them; a name with a folder is tried only in that folder and the program folder.
  if (folder.empty()) {
    for (const std::string& file : FileNames(base)) paths.push_back(file);
  }
  return paths;
}

std::shared_ptr<Library> LibraryOf(HMODULE module) {
  return ce::ReferenceHandleAs<Library>(reinterpret_cast<HANDLE>(module), ce::ObjectKind::Library);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool fileFound = false;
  for (const std::string& path : Candidates(name)) {
    struct stat st;
    // Paths with a slash are checked with stat first, so an existing file that dlopen rejects
    // reports ERROR_BAD_EXE_FORMAT instead of ERROR_MOD_NOT_FOUND.
    if (path.find('/') != std::string::npos) {
      if (stat(path.c_str(), &st) != 0) continue;
      fileFound = true;
    }
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) continue;
    std::lock_guard<std::mutex> lock(g_modulesLock);
    auto& loaded = LoadedLibraries();
    // dlopen gives the same loader handle for a library that is already loaded, so a repeated load
    // finds its entry and reuses the HMODULE. The extra dlopen reference is balanced by the
    // dlclose in FreeLibrary.
    auto it = loaded.find(dl);
    if (it != loaded.end()) {
      ++it->second.loads;
      return it->second.module;
    }
    HMODULE module = reinterpret_cast<HMODULE>(ce::InsertHandle(std::make_shared<Library>(dl)));
    loaded[dl] = Loaded{module, 1};
    return module;
  }
  SetLastError(fileFound ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  auto library = LibraryOf(module);
  if (!library) return FALSE;
  // The program module has no map entry, and its RTLD_DEFAULT handle must not be passed to
  // dlclose.
  if (module == ProgramModule()) return TRUE;
  std::lock_guard<std::mutex> lock(g_modulesLock);
  auto& loaded = LoadedLibraries();
  auto it = loaded.find(library->Dl());
  if (it == loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.loads == 0) {
    loaded.erase(it);
    ce::RemoveHandle(reinterpret_cast<HANDLE>(module), ce::ObjectKind::Library);
  }
  // Every successful FreeLibrary calls dlclose, matching the one dlopen each LoadLibrary made. The
  // local shared_ptr keeps the object alive after its handle has been removed.
  dlclose(library->Dl());
  return TRUE;
}

FARPROC GetProcAddressA(HMODULE module, LPCSTR name) {
  auto library = LibraryOf(module);
  if (!library) return nullptr;
  // Values below 0x10000 are ordinals packed into the pointer rather than string addresses.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {  // ordinals are not exported here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(library->Dl(), name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::string narrow;
  // Characters outside ASCII become '?', so such a name fails the lookup with ERROR_PROC_NOT_FOUND
  // unless a symbol with that literal spelling exists.
  for (const wchar_t* p = name; *p; ++p) narrow += *p < 0x80 ? char(*p) : '?';
  return GetProcAddressA(module, narrow.c_str());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  if (!module || module == ProgramModule()) {
    path = ProgramPath();
  } else {
    auto library = LibraryOf(module);
    if (!library) return 0;
    link_map* map = nullptr;
    if (dlinfo(library->Dl(), RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::wstring ce = ce::ToCePath(path);
  // When the path does not fit, size - 1 characters and a terminator are written, size is
  // returned, and the last error is ERROR_INSUFFICIENT_BUFFER; with size 10, nine characters are
  // copied and 10 is returned.
  if (ce.size() + 1 > size) {
    ce.copy(buffer, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  ce.copy(buffer, ce.size());
  buffer[ce.size()] = 0;
  return DWORD(ce.size());
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ProgramModule();
  for (const std::string& path : Candidates(name)) {
    // RTLD_NOLOAD finds only libraries that are already loaded, and it adds a reference that the
    // dlclose below drops. A library loaded other than through LoadLibraryW has no map entry and
    // is not found.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl) continue;
    HMODULE module = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_modulesLock);
      auto it = LoadedLibraries().find(dl);
      if (it != LoadedLibraries().end()) module = it->second.module;
    }
    dlclose(dl);
    if (module) return module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
