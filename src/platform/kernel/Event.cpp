// Events: manual and auto reset, optionally named (a name lives while a handle to it is open).
#include <ce/handles.h>
#include <ce/kernel.h>

#include <map>
#include <string>

namespace {

class Event;

// Named events of the process, guarded by NamesLock(). An entry stays while its event has an
// open handle; creating or opening a name takes the lock before the handle is made, so a name
// is never dropped between being found and being handed out.
std::mutex& NamesLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::map<std::wstring, std::weak_ptr<Event>>& Names() {
  static auto* names = new std::map<std::wstring, std::weak_ptr<Event>>;
  return *names;
}

class Event : public ce::KernelObject {
 public:
  Event(bool manualReset, bool signaled, std::wstring name)
      : KernelObject(ce::ObjectKind::Event), manual_(manualReset), signaled_(signaled),
        name_(std::move(name)) {}

  bool IsWaitable() const override { return true; }
  bool IsSignaled() const override { return signaled_; }
  void Acquire() override {
    if (!manual_) signaled_ = false;
  }

  void Set() {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    signaled_ = true;
    WakeWaiters();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    signaled_ = false;
  }
  void Pulse() {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    PulseWaiters(manual_);
    signaled_ = false;
  }

  void OnLastHandleClosed() override {
    if (name_.empty()) return;
    std::lock_guard<std::mutex> lock(NamesLock());
    auto it = Names().find(name_);
    if (it != Names().end() && OpenHandles() == 0) {
      auto current = it->second.lock();
      if (!current || current.get() == this) Names().erase(it);
    }
  }

 private:
  const bool manual_;
  bool signaled_;  // guarded by WaitLock()
  const std::wstring name_;
};

std::shared_ptr<Event> EventOf(HANDLE h) { return ce::ReferenceHandleAs<Event>(h, ce::ObjectKind::Event); }

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (!name || !*name) {
    HANDLE h = ce::InsertHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE, L""));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
  }
  std::lock_guard<std::mutex> lock(NamesLock());
  auto& names = Names();
  auto it = names.find(name);
  if (it != names.end()) {
    if (auto existing = it->second.lock()) {
      HANDLE h = ce::InsertHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  auto event = std::make_shared<Event>(manualReset != FALSE, initialState != FALSE, name);
  names[name] = event;
  HANDLE h = ce::InsertHandle(event);
  SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(NamesLock());
  auto it = Names().find(name);
  std::shared_ptr<Event> existing = it != Names().end() ? it->second.lock() : nullptr;
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return ce::InsertHandle(existing);
}

BOOL SetEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

BOOL PulseEvent(HANDLE h) {
  auto e = EventOf(h);
  if (!e) return FALSE;
  e->Pulse();
  return TRUE;
}
