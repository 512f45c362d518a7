// The kernel handle table, for platform areas that hand out handles of their own kind (comm ports,
// searches, modules) or waitable objects. System code uses the calls in <ce/kernel.h> only.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ce {

enum class ObjectKind : uint8_t {
  Any = 0,  // only as a lookup filter
  Thread,
  Event,
  Process,
  Search,
  Comm,
  Library,
  Other,
};

struct Waiter;

// One object behind one or more handles. The handle table keeps a shared reference per handle;
// a lookup gives the caller its own reference, so a handle closed by another thread never leaves
// a dangling object behind.
class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  ObjectKind Kind() const { return kind_; }

  // Waitable objects override these three. All of them run with WaitLock() held: the signal state
  // of every waitable object is guarded by that one lock, so a wait on several objects sees one
  // consistent picture.
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignaled() const { return false; }
  // Consumes the signal after a satisfied wait (an auto-reset event resets here).
  virtual void Acquire() {}

  // Runs when the last handle to the object has been closed (outside every table lock).
  virtual void OnLastHandleClosed() {}

  // Wakes every thread waiting on this object; call with WaitLock() held after the state changed.
  void WakeWaiters();
  // Wakes at most one waiter, marking the wake as a pulse of this object (PulseEvent).
  void PulseWaiters(bool all);

  int OpenHandles() const { return handles_.load(std::memory_order_acquire); }

 private:
  friend struct HandleTableAccess;
  friend class WaitRegistration;
  const ObjectKind kind_;
  std::atomic<int> handles_{0};
  std::vector<Waiter*> waiters_;  // guarded by WaitLock()
};

// Guards the signal state of every waitable object and their waiter lists.
std::mutex& WaitLock();

// Enters the object into the table and returns a new handle to it (never 0 or -1).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a live handle of the kind (Any: every kind), or null with last error
// ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> ReferenceHandle(HANDLE h, ObjectKind kind);
// Several classes may share one kind (file and device searches are both closed by FindClose), so
// the class is checked too: a handle of the right kind but another class fails like a stale one.
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE h, ObjectKind kind) {
  auto object = std::dynamic_pointer_cast<T>(ReferenceHandle(h, kind));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}
// Removes the handle from the table when it is live and of the kind; false (last error
// ERROR_INVALID_HANDLE) otherwise.
bool RemoveHandle(HANDLE h, ObjectKind kind);

}  // namespace ce
