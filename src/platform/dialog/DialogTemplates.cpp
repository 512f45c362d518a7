// The dialog templates the program registers by resource id.
#include <ce/dialog.h>

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex lock;  // guards templates; taken by every registry call, from any thread
  std::map<UINT, ce::DialogTemplate> templates;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

namespace ce {

void RegisterDialogTemplate(UINT id, const DialogTemplate& dialogTemplate) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.templates[id] = dialogTemplate;
}

BOOL UnregisterDialogTemplate(UINT id) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.templates.erase(id) ? TRUE : FALSE;
}

BOOL FindDialogTemplate(UINT id, DialogTemplate* out) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.templates.find(id);
  if (it == r.templates.end()) return FALSE;
  if (out) *out = it->second;
  return TRUE;
}

}  // namespace ce
