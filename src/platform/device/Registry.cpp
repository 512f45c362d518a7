// The registry calls: key handles over the tree of RegistryStore, every change written through.
#include <ce/device.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "RegistryStore.h"

namespace {

using ce::registry::Key;
using ce::registry::Value;
using Saved = ce::registry::Store::Saved;

// Open key handles are small numbers of their own (never kernel handles, never the roots).
constexpr uintptr_t kFirstKeyHandle = 0x00100000;

// A handle's target; the key pointer is only followed while generation matches the registry's
// current one.
struct OpenKey {
  Key* key;
  uint64_t generation;  // the tree it was opened in; a reloaded tree makes it stale
};

std::string DefaultRegistryPath() {
  if (const char* configured = std::getenv("TROVENA_REGISTRY"); configured && *configured) return configured;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "registry.txt";
  std::string path(exe, size_t(n));
  return path.substr(0, path.rfind('/') + 1) + "registry.txt";
}

class Registry {
 public:
  static Registry& Get() {
    static Registry* registry = new Registry;  // outlives static destruction: late callers still work
    return *registry;
  }

  // Guards everything below; held across a change and its write to the file.
  std::mutex lock;

  // Loads lazily on first use, so a SetRegistryFile before any call means the default file is
  // never read.
  void EnsureLoaded() {
    if (loaded_) return;
    if (path_.empty()) path_ = DefaultRegistryPath();
    store_.Load(path_);
    loaded_ = true;
  }

  void UseFile(const std::string& path) {
    path_ = path;
    store_.Load(path_);
    loaded_ = true;
    // Bumping the generation makes every handle opened before stale: Resolve refuses it, though
    // RegCloseKey can still close it.
    ++generation_;
  }

  const std::string& Path() {
    if (path_.empty()) path_ = DefaultRegistryPath();
    return path_;
  }

  // The key behind a root or an open handle of the current tree, or null.
  Key* Resolve(HKEY h) {
    EnsureLoaded();
    const uintptr_t value = reinterpret_cast<uintptr_t>(h);
    // Roots are matched first and never go stale.
    const HKEY roots[ce::registry::kRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                                  HKEY_USERS};
    for (int i = 0; i < ce::registry::kRootCount; ++i) {
      if (h == roots[i]) return &store_.Root(i);
    }
    auto it = handles_.find(value);
    if (it == handles_.end() || it->second.generation != generation_) return nullptr;
    return it->second.key;
  }

  // Each open gets a new number, 4 apart and never reused; several handles may name one key.
  HKEY Open(Key* key) {
    const uintptr_t value = next_;
    next_ += 4;
    handles_[value] = OpenKey{key, generation_};
    return reinterpret_cast<HKEY>(value);
  }

  bool Close(HKEY h) { return handles_.erase(reinterpret_cast<uintptr_t>(h)) != 0; }

  Saved Save() const { return store_.Save(path_); }

 private:
  ce::registry::Store store_;
  std::string path_;
  bool loaded_ = false;
  uint64_t generation_ = 1;
  std::map<uintptr_t, OpenKey> handles_;
  uintptr_t next_ = kFirstKeyHandle;
};

LONG Fail(LONG code) {
  SetLastError(DWORD(code));
  return code;
}

// A null name means the key's unnamed value, stored under the empty name.
std::wstring NameOf(LPCWSTR name) { return name ? std::wstring(name) : std::wstring(); }

}  // namespace

// The output handle is cleared before anything else can fail, so every failure after the null
// check leaves it null; a missing path part fails the whole open.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return Fail(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  Key* at = registry.Resolve(key);
  if (!at) return Fail(ERROR_INVALID_HANDLE);
  for (const std::wstring& part : ce::registry::SplitPath(subKey)) {
    at = at->Child(part);
    if (!at) return Fail(ERROR_FILE_NOT_FOUND);
  }
  *result = registry.Open(at);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
  if (!result) return Fail(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  Key* at = registry.Resolve(key);
  if (!at) return Fail(ERROR_INVALID_HANDLE);
  // The first missing key on the path is recorded so a failed save can be undone by erasing it,
  // which takes the keys created under it along: creating A\B\C where only A exists records A and
  // B.
  Key* firstNewParent = nullptr;
  std::wstring firstNewName;
  for (const std::wstring& part : ce::registry::SplitPath(subKey)) {
    if (Key* child = at->Child(part)) {
      at = child;
      continue;
    }
    if (!firstNewParent) {
      firstNewParent = at;
      firstNewName = part;
    }
    at = at->AddChild(part);
  }
  // A save happens only if something was created; any result but Done fails the call, and only
  // NotWritten rolls the tree back.
  const Saved saved = firstNewParent ? registry.Save() : Saved::Done;
  if (saved == Saved::NotWritten) firstNewParent->children.erase(ce::registry::Fold(firstNewName));
  if (saved != Saved::Done) return Fail(ERROR_CANTWRITE);
  if (disposition) *disposition = firstNewParent ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = registry.Open(at);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return Fail(ERROR_INVALID_PARAMETER);
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  Key* at = registry.Resolve(key);
  if (!at) return Fail(ERROR_INVALID_HANDLE);
  const Value* value = at->Find(NameOf(valueName));
  if (!value) return Fail(ERROR_FILE_NOT_FOUND);

  // A string needs its terminator: "abc" reports (3 + 1) * 2 = 8 bytes; a DWORD always 4.
  const DWORD size = value->type == REG_DWORD ? DWORD(sizeof(DWORD))
                                              : DWORD((value->text.size() + 1) * sizeof(WCHAR));
  if (type) *type = value->type;
  // Without dataSize only the type is returned; otherwise dataSize always receives the needed
  // size, even when the buffer is too small.
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD room = *dataSize;
  *dataSize = size;
  if (!data) return ERROR_SUCCESS;
  if (room < size) return Fail(ERROR_MORE_DATA);
  if (value->type == REG_DWORD) {
    std::memcpy(data, &value->number, sizeof(DWORD));
  } else {
    std::memcpy(data, value->text.c_str(), size);
  }
  return ERROR_SUCCESS;
}

// The value is built before the lock is taken. A REG_SZ is read as dataSize / 2 characters,
// stopping at the first NUL: 7 bytes of "abcd" give "abc", the odd byte ignored.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  Value value{NameOf(valueName), type, 0, {}};
  if (type == REG_DWORD) {
    if (!data || dataSize != sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&value.number, data, sizeof(DWORD));
  } else if (type == REG_SZ) {
    if (!data && dataSize != 0) return Fail(ERROR_INVALID_PARAMETER);
    const size_t count = dataSize / sizeof(WCHAR);
    for (size_t i = 0; i < count; ++i) {
      WCHAR c;
      std::memcpy(&c, data + i * sizeof(WCHAR), sizeof c);
      if (c == 0) break;
      value.text += c;
    }
  } else {
    return Fail(ERROR_NOT_SUPPORTED);
  }

  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  Key* at = registry.Resolve(key);
  if (!at) return Fail(ERROR_INVALID_HANDLE);
  // Names are matched case-folded; a replaced value keeps its first spelling, and the old value is
  // kept for rollback.
  const std::wstring folded = ce::registry::Fold(value.name);
  auto it = at->values.find(folded);
  std::optional<Value> previous;
  if (it != at->values.end()) {
    previous = it->second;
    value.name = it->second.name;  // the first spelling of a name stays
  }
  at->values[folded] = value;
  const Saved saved = registry.Save();
  // Only NotWritten undoes the change; other failed results keep it in the tree and still report
  // ERROR_CANTWRITE.
  if (saved == Saved::NotWritten) {
    if (previous) {
      at->values[folded] = *previous;
    } else {
      at->values.erase(folded);
    }
  }
  return saved == Saved::Done ? ERROR_SUCCESS : Fail(ERROR_CANTWRITE);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  Key* at = registry.Resolve(key);
  if (!at) return Fail(ERROR_INVALID_HANDLE);
  const std::wstring folded = ce::registry::Fold(NameOf(valueName));
  auto it = at->values.find(folded);
  if (it == at->values.end()) return Fail(ERROR_FILE_NOT_FOUND);
  Value removed = it->second;
  at->values.erase(it);
  const Saved saved = registry.Save();
  // Puts the removed value back when the file was not written.
  if (saved == Saved::NotWritten) at->values[folded] = removed;
  return saved == Saved::Done ? ERROR_SUCCESS : Fail(ERROR_CANTWRITE);
}

LONG RegCloseKey(HKEY key) {
  // Roots are never opened, so closing one succeeds without the lock.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS)
    return ERROR_SUCCESS;
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (!registry.Close(key)) return Fail(ERROR_INVALID_HANDLE);
  return ERROR_SUCCESS;
}

namespace ce {

void SetRegistryFile(const std::string& posixPath) {
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  // Reloads at once and leaves every open handle stale.
  registry.UseFile(posixPath);
}

std::string GetRegistryFile() {
  Registry& registry = Registry::Get();
  std::lock_guard<std::mutex> guard(registry.lock);
  return registry.Path();
}

}  // namespace ce
