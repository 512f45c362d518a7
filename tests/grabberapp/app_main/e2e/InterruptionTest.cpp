// The recorder program interrupted from outside during a recording: killed outright, the next start
// finds the user's power time-outs again.
#include <signal.h>

#include <chrono>
#include <thread>

#include "ProgramTestSupport.h"

namespace {

using namespace program_test;

using InterruptionTest = ProgramFixture;

// The text of one value line of the registry file ("dword:0000003c"), empty when it is missing.
std::string RegistryValue(const std::string& registry, const std::string& name) {
  const std::string key = "\"" + name + "\"=";
  const size_t at = registry.find(key);
  if (at == std::string::npos) return "";
  const size_t end = registry.find('\n', at);
  return registry.substr(at + key.size(), end - at - key.size());
}

// Waits until the registry shows the time-outs off, that is until the recording runs.
bool WaitForTimeoutsOff(const fs::path& registry) {
  for (int round = 0; round < 2000; ++round) {
    if (RegistryValue(ReadText(registry), "BattUserIdle") == "dword:00000000") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(InterruptionTest, AKillDuringARecordingLeavesThePowerTimeOutsToTheNextStart) {
  const pid_t killed = Start("wait 800\nkey enter\nwait 60000\n");
  ASSERT_GT(killed, 0);
  ASSERT_TRUE(WaitForTimeoutsOff(root / "registry.txt"));
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  EXPECT_EQ(Wait(killed), -1);

  // The next run records and exits as a driver does.
  const pid_t next = Start("wait 800\nkey enter\nwait 1500\nkey f1\nwait 500\nkey app4\n");
  ASSERT_GT(next, 0);
  EXPECT_EQ(Wait(next), 0);
  const std::string registry = ReadText(root / "registry.txt");
  EXPECT_EQ(RegistryValue(registry, "BattUserIdle"), "dword:0000003c") << registry;
  EXPECT_EQ(RegistryValue(registry, "BattSystemIdle"), "dword:000000b4");
  EXPECT_EQ(RegistryValue(registry, "BattSuspend"), "dword:0000012c");
  EXPECT_EQ(RegistryValue(registry, "SavedTimeouts"), "") << "no copy left after a clean run";
  EXPECT_NE(ReadText(root / "log.txt").find("Restoring the power time-outs that an interrupted run left off"),
            std::string::npos);
}

}  // namespace
