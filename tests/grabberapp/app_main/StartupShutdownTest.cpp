// The program's start and end through CGrabberAppApp::InitInstance: the services in their order
// (as the log shows them), the display orientation put back, full screen left, the translations
// saved when keys were added, and everything gone afterwards.
#include <gtest/gtest.h>

#include "GrabberAppApp.h"
#include "LargestFiles.h"
#include "MainDialogTestSupport.h"
#include "StorageLocation.h"

namespace {

using app_test::AppTest;
using app_test::IdleScript;
using app_test::ReadText;

class StartupShutdownTest : public AppTest {
 protected:
  // The lines of log.txt of the program folder without their time field.
  std::vector<std::string> ProgramLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(appFolder / "log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() >= 9 ? line.substr(9) : line);
    return lines;
  }
  // The index of the first line from `from` on that starts with the text, or -1.
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
      if (lines[i].rfind(text, 0) == 0) return i;
    return -1;
  }
};

TEST_F(StartupShutdownTest, ServicesComeAndGoInTheirOrder) {
  // The user turns the screen; a language file lacks the About texts.
  WriteConfig(R"(<Application><Rotation screen="180"/><Language value="en"/></Application>)");
  std::ofstream(appFolder / "language_en.xml") << R"(<language><MainMenu Record="Rec"/></language>)";
  ce::screen::SetOrientation(ce::screen::kOrientation0);
  const DWORD before = ce::screen::GetOrientation();

  CGrabberAppApp app;
  DWORD during = before;
  bool fullScreen = false;
  IdleScript script({[&] { return Advance(CGrabberAppDlg::kStartTimerPeriod), true; },
                     [&] {
                       during = ce::screen::GetOrientation();
                       fullScreen = !IsWindowVisible(GetFullScreenState().taskBar.handle);
                       // The table may already exist from an earlier run in this process.
                       Language::GetInstance()->Load("en");
                       CWnd* dialog = AfxGetMainWnd();
                       if (dialog) dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_ABOUT, BN_CLICKED));
                       return true;
                     },
                     [&] {
                       ce::desktop::KeyPress(VK_F1);  // back to the menu
                       return true;
                     },
                     [&] {
                       ce::desktop::KeyPress(VK_APP4);
                       return true;
                     }});
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(script.done(), 4u);

  EXPECT_EQ(during, static_cast<DWORD>(DMDO_90)) << "the user's orientation while the dialog ran";
  EXPECT_EQ(ce::screen::GetOrientation(), before) << "the orientation found at the start is back";
  EXPECT_TRUE(fullScreen);
  EXPECT_TRUE(IsWindowVisible(GetFullScreenState().taskBar.handle)) << "full screen is left";
  EXPECT_EQ(Log::instance(), nullptr);
  EXPECT_EQ(Config::GetInstance(), nullptr);
  EXPECT_EQ(Core::instance(), nullptr);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);

  const std::string language = ReadText(appFolder / "language_en.xml");
  EXPECT_NE(language.find("AppTitle"), std::string::npos) << "keys added during the run are saved: " << language;

  const std::vector<std::string> lines = ProgramLog();
  struct Step {
    const char* label;
    const char* line;
  } order[] = {
      {"configuration", "+++ Opening config"},
      {"translations", "+++ Mounting config file"},
      {"title", "+++ Trovena v.2.3.2"},
      {"COM", "    Initializing COM"},
      {"built-in settings", "    Mounting XML-code into branch 'SYS'"},
      {"storage folder", "+++ Storage location at"},
      {"video window", "+++ Registering window class"},
      {"COM ends", "    Uninitializing COM"},
      {"configuration ends", "+++ Closing config"},
  };
  int at = 0;
  for (const Step& step : order) {
    SCOPED_TRACE(step.label);
    const int found = Find(lines, step.line, at);
    EXPECT_GE(found, at) << step.line;
    if (found >= 0) at = found + 1;
  }
  EXPECT_EQ(Find(lines, "+++ Trovena v.2.3.2", 0) < Find(lines, "    Initializing COM", 0), true);
  EXPECT_TRUE(std::filesystem::is_directory(storage)) << "the storage folder is made at the start";
}

// A quit while a recording runs ends the routine (its file closed and named by its end) and then
// the program, through the same shutdown.
TEST_F(StartupShutdownTest, AQuitDuringARecordingEndsTheProgram) {
  WriteConfig(R"(<Application><Auto startCapture="true"/><Output maxFileSize="0"/></Application>)");
  CGrabberAppApp app;
  IdleScript script({[&] { return Advance(CGrabberAppDlg::kStartTimerPeriod), true; },
                     [&] { return Recording(); },
                     [&] {
                       PostQuitMessage(0);
                       return true;
                     }});
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(script.done(), 3u);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_EQ(Log::instance(), nullptr);

  const std::vector<std::filesystem::path> files = Captures();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().find("7777"), std::string::npos) << "closed and named: " << files[0];
  const std::vector<std::string> lines = ProgramLog();
  const int closed = Find(lines, "+++ Playback closed", 0);
  EXPECT_GE(closed, 0);
  EXPECT_GT(Find(lines, "+++ Closing config", closed), closed) << "the program went down after the routine";
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// The shrinking of the store size, on the room the medium and the recordings give.
TEST_F(StartupShutdownTest, StorageCheckShrinksTheStoreToWhatFits) {
  WriteConfig("<Application/>");
  Log log(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
  Config config(Util::GetAppFolder() + "config.xml", "USR");
  std::filesystem::create_directories(storage);
  std::ofstream(storage / "a.cpt") << std::string(3000, 'a');
  std::ofstream(storage / "b.cpt") << std::string(5000, 'b');
  std::ofstream(storage / "c.txt") << std::string(7000, 'c');
  CGrabberAppDlg dlg;
  EXPECT_EQ(dlg.GetRecordsTotalSize(), 8000u);

  struct Case {
    const char* label;
    const char* maxTotalSize;
    std::deque<int> answers;
    int result;
    size_t boxes;
    bool written;
  } cases[] = {
      {"no limit", "0", {}, CDSR_Ok, 0, false},
      {"fits", "1", {}, CDSR_Ok, 0, false},
      {"too large, kept", "2000000000", {IDCANCEL}, CDSR_Cancelled, 1, false},
      {"too large, shrunk", "2000000000", {IDOK}, CDSR_Ok, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(appFolder / "config.xml");
    config.WriteAttribute("USR/Application/Output", "maxTotalSize", c.maxTotalSize);
    boxes.clear();
    answers = c.answers;
    const uint64_t roomBefore = TouchStorageLocation() + 8000;
    EXPECT_EQ(dlg.CheckDiskSpace(), c.result);
    const uint64_t roomAfter = TouchStorageLocation() + 8000;
    EXPECT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(std::filesystem::exists(appFolder / "config.xml"), c.written);
    if (!c.written) continue;
    const int stored = GetConfigValue("USR/Application/Output.maxTotalSize", -1);
    // The free space moves with whatever else writes to the medium meanwhile: the stored size
    // lies within what the room before and after the check gives.
    const int64_t low = static_cast<int64_t>((std::min(roomBefore, roomAfter) - 10240) / 1048576) - 1;
    const int64_t high = static_cast<int64_t>((std::max(roomBefore, roomAfter) - 10240) / 1048576) + 1;
    EXPECT_GE(stored, low);
    EXPECT_LE(stored, high);
    EXPECT_NE(ReadText(appFolder / "config.xml").find("maxTotalSize=\"" + std::to_string(stored) + "\""),
              std::string::npos);
  }
}

// With less than a megabyte of room (after the 10,240 bytes the shrinking leaves free) the store
// cannot shrink to anything: the location is unusable and the user is told so, where a shrunk size
// of 0 would have meant no limit at all.
TEST_F(StartupShutdownTest, StorageCheckWithLessThanAMegabyteOfRoom) {
  WriteConfig("<Application/>");
  Log log(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
  Config config(Util::GetAppFolder() + "config.xml", "USR");
  std::filesystem::create_directories(storage);
  std::ofstream(storage / "a.cpt") << std::string(8000, 'a');
  CGrabberAppDlg dlg;
  constexpr uint64_t kSmallest = 1048576 + 10240 - 8000;  // free bytes that leave a store of 1 MB
  struct Case {
    const char* label;
    uint64_t free;
    const char* maxTotalSize;
    int result;
    std::vector<std::wstring> boxes;
    const char* stored;
  } cases[] = {
      {"room for one megabyte: shrunk to it", kSmallest, "100", CDSR_Ok,
       {L"Storage size is too large too fit on disk, shrink it?"}, "1"},
      {"a byte less: unusable", kSmallest - 1, "100", CDSR_LocationUnavailable,
       {L"Storage location is unavailable, please select another one"}, "100"},
      {"a full medium: unusable", 0, "1", CDSR_LocationUnavailable,
       {L"Storage location is unavailable, please select another one"}, "1"},
      {"no limit asks nothing", 0, "0", CDSR_Ok, {}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(appFolder / "config.xml");
    config.WriteAttribute("USR/Application/Output", "maxTotalSize", c.maxTotalSize);
    ce::SetReportedFreeSpace(c.free);
    boxes.clear();
    answers = {IDOK};
    EXPECT_EQ(dlg.CheckDiskSpace(), c.result);
    EXPECT_EQ(BoxTexts(), c.boxes);
    if (c.result == CDSR_LocationUnavailable) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONHAND));
    }
    EXPECT_EQ(GetConfigValue("USR/Application/Output.maxTotalSize", ""), c.stored);
  }
}

// A recording whose size reads as the largest a file can have (a damaged directory entry) on a
// medium with 24101 MB free: such a size is past any medium's and is not counted (counted, the sum
// read as negative and every store size was "too large"), so the check is made with the other
// recording and the free space, and a shrunk size is theirs less the reserve, never wrapped bits.
TEST_F(StartupShutdownTest, StorageCheckWithARecordingOfTheLargestSize) {
  largest_files::Folder card;
  if (card.path().empty()) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
  Log log(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
  Config config(Util::GetAppFolder() + "config.xml", "USR");
  // The storage folder on a file system that takes such a file.
  std::filesystem::create_directory_symlink(card.path(), storage);
  ASSERT_TRUE(largest_files::MakeLargest(storage / "a.cpt"));
  std::ofstream(storage / "b.cpt") << std::string(8000, 'b');
  ce::SetReportedFreeSpace(uint64_t{24101} * 1048576);
  CGrabberAppDlg dlg;
  EXPECT_EQ(dlg.GetRecordsTotalSize(), 8000u) << "the damaged entry is not counted";
  const struct {
    const char* maxTotalSize;
    bool asked;
    const char* kept;
  } rows[] = {{"100", false, "100"},
              {"24101", false, "24101"},
              {"24102", true, "24100"},
              {"2147483647", true, "24100"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.maxTotalSize);
    std::filesystem::remove(appFolder / "config.xml");
    config.WriteAttribute("USR/Application/Output", "maxTotalSize", row.maxTotalSize);
    boxes.clear();
    answers = {IDOK};
    EXPECT_EQ(dlg.CheckDiskSpace(), CDSR_Ok);
    EXPECT_EQ(BoxTexts(), row.asked ? std::vector<std::wstring>{L"Storage size is too large too fit on disk, shrink it?"}
                                    : std::vector<std::wstring>{});
    EXPECT_EQ(std::filesystem::exists(appFolder / "config.xml"), row.asked);
    EXPECT_EQ(GetConfigValue("USR/Application/Output.maxTotalSize", ""), row.kept);
  }
}


// Recordings another program renamed or removed between the listing and the read of their sizes
// (a recorder on the same storage folder) are no failure: the sum is the others', with no
// assertion, and each gone file is named once.
std::vector<std::string> g_goneRecordings;
TEST_F(StartupShutdownTest, TheSumOfSizesPassesOverFilesGoneSinceTheListing) {
  WriteConfig("<Application/>");
  Log log(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
  Config config(Util::GetAppFolder() + "config.xml", "USR");
  std::filesystem::create_directories(storage);
  for (const char* name : {"a.cpt", "b.cpt", "c.cpt"}) std::ofstream(storage / name) << std::string(1000, 'x');
  g_goneRecordings = {(storage / "a.cpt").string(), (storage / "c.cpt").string()};
  Util::SetAfterListingHook([](const std::list<std::string>&) {
    for (const std::string& gone : g_goneRecordings) std::filesystem::remove(gone);
  });
  CGrabberAppDlg dlg;
  const uint64_t total = dlg.GetRecordsTotalSize();
  Util::SetAfterListingHook(nullptr);
  EXPECT_EQ(total, 1000u);
  const std::string text = ReadText(root / "log.txt");
  EXPECT_EQ(text.find("ASSERT "), std::string::npos) << text;
  for (const char* name : {"a.cpt", "c.cpt"}) {
    SCOPED_TRACE(name);
    size_t lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find(std::string("\\") + name + "'") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u) << text;
  }
}

}  // namespace
