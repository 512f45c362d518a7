// SuspendKiller: kill and restore of the battery time-outs against a seeded registry.
#include "SuspendKiller.h"

#include <functional>
#include <new>

#include "DeviceServicesFixture.h"

namespace {

// kGet and kSet are index-aligned: entry i of kGet reads the time-out that entry i of kSet writes,
// and both SetUp and the row loop below rely on that pairing.
const UINT kGet[] = {SPI_GETBATTERYIDLETIMEOUT, SPI_GETEXTERNALIDLETIMEOUT, SPI_GETWAKEUPIDLETIMEOUT,
                     SPI_GETSCREENSAVETIMEOUT};
const UINT kSet[] = {SPI_SETBATTERYIDLETIMEOUT, SPI_SETEXTERNALIDLETIMEOUT, SPI_SETWAKEUPIDLETIMEOUT,
                     SPI_SETSCREENSAVETIMEOUT};

// Reads the four time-outs in kGet order; each starts at 0xFFFFFFFF, so a read that writes nothing
// shows up as that rather than as a plausible time-out.
std::vector<UINT> Parameters() {
  std::vector<UINT> values;
  for (UINT action : kGet) {
    UINT value = 0xFFFFFFFF;
    SystemParametersInfoW(action, 0, &value, 0);
    values.push_back(value);
  }
  return values;
}

// The exact log lines of a kill and of a restore; "Loading current timings" comes before the
// overriding, since the values must be saved before they are zeroed.
const std::vector<std::string> kKillLines = {
    "    Killing suspend", "    Loading current timings", "    Setting overriden timings",
    "    Notifying system about suspend timings change"};
const std::vector<std::string> kRestoreLines = {
    "    Restoring suspend", "    Setting original timings", "    Notifying system about suspend timings change"};

class SuspendKillerTest : public DeviceServicesFixture {
 protected:
  // Seeds three registry cases and four parameters, then snapshots the file, so every test starts
  // from the same known state.
  void SetUp() override {
    DeviceServicesFixture::SetUp();
    // The user's values: one present, one present at zero, one missing.
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle", 0), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle", 30), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTimeouts, 0, 0, &key), ERROR_SUCCESS);
    // BattSuspend is the missing case: after a restore it must be absent again, so ReadDword
    // reports -1 rather than a value the killer created.
    ASSERT_EQ(RegDeleteValueW(key, L"BattSuspend"), ERROR_SUCCESS);
    RegCloseKey(key);
    // For i = 0..3 this writes 11, 22, 33 and 44, the same list as seededParameters.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(SystemParametersInfoW(kSet[i], 11 * (i + 1), nullptr, 0));
    // Taken after all writes; tests compare the whole file text against it, so a re-created value
    // or a leftover saved copy makes them fail.
    seeded = FileText();
  }

  std::string seeded;
  const std::vector<UINT> seededParameters = {11, 22, 33, 44};
};

// A kill zeroes all three values, creating the missing one at zero, and clears every parameter. A
// restore brings the file back exactly, and the power manager, reloaded once, falls back to its
// own 300 for the missing BattSuspend.
TEST_F(SuspendKillerTest, KillThenRestoreGivesBackTheRegistryAsFound) {
  SuspendKiller killer;
  ASSERT_TRUE(killer.StopSuspend(true));
  EXPECT_TRUE(killer.IsActive());
  for (const wchar_t* name : {L"BattUserIdle", L"BattSystemIdle", L"BattSuspend"}) {
    SCOPED_TRACE(testing::Message() << name);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, name), 0);
  }
  EXPECT_EQ(Parameters(), std::vector<UINT>(4, 0));
  ce::PowerManagerState killed = ce::GetPowerManagerState();
  EXPECT_EQ(killed.battUserIdle, 0u);
  EXPECT_EQ(killed.battSystemIdle, 0u);
  EXPECT_EQ(killed.battSuspend, 0u);
  EXPECT_TRUE(ce::IsScreenKeptAwake());

  // The mark splits the log, so MessagesSince shows only the restore's three lines.
  const size_t mark = Messages().size();
  ASSERT_TRUE(killer.StopSuspend(false));
  EXPECT_FALSE(killer.IsActive());
  EXPECT_EQ(FileText(), seeded);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattUserIdle"), 0);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle"), 30);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSuspend"), -1);
  EXPECT_EQ(Parameters(), seededParameters);
  ce::PowerManagerState restored = ce::GetPowerManagerState();
  EXPECT_EQ(restored.reloads, killed.reloads + 1);
  EXPECT_EQ(restored.battSystemIdle, 30u);
  EXPECT_EQ(restored.battSuspend, 300u);  // the power manager's own value again

  std::vector<std::string> expected = kKillLines;
  expected.insert(expected.end(), kRestoreLines.begin(), kRestoreLines.end());
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(MessagesSince(mark), kRestoreLines);
}

// Only a destructor of a killer that has killed restores. The idle one logs nothing, while the
// active one's scope end produces the restore lines and the seeded file.
TEST_F(SuspendKillerTest, DestroyingRestoresOnlyAnActiveObject) {
  {
    SuspendKiller idle;
  }
  EXPECT_TRUE(Messages().empty());
  {
    SuspendKiller killer;
    ASSERT_TRUE(killer.StopSuspend(true));
    EXPECT_NE(FileText(), seeded);
  }
  EXPECT_EQ(FileText(), seeded);
  EXPECT_EQ(Parameters(), seededParameters);
  EXPECT_EQ(Messages().size(), kKillLines.size() + kRestoreLines.size());
}

// Nothing was saved, so nothing is written, but the restore lines are still logged and the power
// manager is still notified once.
TEST_F(SuspendKillerTest, RestoreWithoutKillWritesNothing) {
  SuspendKiller killer;
  const DWORD reloads = ce::GetPowerManagerState().reloads;
  EXPECT_TRUE(killer.StopSuspend(false));
  EXPECT_EQ(FileText(), seeded);
  EXPECT_EQ(Parameters(), seededParameters);
  EXPECT_EQ(Messages(), kRestoreLines);
  EXPECT_EQ(ce::GetPowerManagerState().reloads, reloads + 1);  // the notification still goes out
}

// The seed has no time-outs key, so the open fails right after the first log line. The kill
// returns false, stays inactive, and the parameters are never touched.
TEST_F(SuspendKillerTest, AKeyThatCannotBeOpenedChangesNothing) {
  Seed("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control]\n\"Other\"=dword:00000001\n");
  const std::string before = FileText();
  SuspendKiller killer;
  EXPECT_FALSE(killer.StopSuspend(true));
  EXPECT_FALSE(killer.IsActive());
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(Parameters(), seededParameters);
  EXPECT_EQ(Messages(), std::vector<std::string>{"    Killing suspend"});
}

// Killers whose process dies while the time-outs are off: never destroyed, their memory stays
// reachable for the leak checker (one place per row, so that no row's killer overwrites another's).
constexpr size_t kKilledRows = 2;
// Raw storage for placement new: these killers are never destroyed, so no destructor restores, as
// when a process dies mid-kill.
alignas(SuspendKiller) unsigned char g_killedStorage[kKilledRows][sizeof(SuspendKiller)];

// Each row kills with a killer that is never destroyed, reloads the registry as a new process
// would, then runs a different next-run path. Both paths must end at the seeded file and
// parameters.
TEST_F(SuspendKillerTest, AKillLeavesTheOriginalsForTheNextRun) {
  struct Row {
    const char* label;
    std::function<void()> nextRun;
  };
  const Row rows[] = {
      {"restored at the next start",
       [] {
         // The first call finds and consumes the saved originals, so a second call has nothing
         // left to restore.
         EXPECT_TRUE(SuspendKiller::RestoreLeftOver());
         EXPECT_FALSE(SuspendKiller::RestoreLeftOver()) << "once only";
       }},
      {"the next routine saves the originals, not the zeros",
       [] {
         // A fresh kill must take the originals left by the dead killer, not the zeros now in the
         // registry, or its restore would leave zeros behind.
         SuspendKiller next;
         ASSERT_TRUE(next.StopSuspend(true));
         ASSERT_TRUE(next.StopSuspend(false));
       }},
  };
  // Ties the row count to kKilledRows, so each row gets its own storage slot.
  static_assert(sizeof(rows) / sizeof(rows[0]) == kKilledRows);
  for (size_t r = 0; r < kKilledRows; ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.label);
    // Reseeds, because the previous row changed the registry and parameters.
    Seed(seeded);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(SystemParametersInfoW(kSet[i], seededParameters[i], nullptr, 0));
    auto* killed = new (g_killedStorage[r]) SuspendKiller;
    ASSERT_TRUE(killed->StopSuspend(true));
    // The process ends here; the next one loads the registry from its file.
    ce::SetRegistryFile(file);
    // The zeros were written through to the file, so the new process sees them.
    ASSERT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle"), 0);

    row.nextRun();
    EXPECT_EQ(FileText(), seeded) << "the user's values back, the missing one missing, no copy left";
    EXPECT_EQ(Parameters(), seededParameters);
  }
}

// Without a saved copy there is no write, no reload and no log line.
TEST_F(SuspendKillerTest, RestoringWithoutALeftOverChangesNothing) {
  const DWORD reloads = ce::GetPowerManagerState().reloads;
  EXPECT_FALSE(SuspendKiller::RestoreLeftOver());
  EXPECT_EQ(FileText(), seeded);
  EXPECT_EQ(Parameters(), seededParameters);
  EXPECT_EQ(ce::GetPowerManagerState().reloads, reloads);
  EXPECT_TRUE(Messages().empty());
}

// With the power manager stopped, the kill still succeeds and stays in the registry. Only the
// notification fails, with one ASSERT line, and a restarted power manager then reads the zero.
TEST_F(SuspendKillerTest, WithoutThePowerManagerOneCheckLineAndTheChangeStays) {
  ce::StopPowerManager();
  SuspendKiller killer;
  EXPECT_TRUE(killer.StopSuspend(true));
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, L"BattSystemIdle"), 0);
  std::vector<std::string> expected = kKillLines;
  expected.push_back("ASSERT Timings notify event not found. Condition: hevReloadActivityTimeouts");
  EXPECT_EQ(Messages(), expected);

  // Once it runs again it picks the values up.
  ce::StartPowerManager();
  EXPECT_EQ(ce::GetPowerManagerState().battSystemIdle, 0u);
}

}  // namespace
