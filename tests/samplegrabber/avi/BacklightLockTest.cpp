// BacklightLock: what it takes from the power manager and that it gives all of it back.
#include "BacklightLock.h"

#include <ce/device.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureTestSupport.h"
#include "Config.h"

namespace {

using capture_test::LogCapture;
using capture_test::TempFolder;

// The factory registry's battery time-outs.
constexpr DWORD kUserIdle = 60, kSystemIdle = 180, kSuspend = 300;

// Each test points the registry at a file in its own temp folder, stops and starts the power
// manager and resets its record before the test runs; the destructor starts the power manager once
// more. Members are built in declared order, so dir exists before log and config use it.
class BacklightLockTest : public ::testing::Test {
 protected:
  BacklightLockTest() : log(dir), config("", "USR") {
    ce::SetRegistryFile(dir.prefix() + "registry.txt");
    ce::StopPowerManager();
    ce::StartPowerManager();
    ce::ResetPowerRecord();
  }
  ~BacklightLockTest() override { ce::StartPowerManager(); }

  // Unmounting USR first means each call leaves only the Backlight element with these attributes,
  // so cases in a loop do not inherit earlier settings.
  void SetBacklight(const std::string& attributes) {
    config.Unmount("USR");
    EXPECT_TRUE(
        config.MountXml("USR", "<root><Application><Backlight " + attributes + "/></Application></root>"));
  }

  // Returns the device names of every held requirement in the power manager's order, and checks
  // that each asks for D0 with flags 0x1001.
  static std::vector<std::wstring> Requirements() {
    std::vector<std::wstring> held;
    for (const ce::PowerRequirementRecord& r : ce::GetPowerManagerState().requirements) {
      EXPECT_EQ(r.state, D0);
      EXPECT_EQ(r.deviceFlags, 0x1001u);
      held.push_back(r.device);
    }
    return held;
  }
  static void ExpectTimeOuts(DWORD user, DWORD system, DWORD suspend) {
    const ce::PowerManagerState s = ce::GetPowerManagerState();
    EXPECT_EQ(s.battUserIdle, user);
    EXPECT_EQ(s.battSystemIdle, system);
    EXPECT_EQ(s.battSuspend, suspend);
  }

  TempFolder dir;
  LogCapture log;
  Config config;
};

// However the lock ends, every requirement goes and the time-outs come back, also when the
// setting was switched off meanwhile.
TEST_F(BacklightLockTest, GivesBackWhatItTook) {
  struct Case {
    const char* label;
    bool switchOffFirst;  // the setting reads false by the time of the release
    bool byDestructor;
  } cases[] = {
      {"release with the setting still on", false, false},
      {"release after the setting was switched off", true, false},
      {"end of scope", false, true},
      {"end of scope after the setting was switched off", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetBacklight(R"(lock="true" devices="BKL1, CAM1;;")");
    {
      BacklightLock lock;
      EXPECT_TRUE(lock.IsTaken());
      EXPECT_EQ(Requirements(), (std::vector<std::wstring>{L"BKL1:", L"CAM1:"}));
      // While the lock is held, all three battery time-outs read zero.
      ExpectTimeOuts(0, 0, 0);
      if (c.switchOffFirst) {
        ASSERT_TRUE(config.WriteAttribute("USR/Application/Backlight", "lock", "false"));
      }
      if (!c.byDestructor) {
        lock.Release();
        EXPECT_FALSE(lock.IsTaken());
        EXPECT_TRUE(Requirements().empty());
        ExpectTimeOuts(kUserIdle, kSystemIdle, kSuspend);
        // A second release has nothing left to give.
        const size_t restores = log.count("Restoring suspend");
        lock.Release();
        EXPECT_EQ(log.count("Restoring suspend"), restores);
      }
    }
    EXPECT_TRUE(Requirements().empty());
    ExpectTimeOuts(kUserIdle, kSystemIdle, kSuspend);
  }
  // Each of the four cases logs exactly one kill and one restore, whether Release or the
  // destructor ended it.
  EXPECT_EQ(log.count("Killing suspend"), std::size(cases));
  EXPECT_EQ(log.count("Restoring suspend"), std::size(cases));
}

TEST_F(BacklightLockTest, SettingOffTakesNothing) {
  SetBacklight(R"(lock="false" devices="BKL1")");
  // The reload count is taken here so the test can show that a lock with the setting off never
  // makes the power manager reload.
  const DWORD reloads = ce::GetPowerManagerState().reloads;
  {
    BacklightLock lock;
    EXPECT_FALSE(lock.IsTaken());
    EXPECT_TRUE(Requirements().empty());
    ExpectTimeOuts(kUserIdle, kSystemIdle, kSuspend);
    // Switching the setting on after construction changes nothing: Release gives back only what
    // the constructor took.
    ASSERT_TRUE(config.WriteAttribute("USR/Application/Backlight", "lock", "true"));
    lock.Release();
  }
  EXPECT_EQ(log.count("suspend"), 0u) << log.text();
  EXPECT_EQ(ce::GetPowerManagerState().reloads, reloads);
}

TEST_F(BacklightLockTest, KeepAwakeIsAnIdleResetAndASilentF24KeyUp) {
  BacklightLock::KeepAwake();
  const ce::PowerManagerState s = ce::GetPowerManagerState();
  EXPECT_EQ(s.idleTimerResets, 1u);
  ASSERT_EQ(s.keyEvents.size(), 1u);
  // 0x87 is VK_F24; one key-up event with scan code zero and the silent flag, with no key-down
  // before it.
  EXPECT_EQ(s.keyEvents[0].vk, 0x87);
  EXPECT_EQ(s.keyEvents[0].scan, 0);
  EXPECT_EQ(s.keyEvents[0].flags, DWORD{KEYEVENTF_KEYUP | KEYEVENTF_SILENT});
}

}  // namespace
