// Switches the battery power time-outs off for the length of a routine and puts them back after.
#pragma once

#include <ce/device.h>
#include <ce/types.h>

#include <string>

// A value object on the stack of the routine that needs the device awake (UI thread only).
//
// The values found at a kill are also kept as a copy in the time-outs key, written before the zeros
// and removed after the restore, so that a process that dies in between (a kill, a power cut) does
// not lose them: the next start puts them back (RestoreLeftOver), and a kill that finds the copy
// takes its values as the originals rather than the zeros in force.
class SuspendKiller {
 public:
  SuspendKiller();
  // Restores the time-outs when they are still overridden.
  virtual ~SuspendKiller();
  SuspendKiller(const SuspendKiller&) = delete;
  SuspendKiller& operator=(const SuspendKiller&) = delete;

  // kill: save and zero the time-outs; otherwise restore them. False when the registry key cannot
  // be opened (nothing changed).
  bool StopSuspend(bool kill);
  // Saves the current registry values and system parameters (needs the key open).
  bool LoadBatteryTimeOuts();
  // override: zeros; otherwise the saved values (false, touching nothing, without saved values).
  bool SetBatteryTimeOuts(bool override);
  // Sets the power manager's reload event.
  bool NotifyChange();

  bool IsActive() const { return active; }

  // At start-up: the time-outs a run that did not end left at zero are restored from the copy, and
  // the copy removed. False (nothing changed) when there is none.
  static bool RestoreLeftOver();

 private:
  static constexpr int ValueCount = 3;
  static constexpr int ParameterCount = 4;

  bool active = false;
  bool loaded = false;
  const wchar_t* valueNames[ValueCount];
  std::wstring keyPath;
  // The copy of the saved values in the open key: read (false when there is none), written,
  // removed.
  bool ReadSavedCopy();
  void WriteSavedCopy();
  void DeleteSavedCopy();

  HKEY key = nullptr;  // open only inside StopSuspend and RestoreLeftOver
  DWORD savedValues[ValueCount];
  // Whether each registry value existed when the values were saved: a value that did not is
  // deleted again on restore instead of being created.
  bool valueExisted[ValueCount];
  // Battery idle, external-power idle, wake-up idle and screen-saver time-outs.
  UINT savedParameters[ParameterCount];
};
