// Escape and Enter end and save nothing: in the settings menu, on every page, in the records list
// and in the tree the program goes on in its mode, nothing is written; only Exit ends the program.
// Closing the window ends it as Exit does. Keys go through the dialog's own modal loop, as the
// driver's do.
#include <gtest/gtest.h>

#include <cstring>

#include "MainDialogTestSupport.h"

namespace {

using app_test::IdleScript;
using app_test::MainDialogTest;
using app_test::TestDialog;

class MainDialogEndKeysTest : public MainDialogTest {
 protected:
  // A capture file whose header holds the start and end (UTC file times): one row of the list.
  void CaptureFile(const std::string& name, uint64_t start, uint64_t end) {
    std::filesystem::create_directories(storage);
    std::ofstream out(storage / name, std::ios::binary);
    char header[32] = {'M', 'J', 'P', 'G'};
    std::memcpy(header + 16, &start, 8);
    std::memcpy(header + 24, &end, 8);
    out.write(header, sizeof header);
  }
  // Brings the dialog from the main menu into the row's mode as the user gets there.
  static void Reach(TestDialog& dlg, unsigned mode) {
    if (mode == IM_RecordList) {
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_PLAYBACK, BN_CLICKED));
      // The driver tapped a row.
      dlg.GetDlgItem(IDC_LIST_RECORDS)->SetFocus();
    } else if (mode == IM_FolderSelect) {
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SETTINGS, BN_CLICKED));
      dlg.SwitchInterface(IM_StorageSettings);
      StackedPageEntry* page = dlg.GetActivePage();
      ASSERT_TRUE(page && page->m_pDialog);
      page->m_pDialog->SendDlgItemMessage(1064, BM_CLICK);  // the storage location button
    } else if (mode != IM_MainMenu) {
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SETTINGS, BN_CLICKED));
      if (mode != IM_SettingsMenu) dlg.SwitchInterface(mode);
    }
  }
};

struct Row {
  const char* label;
  unsigned mode;
};
const Row kRows[] = {
    {"settings menu", IM_SettingsMenu},     {"Common page", IM_CommonSettings},
    {"Camera page", IM_CameraSettings},     {"Video page", IM_VideoSettings},
    {"Storage page", IM_StorageSettings},   {"GPS page", IM_GpsSettings},
    {"records list", IM_RecordList},        {"tree", IM_FolderSelect},
};

TEST_F(MainDialogEndKeysTest, EscapeAndEnterEndAndSaveNothing) {
  CaptureFile("a.cpt", 130000000000000000ull, 130000000100000000ull);
  for (const Row& row : kRows) {
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
      SCOPED_TRACE(std::string(row.label) + (key == VK_ESCAPE ? ", Escape" : ", Enter"));
      std::error_code ignored;
      std::filesystem::remove(appFolder / "config.xml", ignored);
      const size_t routines = LogCount("Running message loop");
      TestDialog dlg;
      unsigned before = 0, after = 0;
      HWND focusBefore = nullptr;
      bool shown = false;
      IdleScript script({[&] { return PassStartTimer(); },
                         [&] {
                           Reach(dlg, row.mode);
                           before = dlg.currMode;
                           focusBefore = GetFocus();
                           ce::desktop::KeyPress(static_cast<UINT>(key));
                           return true;
                         },
                         [&] {
                           after = dlg.currMode;
                           shown = dlg.m_hWnd && dlg.IsWindowVisible();
                           // Out the way the driver leaves: back to the menu, then Exit.
                           dlg.SwitchInterface(IM_MainMenu);
                           ce::desktop::KeyPress(VK_APP4);
                           return true;
                         }},
                        &dlg);
      EXPECT_EQ(dlg.DoModal(), 1);
      EXPECT_EQ(script.done(), 3u) << "the program went on after the key";
      EXPECT_EQ(before, row.mode);
      EXPECT_NE(focusBefore, nullptr);
      EXPECT_EQ(after, row.mode);
      EXPECT_TRUE(shown);
      EXPECT_EQ(LogCount("Running message loop"), routines) << "no playback ran";
      EXPECT_FALSE(std::filesystem::exists(appFolder / "config.xml")) << "nothing saved";
      EXPECT_TRUE(boxes.empty());
      boxes.clear();
      ce::desktop::ResetForTests();
      ResetRoutines();
    }
  }
}

// WM_CLOSE, as the presenter sends it when its window is closed, ends the program from any mode
// without saving the page that is shown.
TEST_F(MainDialogEndKeysTest, ClosingTheWindowEndsTheProgramAsExitDoes) {
  CaptureFile("a.cpt", 130000000000000000ull, 130000000100000000ull);
  const Row rows[] = {{"main menu", IM_MainMenu}, {"Storage page", IM_StorageSettings}, {"records list", IM_RecordList}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TestDialog dlg;
    unsigned before = 0;
    IdleScript script({[&] { return PassStartTimer(); },
                       [&] {
                         Reach(dlg, row.mode);
                         before = dlg.currMode;
                         dlg.PostMessage(WM_CLOSE);
                         return true;
                       }},
                      &dlg);
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(script.done(), 2u);
    EXPECT_EQ(before, row.mode);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_Start));
    EXPECT_FALSE(std::filesystem::exists(appFolder / "config.xml"));
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
}

}  // namespace

namespace {

// During a recording the window's close stops the recording first: its file is closed and named
// by its end, and then the program ends.
TEST_F(MainDialogEndKeysTest, ClosingTheWindowDuringARecordingClosesItsFileFirst) {
  Settings(R"(<Application><Output maxFileSize="0"/></Application>)");
  TestDialog dlg;
  IdleScript script({[&] { return PassStartTimer(); },
                     [&] {
                       TapControl(dlg, IDC_BUTTON_RECORD);
                       return true;
                     },
                     [&] { return Recording(); },
                     [&] {
                       dlg.PostMessage(WM_CLOSE);
                       return true;
                     }},
                    &dlg);
  dlg.DoModal();
  EXPECT_EQ(script.done(), 4u);
  EXPECT_EQ(dlg.m_hWnd, nullptr) << "the dialog ended";
  MSG quit{};
  EXPECT_TRUE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loops outside end too";
  const std::vector<std::filesystem::path> files = Captures();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().find("7777"), std::string::npos) << "closed and named: " << files[0];
  EXPECT_EQ(LogCount("Playback closed"), 1u);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
