// Per-thread COM initialisation count.
#include <ce/com.h>

namespace {
// Only the owning thread reads or writes these: no lock.
thread_local int t_initCount = 0;
thread_local DWORD t_model = 0;

DWORD ModelOf(DWORD coInit) { return coInit & COINIT_APARTMENTTHREADED; }
}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved != nullptr) return E_INVALIDARG;
  if (t_initCount > 0) {
    if (ModelOf(coInit) != t_model) return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_model = ModelOf(coInit);
  t_initCount = 1;
  return S_OK;
}

void CoUninitialize() {
  if (t_initCount > 0) --t_initCount;
}

namespace ce {
// True while the calling thread has COM initialised (used by CoCreateInstance).
bool ComInitializedOnThread() { return t_initCount > 0; }
}  // namespace ce
