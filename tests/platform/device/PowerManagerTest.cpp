// The power manager model: the reload event, the recorded requests, the keep-awake answer and the
// idle time-out system parameters.
#include "DeviceTestSupport.h"

namespace {

// The monotonic clock the power manager reads during a test, moved forward by hand in
// microseconds.
int64_t g_micros = 0;
int64_t Micros() { return g_micros; }

const wchar_t kReloadEvent[] = L"PowerManager/ReloadActivityTimeouts";

class PowerManagerFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = Micros;
    ce::SetClockHooks(&hooks);
    g_micros = 1000000;
    // A fresh power manager on this test's registry.
    ce::StopPowerManager();
    ce::StartPowerManager();
    // Clearing the record means the requirements, key events and counts a test reads are its own.
    ce::ResetPowerRecord();
  }
  void TearDown() override {
    ce::SetClockHooks(nullptr);
    // The clock hooks are removed first, so the restarted power manager runs on the real clock
    // before the scratch registry folder goes.
    ce::StartPowerManager();
    RegistryFixture::TearDown();
  }

  // Opens the reload event by name and sets it. An ASSERT in this void helper returns only from
  // the helper.
  static void Notify() {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, kReloadEvent);
    ASSERT_NE(event, nullptr);
    SetEvent(event);
    CloseHandle(event);
  }
};

TEST_F(PowerManagerFixture, TheReloadEventExistsWhileItRuns) {
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, kReloadEvent);
  EXPECT_NE(event, nullptr);
  CloseHandle(event);
  EXPECT_TRUE(ce::GetPowerManagerState().running);

  ce::StopPowerManager();
  // Stopping removes the named event, so opening it by name fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, kReloadEvent), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ce::GetPowerManagerState().running);

  ce::StartPowerManager();
  event = OpenEventW(EVENT_ALL_ACCESS, FALSE, kReloadEvent);
  EXPECT_NE(event, nullptr);
  CloseHandle(event);
}

TEST_F(PowerManagerFixture, TimeOutsChangeOnlyWithTheReload) {
  ce::PowerManagerState before = ce::GetPowerManagerState();
  EXPECT_EQ(before.battUserIdle, 60u);
  EXPECT_EQ(before.battSystemIdle, 180u);
  EXPECT_EQ(before.battSuspend, 300u);

  // The registry is changed in three ways here: a value set to 0, a value set to 5 and a value
  // deleted.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle", 0), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle", 5), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"BattSuspend"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Registry writes alone leave the power manager's copy as it was.
  EXPECT_EQ(ce::GetPowerManagerState().battUserIdle, 60u);

  Notify();
  ce::PowerManagerState after = ce::GetPowerManagerState();
  EXPECT_EQ(after.reloads, before.reloads + 1);
  EXPECT_EQ(after.battUserIdle, 0u);
  EXPECT_EQ(after.battSystemIdle, 5u);
  EXPECT_EQ(after.battSuspend, 300u);  // the power manager's own value for a missing one
  // One set of the event is one reload.
  EXPECT_EQ(ce::GetPowerManagerState().reloads, after.reloads);
}

TEST_F(PowerManagerFixture, KeptAwakeByRequirementsActivityOrNoIdleTimeOut) {
  EXPECT_FALSE(ce::IsScreenKeptAwake());

  // BKL1: at D0 keeps the screen awake; BKL2: at D2 is recorded but does not.
  HANDLE backlight = SetPowerRequirement(const_cast<wchar_t*>(L"BKL1:"), D0, POWER_NAME | POWER_FORCE, nullptr, 0);
  ASSERT_NE(backlight, nullptr);
  HANDLE dimmed = SetPowerRequirement(const_cast<wchar_t*>(L"BKL2:"), D2, POWER_NAME, nullptr, 0);
  ASSERT_NE(dimmed, nullptr);
  EXPECT_TRUE(ce::IsScreenKeptAwake());
  ce::PowerManagerState state = ce::GetPowerManagerState();
  ASSERT_EQ(state.requirements.size(), 2u);
  EXPECT_EQ(state.requirements[0].device, L"BKL1:");
  EXPECT_EQ(state.requirements[0].state, D0);
  // The recorded flags are checked as an exact value, so any change in how POWER_NAME |
  // POWER_FORCE is stored shows here.
  EXPECT_EQ(state.requirements[0].deviceFlags, 0x1001u);
  EXPECT_EQ(ReleasePowerRequirement(backlight), DWORD(ERROR_SUCCESS));
  // A handle can be released once; a second release fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(ReleasePowerRequirement(backlight), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ce::IsScreenKeptAwake());  // D2 does not keep it on
  EXPECT_EQ(ReleasePowerRequirement(dimmed), DWORD(ERROR_SUCCESS));

  SystemIdleTimerReset();
  // BattUserIdle is 60 s: 59.999 s after the reset the screen is still awake, and 1 ms more
  // reaches 60 s, where it is not.
  g_micros += 59999000;
  EXPECT_TRUE(ce::IsScreenKeptAwake());
  g_micros += 1000;
  EXPECT_FALSE(ce::IsScreenKeptAwake());

  // A key event counts as activity and wakes the screen again; it is also recorded with its key
  // and flags.
  keybd_event(0x87, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  EXPECT_TRUE(ce::IsScreenKeptAwake());
  state = ce::GetPowerManagerState();
  // Only the SystemIdleTimerReset call above is counted, so the key event does not add to this
  // count.
  EXPECT_EQ(state.idleTimerResets, 1u);
  ASSERT_EQ(state.keyEvents.size(), 1u);
  EXPECT_EQ(state.keyEvents[0].vk, 0x87);
  EXPECT_EQ(state.keyEvents[0].flags, DWORD(KEYEVENTF_KEYUP | KEYEVENTF_SILENT));

  // An hour later the screen is idle again; once a BattUserIdle of 0 is reloaded, the screen stays
  // awake however long it has been.
  g_micros += 3600000000LL;
  EXPECT_FALSE(ce::IsScreenKeptAwake());
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle", 0), ERROR_SUCCESS);
  Notify();
  EXPECT_TRUE(ce::IsScreenKeptAwake());
}

TEST_F(PowerManagerFixture, RequirementsNeedADeviceAndAState) {
  struct Case {
    const char* label;
    const wchar_t* device;
    CEDEVICE_POWER_STATE state;
  } cases[] = {
      {"no device", nullptr, D0},
      {"empty name", L"", D0},
      {"unspecified state", L"BKL1:", PwrDeviceUnspecified},
      {"past D4", L"BKL1:", PwrDeviceMaximum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The error is cleared first, so ERROR_INVALID_PARAMETER must come from this call.
    SetLastError(0);
    EXPECT_EQ(SetPowerRequirement(const_cast<wchar_t*>(c.device), c.state, POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // None of the refused requests was recorded.
  EXPECT_TRUE(ce::GetPowerManagerState().requirements.empty());
}

// Returns TRUE only for action 48 with uiParam 7, the one call this test sends to it.
BOOL RecordingHandler(UINT action, UINT uiParam, PVOID, UINT) { return action == 48 && uiParam == 7; }

TEST_F(PowerManagerFixture, IdleTimeOutParameters) {
  const struct {
    const char* label;
    UINT get;
    UINT set;
  } pairs[] = {
      {"battery idle", SPI_GETBATTERYIDLETIMEOUT, SPI_SETBATTERYIDLETIMEOUT},
      {"external idle", SPI_GETEXTERNALIDLETIMEOUT, SPI_SETEXTERNALIDLETIMEOUT},
      {"wake-up idle", SPI_GETWAKEUPIDLETIMEOUT, SPI_SETWAKEUPIDLETIMEOUT},
      {"screen saver", SPI_GETSCREENSAVETIMEOUT, SPI_SETSCREENSAVETIMEOUT},
  };
  UINT original[4];
  // The original values are read first and written back at the end, so the test leaves them as it
  // found them.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SystemParametersInfoW(pairs[i].get, 0, &original[i], 0));
  // The values 1000 to 1003 differ for each pair, so a get that read another pair's value would
  // show.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SystemParametersInfoW(pairs[i].set, 1000 + i, nullptr, 0));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(pairs[i].label);
    UINT value = 0;
    ASSERT_TRUE(SystemParametersInfoW(pairs[i].get, 0, &value, 0));
    EXPECT_EQ(value, UINT(1000 + i));  // each pair keeps its own value
    // A get with no buffer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SystemParametersInfoW(pairs[i].get, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SystemParametersInfoW(pairs[i].set, original[i], nullptr, 0));

  // Actions of other areas go to their handler.
  EXPECT_FALSE(SystemParametersInfoW(48, 7, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ce::SetSystemParametersHandler(RecordingHandler);
  EXPECT_TRUE(SystemParametersInfoW(48, 7, nullptr, 0));
  ce::SetSystemParametersHandler(nullptr);
}

}  // namespace
