// Keep-awake state shared by the video routines and the conversion to AVI.
#include "BacklightLock.h"

#include <ce/device.h>
#include <ce/kernel.h>

#include <string>

#include "Config.h"
#include "Util.h"

namespace {

constexpr BYTE kVkF24 = 0x87;
// Device names are passed as names, and the D0 requirement holds whatever power state the system
// is in.
constexpr ULONG kFullPowerFlags = POWER_NAME | POWER_FORCE;

}  // namespace

BacklightLock::BacklightLock() {
  m_taken = GetConfigValue("USR/Application/Backlight.lock", true);
  if (!m_taken) return;
  // Time-outs go off before any device requirement is asked; Release gives them back last, the
  // reverse order.
  m_suspendKiller.StopSuspend(true);
  const std::vector<std::string> devices =
      Util::SplitString(GetConfigValue("USR/Application/Backlight.devices", ""), " ,;", 1);
  for (const std::string& device : devices) {
    std::wstring name = Util::Cp1251ToApiString(device + ":");
    HANDLE requirement = SetPowerRequirement(name.data(), D0, kFullPowerFlags, NULL, 0);
    // A device whose requirement fails is skipped, so Release only gives back handles that were
    // granted.
    if (requirement) m_devices.push_back(requirement);
  }
}

BacklightLock::~BacklightLock() { Release(); }

void BacklightLock::Release() {
  if (!m_taken) return;
  // Cleared first, so a second call, and the destructor after an explicit Release, return at once.
  m_taken = false;
  for (HANDLE requirement : m_devices) {
    ReleasePowerRequirement(requirement);
    CloseHandle(requirement);
  }
  m_devices.clear();
  m_suspendKiller.StopSuspend(false);
}

void BacklightLock::KeepAwake() {
  SystemIdleTimerReset();
  // A key-up alone counts as activity without a keystroke reaching applications.
  keybd_event(kVkF24, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
}
