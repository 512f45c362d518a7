// The process-wide handle table: slots with generations, so a closed or stale handle is recognised
// instead of reaching a freed object.
#include <ce/handles.h>
#include <ce/kernel.h>

#include <deque>

namespace ce {

// Reaches the object's handles_ counter, which Insert raises and RemoveHandle lowers.
struct HandleTableAccess {
  static std::atomic<int>& Count(KernelObject& o) { return o.handles_; }
};

namespace {

// A handle is (generation << 32) | ((slot + 1) << 2): never 0, never -1 or the pseudo handles.
struct Slot {
  // A null object marks the slot as free. The generation survives reuse.
  std::shared_ptr<KernelObject> object;
  uint32_t generation = 1;
};

class HandleTable {
 public:
  HANDLE Insert(std::shared_ptr<KernelObject> object) {
    // The count is raised before the slot is taken, so it already includes this handle when the
    // handle is returned.
    HandleTableAccess::Count(*object).fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index;
    if (!free_.empty()) {
      index = free_.front();
      free_.pop_front();
    } else {
      index = slots_.size();
      slots_.emplace_back();
    }
    slots_[index].object = std::move(object);
    // For slot 0 with generation 1 this gives 0x100000004. The low two bits are always zero.
    uint64_t value = (uint64_t(slots_[index].generation) << 32) | (uint64_t(index + 1) << 2);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
  }

  std::shared_ptr<KernelObject> Find(HANDLE h, ObjectKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Locate(h);
    if (!slot || !Matches(*slot->object, kind)) return nullptr;
    return slot->object;
  }

  std::shared_ptr<KernelObject> Remove(HANDLE h, ObjectKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Locate(h);
    if (!slot || !Matches(*slot->object, kind)) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(slot->object);
    slot->object.reset();
    // On wraparound the generation skips 0, so no live handle has zero high bits.
    if (++slot->generation == 0) slot->generation = 1;
    free_.push_back(size_t(slot - slots_.data()));
    return object;
  }

 private:
  static bool Matches(const KernelObject& o, ObjectKind kind) {
    return kind == ObjectKind::Any || o.Kind() == kind;
  }

  Slot* Locate(HANDLE h) {
    uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
    // Values with low bits set, or with index 0 (the null handle), can't come from Insert. For
    // example, 0x100000004 resolves to slots_[0] with generation 1.
    if (value & 3) return nullptr;
    uint64_t index = ((value & 0xFFFFFFFFu) >> 2);
    uint32_t generation = uint32_t(value >> 32);
    if (index == 0 || index > slots_.size()) return nullptr;
    Slot& slot = slots_[index - 1];
    // After Remove bumps the generation, the old handle value no longer matches here, even once
    // the slot is reused.
    if (!slot.object || slot.generation != generation) return nullptr;
    return &slot;
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::deque<size_t> free_;  // oldest freed slot first, so generations take long to come round
};

HandleTable& Table() {
  // Heap-allocated and never deleted, so the table is never destroyed.
  static HandleTable* table = new HandleTable;  // lives past static destruction: threads may still close
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Table().Insert(std::move(object));
}

// Unknown, stale and wrong-kind handles all give ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> ReferenceHandle(HANDLE h, ObjectKind kind) {
  std::shared_ptr<KernelObject> object = Table().Find(h, kind);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

bool RemoveHandle(HANDLE h, ObjectKind kind) {
  std::shared_ptr<KernelObject> object = Table().Remove(h, kind);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // fetch_sub returns the previous count, so 1 means this was the last handle. OnLastHandleClosed
  // runs after the table lock is released.
  if (HandleTableAccess::Count(*object).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    object->OnLastHandleClosed();
  }
  return true;
}

}  // namespace ce

BOOL CloseHandle(HANDLE h) {
  // Searches close with FindClose and modules with FreeLibrary, as on the device.
  std::shared_ptr<ce::KernelObject> object = ce::ReferenceHandle(h, ce::ObjectKind::Any);
  if (!object) return FALSE;
  // Search and Library handles are refused here and stay open.
  if (object->Kind() == ce::ObjectKind::Search || object->Kind() == ce::ObjectKind::Library) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Dropping this reference lets the object be destroyed inside RemoveHandle, if nothing else
  // holds it.
  object.reset();
  return ce::RemoveHandle(h, ce::ObjectKind::Any) ? TRUE : FALSE;
}
