// The filter classes known to the graph: creatable, and candidates for intelligent connect.
#include <ce/dshow.h>

#include <algorithm>
#include <mutex>

namespace {

// Guards the list; taken by registration (static initialisers, tests) and by intelligent connect
// while it copies the candidates. Never held while a filter is created.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<ce::FilterClass>& Classes() {
  static std::vector<ce::FilterClass> classes;
  return classes;
}

}  // namespace

namespace ce {

void RegisterFilterClass(REFCLSID classId, LPCWSTR name, DWORD merit, ClassCreateFunction create) {
  RegisterComClass(classId, create);
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (FilterClass& entry : Classes()) {
    if (entry.classId == classId) {
      entry = FilterClass{classId, name != nullptr ? name : L"", merit, create};
      return;
    }
  }
  Classes().push_back(FilterClass{classId, name != nullptr ? name : L"", merit, create});
}

bool UnregisterFilterClass(REFCLSID classId) {
  UnregisterComClass(classId);
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto& classes = Classes();
  auto it = std::find_if(classes.begin(), classes.end(), [&](const FilterClass& c) { return c.classId == classId; });
  if (it == classes.end()) return false;
  classes.erase(it);
  return true;
}

std::vector<FilterClass> GetConnectCandidates() {
  std::vector<FilterClass> candidates;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const FilterClass& entry : Classes()) {
      if (entry.merit > MERIT_DO_NOT_USE) candidates.push_back(entry);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const FilterClass& a, const FilterClass& b) { return a.merit > b.merit; });
  return candidates;
}

}  // namespace ce
