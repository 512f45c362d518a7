// WaitForSingleObject / WaitForMultipleObjects over every waitable kernel object.
#include <ce/handles.h>
#include <ce/kernel.h>

#include <algorithm>
#include <chrono>

namespace ce {

// One thread blocked in a wait. It sleeps on its own condition variable; objects that change
// state under WaitLock() notify every waiter registered with them.
struct Waiter {
  std::condition_variable wake;
  const KernelObject* pulsed = nullptr;  // set by PulseWaiters: counts as signalled once
};

std::mutex& WaitLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void KernelObject::WakeWaiters() {
  for (Waiter* w : waiters_) w->wake.notify_one();
}

void KernelObject::PulseWaiters(bool all) {
  for (Waiter* w : waiters_) {
    if (w->pulsed == this) continue;
    w->pulsed = this;
    w->wake.notify_one();
    if (!all) break;
  }
}

// Registers a waiter with a set of objects for the time of one wait (WaitLock() held).
class WaitRegistration {
 public:
  WaitRegistration(Waiter& waiter, const std::vector<std::shared_ptr<KernelObject>>& objects)
      : waiter_(waiter), objects_(objects) {
    for (auto& o : objects_) o->waiters_.push_back(&waiter_);
  }
  ~WaitRegistration() {
    for (auto& o : objects_) {
      auto& list = o->waiters_;
      auto it = std::find(list.begin(), list.end(), &waiter_);
      if (it != list.end()) list.erase(it);
    }
  }

 private:
  Waiter& waiter_;
  const std::vector<std::shared_ptr<KernelObject>>& objects_;
};

namespace {

bool Ready(const KernelObject& o, const Waiter& w) { return w.pulsed == &o || o.IsSignaled(); }

// Checks the objects in list order; returns the index that satisfies the wait or -1.
int Satisfied(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, Waiter& w) {
  if (waitAll) {
    for (auto& o : objects) {
      if (!Ready(*o, w)) return -1;
    }
    for (auto& o : objects) o->Acquire();
    return 0;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (Ready(*objects[i], w)) {
      objects[i]->Acquire();
      return int(i);
    }
  }
  return -1;
}

}  // namespace
}  // namespace ce

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<ce::KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto o = ce::ReferenceHandle(handles[i], ce::ObjectKind::Any);
    if (!o || !o->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }

  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

  ce::Waiter waiter;
  std::unique_lock<std::mutex> lock(ce::WaitLock());
  int index = ce::Satisfied(objects, waitAll, waiter);
  if (index < 0 && milliseconds != 0) {
    ce::WaitRegistration registration(waiter, objects);
    for (;;) {
      if (forever) {
        waiter.wake.wait(lock);
      } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
        index = ce::Satisfied(objects, waitAll, waiter);
        break;
      }
      index = ce::Satisfied(objects, waitAll, waiter);
      if (index >= 0) break;
      waiter.pulsed = nullptr;
    }
  }
  if (index < 0) return WAIT_TIMEOUT;
  return WAIT_OBJECT_0 + DWORD(index);
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}
