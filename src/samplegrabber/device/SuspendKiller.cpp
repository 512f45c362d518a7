// The battery time-outs of the power manager's registry key and the matching system parameters,
// zeroed while a routine runs and put back afterwards.
#include "SuspendKiller.h"

#include <cwchar>
#include <string>

#include "Log.h"

namespace {

// System parameters in the order of the saved slots: read action, set action.
const UINT kGetParameter[] = {SPI_GETBATTERYIDLETIMEOUT, SPI_GETEXTERNALIDLETIMEOUT, SPI_GETWAKEUPIDLETIMEOUT,
                              SPI_GETSCREENSAVETIMEOUT};
const UINT kSetParameter[] = {SPI_SETBATTERYIDLETIMEOUT, SPI_SETEXTERNALIDLETIMEOUT, SPI_SETWAKEUPIDLETIMEOUT,
                              SPI_SETSCREENSAVETIMEOUT};

// The copy of the values saved at a kill, one text value beside them in the time-outs key (written
// and removed in one registry write each, so it is either whole or absent): the three registry
// values in the order of their names, "-" for one that did not exist, then the four system
// parameters, separated by blanks ("60 180 - 120 180 240 120").
const wchar_t* const kCopyName = L"SavedTimeouts";
constexpr DWORD kCopyLength = 128;  // characters, terminator included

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
  // The zeros of a run that did not end are not the user's values: its copy is.
  if (ReadSavedCopy()) {
    loaded = true;
    return true;
  }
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
  WriteSavedCopy();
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
    DeleteSavedCopy();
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

bool SuspendKiller::RestoreLeftOver() {
  SuspendKiller killer;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, killer.keyPath.c_str(), 0, 0, &killer.key) != ERROR_SUCCESS) return false;
  const bool found = killer.ReadSavedCopy();
  if (found) {
    LOGI("Restoring the power time-outs that an interrupted run left off");
    killer.loaded = true;
    killer.SetBatteryTimeOuts(false);
  }
  RegCloseKey(killer.key);
  killer.key = nullptr;
  if (found) killer.NotifyChange();
  return found;
}

bool SuspendKiller::ReadSavedCopy() {
  wchar_t text[kCopyLength] = {};
  DWORD size = sizeof text - sizeof text[0];
  DWORD type = 0;
  if (RegQueryValueEx(key, kCopyName, NULL, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  DWORD values[ValueCount + ParameterCount] = {};
  bool present[ValueCount + ParameterCount] = {};
  const wchar_t* at = text;
  for (int i = 0; i < ValueCount + ParameterCount; ++i) {
    while (*at == L' ') ++at;
    if (i < ValueCount && *at == L'-') {
      ++at;
      continue;
    }
    // A copy that does not read whole is not taken: its values would be guesses.
    if (*at < L'0' || *at > L'9') return false;
    wchar_t* end = nullptr;
    values[i] = static_cast<DWORD>(std::wcstoul(at, &end, 10));
    present[i] = true;
    at = end;
  }
  for (int i = 0; i < ValueCount; ++i) {
    valueExisted[i] = present[i];
    if (present[i]) savedValues[i] = values[i];
  }
  for (int i = 0; i < ParameterCount; ++i) savedParameters[i] = values[ValueCount + i];
  return true;
}

void SuspendKiller::WriteSavedCopy() {
  std::wstring text;
  for (int i = 0; i < ValueCount; ++i) text += (valueExisted[i] ? std::to_wstring(savedValues[i]) : L"-") + L" ";
  for (int i = 0; i < ParameterCount; ++i) text += (i ? L" " : L"") + std::to_wstring(savedParameters[i]);
  if (RegSetValueEx(key, kCopyName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    LOGW("The original power time-outs could not be kept in the registry: %s", GetLastErrorText().c_str());
}

void SuspendKiller::DeleteSavedCopy() { RegDeleteValue(key, kCopyName); }
