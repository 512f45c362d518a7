// The battery time-outs of the power manager's registry key and the matching system parameters,
// zeroed while a routine runs and put back afterwards.
#include "SuspendKiller.h"

#include "Log.h"

namespace {

// System parameters in the order of the saved slots: read action, set action.
const UINT kGetParameter[] = {SPI_GETBATTERYIDLETIMEOUT, SPI_GETEXTERNALIDLETIMEOUT, SPI_GETWAKEUPIDLETIMEOUT,
                              SPI_GETSCREENSAVETIMEOUT};
const UINT kSetParameter[] = {SPI_SETBATTERYIDLETIMEOUT, SPI_SETEXTERNALIDLETIMEOUT, SPI_SETWAKEUPIDLETIMEOUT,
                              SPI_SETSCREENSAVETIMEOUT};

}  // namespace

SuspendKiller::SuspendKiller()
    : valueNames{L"BattUserIdle", L"BattSystemIdle", L"BattSuspend"},
      keyPath(L"\\System\\CurrentControlSet\\Control\\Power\\Timeouts"),
      savedValues{120, 180, 240},
      valueExisted{true, true, true},
      savedParameters{120, 180, 240, 120} {}

SuspendKiller::~SuspendKiller() {
  if (active) StopSuspend(false);
}

bool SuspendKiller::StopSuspend(bool kill) {
  LOGV("%s suspend", kill ? "Killing" : "Restoring");
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, 0, &key) != ERROR_SUCCESS) {
    key = nullptr;
    return false;
  }
  if (kill) LoadBatteryTimeOuts();
  SetBatteryTimeOuts(kill);
  RegCloseKey(key);
  key = nullptr;
  NotifyChange();
  return true;
}

bool SuspendKiller::LoadBatteryTimeOuts() {
  LOGV("Loading current timings");
  for (int i = 0; i < ValueCount; ++i) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueEx(key, valueNames[i], NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size);
    if (result == ERROR_SUCCESS) savedValues[i] = value;
    // Only a value known to be absent is deleted on restore; one that is there but unreadable is
    // written back as before.
    valueExisted[i] = result != ERROR_FILE_NOT_FOUND;
  }
  for (int i = 0; i < ParameterCount; ++i) SystemParametersInfo(kGetParameter[i], 0, &savedParameters[i], 0);
  loaded = true;
  return true;
}

bool SuspendKiller::SetBatteryTimeOuts(bool override) {
  LOGV("Setting %s timings", override ? "overriden" : "original");
  if (override) {
    const DWORD zero = 0;
    for (int i = 0; i < ValueCount; ++i)
      RegSetValueEx(key, valueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    active = true;
  } else {
    if (!loaded && !active) return false;
    for (int i = 0; i < ValueCount; ++i) {
      if (valueExisted[i]) {
        RegSetValueEx(key, valueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&savedValues[i]),
                      sizeof savedValues[i]);
      } else {
        RegDeleteValue(key, valueNames[i]);
      }
    }
    loaded = false;
    active = false;
  }
  for (int i = 0; i < ParameterCount; ++i)
    SystemParametersInfo(kSetParameter[i], override ? 0 : savedParameters[i], NULL, 0);
  return true;
}

bool SuspendKiller::NotifyChange() {
  LOGV("Notifying system about suspend timings change");
  HANDLE hevReloadActivityTimeouts = OpenEvent(EVENT_ALL_ACCESS, FALSE, TEXT("PowerManager/ReloadActivityTimeouts"));
  if (!CHECK_MSG(hevReloadActivityTimeouts, "Timings notify event not found")) return false;
  CHECK_API(SetEvent(hevReloadActivityTimeouts));
  CHECK_API(CloseHandle(hevReloadActivityTimeouts));
  return true;
}
