// The navigation program hand-off: the delay on the video window's timer, one start attempt per
// path, and the message when the program does not start.
#include <Config.h>
#include <Navigation.h>
#include <VideoRoutines.h>
#include <ce/dialog.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GpsTestSupport.h"
#include "PanelTestSupport.h"
#include "UserTestSupport.h"

namespace {

// One message box call as the hook received it, kept so a test can check who owned it and what it
// said.
struct Box {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};
// A function-local static, so the free hook function can reach it; SetUp clears it, because it
// otherwise keeps boxes from earlier tests.
std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}
// Answers every message box with OK at once, keeping what it asked.
int RecordBox(const ce::MessageBoxCall& call) {
  Boxes().push_back(Box{call.owner, call.text, call.caption, call.type});
  return IDOK;
}

// Counts occurrences, overlapping ones included, because each search restarts one character after
// the last hit: Count("aaa", "aa") is 2.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class NavigationTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // mkdtemp fills in the X's in place, so afterwards pattern holds the created folder's name.
    char pattern[] = "/tmp/gps-navigation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    NavigationTesting::Reset();
    ce::SetMessageBoxHook(&RecordBox);
    Boxes().clear();
    mainWindow = TopLevel(0, 0, 240, 320);
    ASSERT_NE(mainWindow, nullptr);
    // The video window's part: its navigation timer runs the hand-off.
    MessageLog::Get().handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
      if (message != WM_TIMER || wParam != TIMER_NAVIGATION_START) return false;
      AutostartNavigation();
      *result = 0;
      return true;
    };
  }
  void TearDown() override {
    NavigationTesting::Reset();
    ce::SetMessageBoxHook(nullptr);
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    UserTest::TearDown();
    // The "ran" file and the scripts are removed first, because rmdir only removes an empty
    // folder.
    std::remove((folder + "/ran").c_str());
    for (const std::string& p : programs) std::remove(p.c_str());
    rmdir(folder.c_str());
  }
  // A navigation program that adds its name to the folder's "ran" file each time it runs.
  std::string Program(const std::string& name) {
    const std::string path = folder + "/" + name;
    // The script appends with >>, so two runs leave two lines and the test can see each process
    // that ran.
    std::ofstream(path) << "#!/bin/sh\necho " << name << " >> " << folder << "/ran\n";
    // The script must be executable, or starting it fails like a missing program.
    chmod(path.c_str(), 0755);
    programs.push_back(path);
    return path;
  }
  void UseSettings(const std::string& navigation) {
    // The old Settings object is destroyed before the new one is built, so the two never exist at
    // the same time.
    settings.reset();
    settings = std::make_unique<Settings>("<config><GPS><Navigation " + navigation +
                                          "/></GPS></config>");
  }
  // Counts the starts by their log lines; the tests subtract an earlier count to get the starts of
  // one step.
  size_t Starts() const { return Count(log.Text(), "Starting navigation: "); }
  // Lets the video window's clock run on and its timers arrive.
  void Wait(DWORD ms) {
    Advance(ms);
    Pump();
  }

  LogCapture log;
  std::unique_ptr<Settings> settings;
  std::string folder;
  std::vector<std::string> programs;
};

TEST_F(NavigationTest, TheDelayRunsOnTheVideoWindowsTimer) {
  struct Row {
    const char* label;
    const char* settings;
    // Cumulative start counts since the row began: right after scheduling, after 1999 ms, and
    // after 2000 ms.
    size_t atOnce, after1999, after2000;
  } rows[] = {
      {"delay 0 starts during the hiding", R"(delay="0")", 1, 1, 1},
      {"delay 2 starts two seconds later", R"(delay="2")", 0, 0, 1},
      {"the default delay is 2 s", "", 0, 0, 1},
      {"start off schedules nothing", R"(start="false" delay="2")", 0, 0, 0},
  };
  const std::string program = "/bin/true";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NavigationTesting::Reset();
    UseSettings(std::string(row.settings) + " path=\"" + program + "\"");
    const size_t before = Starts();
    ScheduleNavigationAutostart();
    EXPECT_EQ(Starts() - before, row.atOnce);
    // A timer must exist only while a start is still pending: with delay 2, after2000 (1) is above
    // atOnce (0), so a timer is expected; with delay 0 both are 1, so none is.
    EXPECT_EQ(navigationTimer != 0, row.after2000 > row.atOnce);
    Wait(1999);
    EXPECT_EQ(Starts() - before, row.after1999);
    Wait(1);
    EXPECT_EQ(Starts() - before, row.after2000);
    // The timer is one-shot: once it fires, the handle is cleared.
    EXPECT_EQ(navigationTimer, 0u);
    // Five more seconds show that the timer does not fire again.
    Wait(5000);
    EXPECT_EQ(Starts() - before, row.after2000);
  }
  EXPECT_FALSE(log.Contains("Assert failed"));
  EXPECT_TRUE(Boxes().empty());
}

// A delay whose milliseconds pass 32 bits (4294968 s would wrap to 704 ms) waits as long as a
// timer can, not a moment.
TEST_F(NavigationTest, AHugeDelayDoesNotWrap) {
  // 4294968 s is 4294968000 ms, which is 2^32 (4294967296) plus 704, hence the 704 ms a wrapped
  // delay would last.
  UseSettings(R"(delay="4294968" path="/bin/true")");
  ScheduleNavigationAutostart();
  EXPECT_NE(navigationTimer, 0u);
  Wait(704);
  // A further day passes with the timer still pending and no start.
  Wait(24 * 3600 * 1000);
  EXPECT_EQ(Starts(), 0u);
  EXPECT_NE(navigationTimer, 0u);
}

TEST_F(NavigationTest, HidingAgainRestartsTheDelay) {
  UseSettings("path=\"/bin/true\"");
  ScheduleNavigationAutostart();
  Wait(1500);
  // The second call replaces the pending timer, so the 2 s count from here: 1500 ms later nothing
  // has started, 500 ms after that one start has.
  ScheduleNavigationAutostart();  // shown and hidden again
  Wait(1500);
  EXPECT_EQ(Starts(), 0u);
  Wait(500);
  EXPECT_EQ(Starts(), 1u);
  Wait(5000);
  EXPECT_EQ(Starts(), 1u);
}

TEST_F(NavigationTest, EachPathIsStartedOnce) {
  const std::string first = Program("first");
  const std::string second = Program("second");
  UseSettings("delay=\"0\" path=\"" + first + "\"");
  ScheduleNavigationAutostart();
  EXPECT_TRUE(log.Logged("Starting navigation: " + first));
  // A later recording hidden: the same path is not started again.
  ScheduleNavigationAutostart();
  EXPECT_EQ(navigationTimer, 0u);
  EXPECT_EQ(Starts(), 1u);
  // Once its path has been started, autostart reports disabled until the path changes.
  EXPECT_FALSE(IsNavigationAutostartEnabled());
  // Another path chosen in the settings: one more start, for it.
  Config::GetInstance()->WriteAttribute("USR/GPS/Navigation", "path", second);
  EXPECT_EQ(GetNavigationPath(), second);
  ScheduleNavigationAutostart();
  EXPECT_TRUE(log.Logged("Starting navigation: " + second));
  EXPECT_EQ(Starts(), 2u);

  // Both programs ran, as processes of their own.
  std::string ran;
  // The scripts run as their own processes and write asynchronously, so the file is polled until
  // it holds a second word.
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream in(folder + "/ran");
    std::string a, b;
    in >> a >> b;
    ran = a + " " + b;
    return !b.empty();
  }));
  // The two processes may finish in either order.
  EXPECT_TRUE(ran == "first second" || ran == "second first") << ran;
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(log.Contains("Assert failed"));
}

TEST_F(NavigationTest, AFailedStartIsShownOnceForItsPath) {
  struct Row {
    const char* label;
    std::string path;
  } rows[] = {
      {"missing program", "/nonexistent/navigation"},
      {"no path set", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NavigationTesting::Reset();
    Boxes().clear();
    UseSettings("delay=\"0\" path=\"" + row.path + "\"");
    const size_t before = Starts();
    // A failed start is logged as a failed check whose condition is "false"; the count before the
    // call isolates this row's entry.
    const size_t failures = Count(log.Text(), "false failed: ");
    ScheduleNavigationAutostart();
    EXPECT_EQ(Starts() - before, 1u);
    EXPECT_EQ(Count(log.Text(), "false failed: ") - failures, 1u);
    EXPECT_TRUE(log.Contains(". Condition: false\n"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, mainWindow);
    EXPECT_EQ(Boxes()[0].text,
              L"Failed to start navigation app, please specify valid app path in the GPS settings");
    EXPECT_EQ(Boxes()[0].caption, L"Error");
    EXPECT_EQ(Boxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    // Hidden again: no second attempt, no second message.
    ScheduleNavigationAutostart();
    Wait(3000);
    EXPECT_EQ(Starts() - before, 1u);
    EXPECT_EQ(Boxes().size(), 1u);
  }
}

TEST_F(NavigationTest, AChangeBeforeTheTimerStartsNothing) {
  const std::string first = "/bin/true";
  const std::string second = "/usr/bin/true";
  struct Row {
    const char* label;
    const char* attribute;
    std::string value;
  } rows[] = {
      {"start switched off", "start", "false"},
      {"path turned back to the one started", "path", first},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NavigationTesting::Reset();
    UseSettings("delay=\"0\" path=\"" + first + "\"");
    ScheduleNavigationAutostart();  // the first path is started
    // A delay of 2 and a new path make the next schedule arm a timer instead of starting at once.
    Config::GetInstance()->WriteAttribute("USR/GPS/Navigation", "delay", "2");
    Config::GetInstance()->WriteAttribute("USR/GPS/Navigation", "path", second);
    ScheduleNavigationAutostart();
    ASSERT_NE(navigationTimer, 0u);
    // This row's change makes the pending start stale: either start is switched off, or the path
    // is back to the one already started.
    Config::GetInstance()->WriteAttribute("USR/GPS/Navigation", row.attribute, row.value);
    const size_t before = Starts();
    const size_t asserts = Count(log.Text(), "Assert failed. Condition: IsNavigationAutostartEnabled()");
    Wait(2000);
    EXPECT_EQ(Starts(), before);
    // When the timer fires it finds autostart disabled, logs exactly one failed check, starts
    // nothing and clears the timer.
    EXPECT_EQ(Count(log.Text(), "Assert failed. Condition: IsNavigationAutostartEnabled()") - asserts, 1u);
    EXPECT_EQ(navigationTimer, 0u);
  }
}

}  // namespace
