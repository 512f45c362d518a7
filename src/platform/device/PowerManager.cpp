// The power manager model: battery time-outs reloaded on the named event, idle-timer resets, key
// events and device power requirements, and the idle time-out system parameters.
#include <ce/device.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

namespace {

// Setting an event of this name asks for a reload of the time-outs; Start creates or opens it.
const wchar_t kReloadEventName[] = L"PowerManager/ReloadActivityTimeouts";
const wchar_t kTimeoutsKey[] = L"\\System\\CurrentControlSet\\Control\\Power\\Timeouts";

// The power manager's own values for time-outs the registry lacks, in seconds.
constexpr DWORD kDefaultUserIdle = 60;
constexpr DWORD kDefaultSystemIdle = 180;
constexpr DWORD kDefaultSuspend = 300;

// Requirement handles are small numbers of their own, apart from kernel and registry handles.
constexpr uintptr_t kFirstRequirementHandle = 0x00010000;

// Indexes parameters; the order matches its initial values, so BatteryIdle starts at 300 and
// ExternalIdle at 0.
enum Parameter { BatteryIdle, ExternalIdle, WakeupIdle, ScreenSaver, ParameterCount };

// Any failed query or a value that is not a REG_DWORD gives the fallback; a stored 0 is kept as 0.
DWORD ReadTimeout(HKEY key, const wchar_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return value;
}

// All state sits behind lock, taken by every outer function; only GetPowerManagerState and
// IsScreenKeptAwake call TakeReload, so a set reload event takes effect at the next such query.
class PowerManager {
 public:
  static PowerManager& Get() {
    static PowerManager* manager = new PowerManager;  // never destroyed: callers may come late
    return *manager;
  }

  // Guards every field below. Taken before the registry's lock, never inside it.
  std::mutex lock;

  void Start() {
    // Calling it again is harmless; running_ becomes true only if the event exists, though the
    // time-outs are loaded either way.
    if (running_) return;
    // Auto-reset: setting it asks for one reload, which TakeReload consumes.
    reloadEvent_ = CreateEventW(nullptr, FALSE, FALSE, kReloadEventName);
    running_ = reloadEvent_ != nullptr;
    LoadTimeouts();
  }

  void Stop() {
    if (!running_) return;
    // The loaded time-outs stay as they were; only the reload event goes.
    CloseHandle(reloadEvent_);
    reloadEvent_ = nullptr;
    running_ = false;
  }

  // Reloads the time-outs when someone has set the reload event since the last look.
  void TakeReload() {
    // A zero-wait poll. The event is auto-reset, so several sets before one look still give a
    // single reload.
    if (running_ && WaitForSingleObject(reloadEvent_, 0) == WAIT_OBJECT_0) {
      LoadTimeouts();
      ++reloads_;
    }
  }

  void IdleTimerReset() {
    ++idleTimerResets_;
    Activity();
  }

  void KeyEvent(BYTE vk, BYTE scan, DWORD flags) {
    // The record grows with each key event until ResetRecord clears it.
    keyEvents_.push_back(ce::KeyEventRecord{vk, scan, flags});
    Activity();
  }

  ce::PowerManagerState State() const {
    ce::PowerManagerState state;
    state.running = running_;
    state.reloads = reloads_;
    state.battUserIdle = userIdle_;
    state.battSystemIdle = systemIdle_;
    state.battSuspend = suspend_;
    state.idleTimerResets = idleTimerResets_;
    state.keyEvents = keyEvents_;
    state.requirements = requirements_;
    return state;
  }

  // Awake if any requirement holds D0, if the idle time-out is 0, or if activity came within
  // userIdle_ seconds: with 60, activity at tick 1000 and now 50000, 49000 < 60000 keeps it awake.
  // The DWORD subtraction stays right across a tick-count wrap, and 1000ull keeps the product from
  // overflowing.
  bool ScreenKeptAwake() const {
    if (std::any_of(requirements_.begin(), requirements_.end(),
                    [](const ce::PowerRequirementRecord& r) { return r.state == D0; }))
      return true;
    if (userIdle_ == 0) return true;
    return anyActivity_ && (GetTickCount() - lastActivity_) < userIdle_ * 1000ull;
  }

  // Handles count up by 4 from their own base and are never reused; the same device may hold
  // several.
  HANDLE AddRequirement(std::wstring device, CEDEVICE_POWER_STATE state, ULONG flags) {
    HANDLE handle = reinterpret_cast<HANDLE>(nextRequirement_);
    nextRequirement_ += 4;
    requirements_.push_back(ce::PowerRequirementRecord{handle, std::move(device), state, flags});
    return handle;
  }

  // Only the first record with that handle goes; an unknown handle returns false.
  bool RemoveRequirement(HANDLE handle) {
    auto it = std::find_if(requirements_.begin(), requirements_.end(),
                           [handle](const ce::PowerRequirementRecord& r) { return r.handle == handle; });
    if (it == requirements_.end()) return false;
    requirements_.erase(it);
    return true;
  }

  // Requirements, time-outs and the reload count are kept.
  void ResetRecord() {
    idleTimerResets_ = 0;
    keyEvents_.clear();
    anyActivity_ = false;
  }

  UINT parameters[ParameterCount] = {300, 0, 60, 60};  // the window system's idle time-outs, seconds
  ce::SystemParametersHandler handler = nullptr;

 private:
  // Defaults first, so a missing key or value leaves the power manager's own value.
  void LoadTimeouts() {
    userIdle_ = kDefaultUserIdle;
    systemIdle_ = kDefaultSystemIdle;
    suspend_ = kDefaultSuspend;
    HKEY key = nullptr;
    // Takes the registry's lock while this one is held, the order set out at lock.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeoutsKey, 0, 0, &key) != ERROR_SUCCESS) return;
    userIdle_ = ReadTimeout(key, L"BattUserIdle", kDefaultUserIdle);
    systemIdle_ = ReadTimeout(key, L"BattSystemIdle", kDefaultSystemIdle);
    suspend_ = ReadTimeout(key, L"BattSuspend", kDefaultSuspend);
    RegCloseKey(key);
  }

  void Activity() {
    lastActivity_ = GetTickCount();
    anyActivity_ = true;
  }

  bool running_ = false;
  HANDLE reloadEvent_ = nullptr;  // set by any process part that changed the time-outs
  DWORD reloads_ = 0;
  DWORD userIdle_ = kDefaultUserIdle;
  DWORD systemIdle_ = kDefaultSystemIdle;
  DWORD suspend_ = kDefaultSuspend;
  // Tick count in milliseconds of the last reset or key event; meaningful only when anyActivity_
  // is set.
  DWORD lastActivity_ = 0;
  bool anyActivity_ = false;
  DWORD idleTimerResets_ = 0;
  std::vector<ce::KeyEventRecord> keyEvents_;
  std::vector<ce::PowerRequirementRecord> requirements_;
  uintptr_t nextRequirement_ = kFirstRequirementHandle;
};

// The power manager runs from start-up, as on the device.
const bool g_started = [] {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.Start();
  return true;
}();

bool IsGetParameter(UINT action, Parameter& which) {
  switch (action) {
    case SPI_GETBATTERYIDLETIMEOUT: which = BatteryIdle; return true;
    case SPI_GETEXTERNALIDLETIMEOUT: which = ExternalIdle; return true;
    case SPI_GETWAKEUPIDLETIMEOUT: which = WakeupIdle; return true;
    case SPI_GETSCREENSAVETIMEOUT: which = ScreenSaver; return true;
    default: return false;
  }
}

bool IsSetParameter(UINT action, Parameter& which) {
  switch (action) {
    case SPI_SETBATTERYIDLETIMEOUT: which = BatteryIdle; return true;
    case SPI_SETEXTERNALIDLETIMEOUT: which = ExternalIdle; return true;
    case SPI_SETWAKEUPIDLETIMEOUT: which = WakeupIdle; return true;
    case SPI_SETSCREENSAVETIMEOUT: which = ScreenSaver; return true;
    default: return false;
  }
}

}  // namespace

HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE deviceState, ULONG deviceFlags, PVOID,
                           ULONG) {
  const wchar_t* device = static_cast<const wchar_t*>(pvDevice);
  // The device name must be non-empty and the state within D0 to D4; failure returns a null
  // handle.
  if (!device || !*device || deviceState < D0 || deviceState > D4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  return manager.AddRequirement(device, deviceState, deviceFlags);
}

DWORD ReleasePowerRequirement(HANDLE requirement) {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  // A handle never given out, or already released, fails with ERROR_INVALID_HANDLE, both returned
  // and set.
  if (!manager.RemoveRequirement(requirement)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

void SystemIdleTimerReset() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.IdleTimerReset();
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR) {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.KeyEvent(vk, scan, flags);
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  PowerManager& manager = PowerManager::Get();
  ce::SystemParametersHandler handler;
  {
    // The lock covers only the table and the handler lookup; the handler runs after it is
    // released, so it may call back into the power manager without deadlocking on this
    // non-recursive mutex.
    std::lock_guard<std::mutex> guard(manager.lock);
    Parameter which;
    if (IsGetParameter(action, which)) {
      if (!pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      *static_cast<UINT*>(pvParam) = manager.parameters[which];
      return TRUE;
    }
    if (IsSetParameter(action, which)) {
      // Any value is stored as given, without a range check; winIni and pvParam are not used here.
      manager.parameters[which] = uiParam;
      return TRUE;
    }
    handler = manager.handler;
  }
  // Actions outside the four time-outs fail unless a handler has been set.
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return handler(action, uiParam, pvParam, winIni);
}

namespace ce {

void SetSystemParametersHandler(SystemParametersHandler handler) {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.handler = handler;
}

PowerManagerState GetPowerManagerState() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  // Picks up a pending reload before the snapshot is taken.
  manager.TakeReload();
  return manager.State();
}

bool IsScreenKeptAwake() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.TakeReload();
  return manager.ScreenKeptAwake();
}

void StopPowerManager() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.Stop();
}

void StartPowerManager() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.Start();
}

void ResetPowerRecord() {
  PowerManager& manager = PowerManager::Get();
  std::lock_guard<std::mutex> guard(manager.lock);
  manager.ResetRecord();
}

}  // namespace ce
