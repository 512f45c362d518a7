// The class registry behind CoCreateInstance: class ids mapped to creation functions.
#include <ce/com.h>

#include <mutex>
#include <vector>

namespace {

struct Entry {
  CLSID classId;
  ce::ClassCreateFunction create;
};

// Guards the entry list. Taken by registration (static initialisers, tests) and by every
// CoCreateInstance; never held while an object is being created.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

ce::ClassCreateFunction Find(REFCLSID classId) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (const Entry& e : Entries()) {
    if (e.classId == classId) return e.create;
  }
  return nullptr;
}

}  // namespace

namespace ce {

void RegisterComClass(REFCLSID classId, ClassCreateFunction create) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (Entry& e : Entries()) {
    if (e.classId == classId) {
      e.create = create;
      return;
    }
  }
  Entries().push_back({classId, create});
}

bool UnregisterComClass(REFCLSID classId) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->classId == classId) {
      entries.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace ce

HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!ce::ComInitializedOnThread()) return CO_E_NOTINITIALIZED;
  if ((clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
  if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  ce::ClassCreateFunction create = Find(classId);
  if (create == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT hr = create(outer, iid, object);
  if (FAILED(hr)) *object = nullptr;
  return hr;
}
