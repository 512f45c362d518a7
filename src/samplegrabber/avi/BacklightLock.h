// The keep-awake state of a routine or a conversion: battery time-outs off and full power for the
// backlight devices while "USR/Application/Backlight.lock" is on.
#pragma once

#include <ce/types.h>

#include <vector>

#include "SuspendKiller.h"

class BacklightLock {
 public:
  // Reads "USR/Application/Backlight.lock" (default true); when it is on, switches the battery
  // time-outs off and asks full power (D0) for each device of "USR/Application/Backlight.devices"
  // (split at blanks, commas and semicolons; ":" appended to each name).
  BacklightLock();
  // Release, then the time-outs come back through the SuspendKiller if they are still off.
  ~BacklightLock();
  BacklightLock(const BacklightLock&) = delete;
  BacklightLock& operator=(const BacklightLock&) = delete;

  // Gives back what the constructor took: every power requirement (released, then its handle
  // closed) and the time-outs. Whatever the setting says by now; a second call does nothing.
  void Release();

  // The lock was taken and is not released yet.
  bool IsTaken() const { return m_taken; }

  // Activity for the power manager: the idle timer restarts and a silent key-up of F24 is sent.
  static void KeepAwake();

 private:
  bool m_taken = false;
  std::vector<HANDLE> m_devices;  // power requirements held while taken
  SuspendKiller m_suspendKiller;
};
