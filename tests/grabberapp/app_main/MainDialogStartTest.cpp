// The main dialog's start: blank until the start timer, then the saved mode; the storage check
// at the start (unusable folder, a store too large kept or shrunk); Exit and the exit key; the
// notification icon and the window title; the automatic recording start.
#include <gtest/gtest.h>

#include "MainDialogTestSupport.h"

namespace {

using app_test::MainDialogTest;
using app_test::TestDialog;
using app_test::IdleScript;

constexpr int kMenu[] = {IDC_BUTTON_RECORD, IDC_BUTTON_PLAYBACK, IDC_BUTTON_SETTINGS, IDC_BUTTON_ABOUT,
                         IDC_BUTTON_EXIT};

TEST_F(MainDialogTest, StartsBlankThenShowsTheMainMenuAndExitsByKeyOrButton) {
  struct Case {
    const char* label;
    std::function<void(TestDialog&)> exit;
  } cases[] = {
      {"the application key", [](TestDialog&) { ce::desktop::KeyPress(VK_APP4); }},
      {"the Exit button", [](TestDialog& d) { TapControl(d, IDC_BUTTON_EXIT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDialog dlg;
    bool blank = false, menu = false, exitKeyIgnoredInAbout = false;
    HWND tray = nullptr;
    std::wstring title;
    IdleScript script(
        {[&] {
           // Before the start timer is passed the dialog sits in IM_Start with its timer set, and
           // neither the logo, the Record button nor the OK button is visible yet.
           blank = dlg.currMode == IM_Start && dlg.m_startTimer != 0 && !Visible(dlg, IDC_LOGO) &&
                   !Visible(dlg, IDC_BUTTON_RECORD) && !Visible(dlg, IDC_BUTTON_OK);
           wchar_t text[32] = {};
           GetWindowTextW(dlg.m_hWnd, text, 32);
           title = text;
           RECT icon;
           // tray keeps the dialog's handle only while the icon exists, so after DoModal the same
           // handle can be asked again to show that the icon went with the dialog.
           tray = ce::shell::GetNotifyIconRect(dlg.m_hWnd, CGrabberAppDlg::kTrayIconId, &icon) ? dlg.m_hWnd : nullptr;
           // Moves the driven clock by the start timer's period, so that the next idle turn finds
           // the timer fired and the saved mode shown.
           return PassStartTimer();
         },
         [&] {
           menu = dlg.currMode == IM_MainMenu && dlg.m_startTimer == 0 && Visible(dlg, IDC_LOGO) &&
                  FocusId() == IDC_BUTTON_RECORD && !Visible(dlg, IDC_BUTTON_OK) && !Visible(dlg, IDC_LIST_RECORDS);
           // Each button of kMenu must be visible as well.
           for (int id : kMenu) menu = menu && Visible(dlg, id);
           // About is opened so that the next two steps can press the exit key where it must do
           // nothing.
           TapControl(dlg, IDC_BUTTON_ABOUT);
           return true;
         },
         [&] {
           ce::desktop::KeyPress(VK_APP4);
           return true;
         },
         [&] {
           // A live, visible dialog still in IM_About proves the exit key pressed in the previous
           // step did not end it.
           exitKeyIgnoredInAbout = dlg.currMode == IM_About && dlg.m_hWnd && IsWindowVisible(dlg.m_hWnd);
           // F1 goes back to the menu, where the case's own exit is tried.
           ce::desktop::KeyPress(VK_F1);
           return true;
         },
         [&] {
           c.exit(dlg);
           return true;
         }},
        &dlg);
    EXPECT_EQ(dlg.DoModal(), 1);
    // All five steps ran; otherwise the script's end would have closed the dialog with 99 and
    // reported a failure.
    EXPECT_EQ(script.done(), 5u);
    EXPECT_TRUE(blank);
    EXPECT_TRUE(menu);
    EXPECT_TRUE(exitKeyIgnoredInAbout);
    EXPECT_EQ(title, L"Trovena");
    EXPECT_NE(tray, nullptr) << "the notification icon is there while the dialog runs";
    RECT icon;
    EXPECT_FALSE(ce::shell::GetNotifyIconRect(tray, CGrabberAppDlg::kTrayIconId, &icon)) << "and gone after";
    // After the run the dialog is back in IM_Start.
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_Start));
    EXPECT_TRUE(boxes.empty());
    // Clears the desktop so that the next case starts with a fresh one.
    ce::desktop::ResetForTests();
  }
}

// The check made when the dialog opens, by the room the store size needs.
TEST_F(MainDialogTest, StorageCheckAtTheStart) {
  // A path below a plain file: no folder can ever be made there, which makes the location
  // unusable.
  const std::string unusable = Util::ApiStringToUtf8(ce::ToCePath((root / "file" / "video").string()));
  std::ofstream(root / "file") << "not a folder";
  struct Case {
    const char* label;
    std::string settings;
    // Answers the message box hook hands out in order, one per box.
    std::deque<int> answers;
    std::vector<std::wstring> boxes;
    bool ended;           // the dialog ends before the start timer
    unsigned afterTimer;  // the mode the start timer shows
  } cases[] = {
      {"no store size", "", {}, {}, false, IM_MainMenu},
      {"a store that fits", "<Application><Output maxTotalSize=\"1\"/></Application>", {}, {}, false, IM_MainMenu},
      {"a store too large, shrinking declined",
       "<Application><Output maxTotalSize=\"2000000000\"/></Application>",
       {IDCANCEL},
       {L"Storage size is too large too fit on disk, shrink it?"},
       true,
       IM_Start},
      {"a store too large, shrunk", "<Application><Output maxTotalSize=\"2000000000\"/></Application>",
       {IDOK},
       {L"Storage size is too large too fit on disk, shrink it?"},
       false,
       IM_MainMenu},
      {"an unusable storage folder", "<Application><Output location=\"" + unusable + "\"/></Application>",
       {},
       {L"Storage location is unavailable, please select another one"},
       false,
       IM_StorageSettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Replaces the user branch, so that no case inherits the previous case's settings.
    Settings(c.settings);
    boxes.clear();
    // The box list and the answers are shared through the fixture's hook, so both are reset for
    // each case.
    answers = c.answers;
    TestDialog dlg;
    unsigned shown = IM_Start;
    bool menuSeen = false;
    IdleScript script({[&] { return PassStartTimer(); },
                       [&] {
                         shown = dlg.currMode;
                         menuSeen = Visible(dlg, IDC_BUTTON_RECORD);
                         // Ending with 7 tells a dialog that reached its loop apart from one that
                         // ended itself with 1.
                         dlg.EndDialog(7);
                         return true;
                       }},
                      &dlg);
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(BoxTexts(), c.boxes);
    if (c.ended) {
      EXPECT_EQ(result, 1);
      // Declining the shrink ends DoModal with 1 before any idle turn, so no step ran.
      EXPECT_EQ(script.done(), 0u) << "the dialog never ran its loop";
      EXPECT_FALSE(menuSeen);
    } else {
      EXPECT_EQ(result, 7);
      EXPECT_EQ(shown, c.afterTimer);
    }
    if (!c.boxes.empty()) {
      const UINT type = boxes.front().type;
      // The unusable-folder box carries MB_ICONHAND; the shrink question is an OK/Cancel question
      // box.
      EXPECT_EQ(type, c.afterTimer == IM_StorageSettings ? MB_ICONHAND : (MB_OKCANCEL | MB_ICONQUESTION));
    }
    ce::desktop::ResetForTests();
    // Clears the routine globals left by this case's dialog.
    ResetRoutines();
  }
}

// A recording starts by itself when the start timer shows the menu and the setting asks for it.
TEST_F(MainDialogTest, AutomaticStartRecordsOnceTheTimerFires) {
  Settings("<Application><Auto startCapture=\"true\"/><Output maxFileSize=\"0\"/></Application>");
  TestDialog dlg;
  unsigned during = 0;
  IdleScript script({[&] { return PassStartTimer(); },
                     [&] { return Recording(); },
                     [&] {
                       // The mode is read while the recording runs, before F1 is pressed; the exit
                       // key in the next step then ends the dialog with 1.
                       during = dlg.currMode;
                       ce::desktop::KeyPress(VK_F1);
                       return true;
                     },
                     [&] {
                       ce::desktop::KeyPress(VK_APP4);
                       return true;
                     }},
                    &dlg);
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(script.done(), 4u);
  EXPECT_EQ(during, static_cast<unsigned>(IM_Capture));
  // The automatic start made exactly one capture file.
  EXPECT_EQ(Captures().size(), 1u);
  // Puts the test thread back to normal priority before the next test.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// The automatic start records only from the main menu: after the start-up check found the folder
// unusable the timer shows the Storage page, and nothing is recorded over it.
TEST_F(MainDialogTest, AutomaticStartDoesNotRecordOverTheStoragePage) {
  const std::string unusable = Util::ApiStringToUtf8(ce::ToCePath((root / "file" / "video").string()));
  std::ofstream(root / "file") << "not a folder";
  Settings("<Application><Auto startCapture=\"true\"/><Output location=\"" + unusable + "\"/></Application>");
  TestDialog dlg;
  unsigned shown = 0;
  // Starts true so that the check fails if the step never ran.
  bool recorded = true;
  IdleScript script({[&] { return PassStartTimer(); },
                     [&] {
                       shown = dlg.currMode;
                       // A null mediaControl means no routine was started over the Storage page.
                       recorded = mediaControl != nullptr;
                       dlg.EndDialog(7);
                       return true;
                     }},
                    &dlg);
  EXPECT_EQ(dlg.DoModal(), 7);
  EXPECT_EQ(shown, static_cast<unsigned>(IM_StorageSettings));
  EXPECT_FALSE(recorded);
  // Only one box was shown: the automatic start added none.
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Storage location is unavailable, please select another one"})
      << "the start-up check's box only";
  // No mismatch between the current and the expected mode was logged.
  EXPECT_EQ(LogCount("currMode != mode"), 0u);
  EXPECT_TRUE(Captures().empty());
}

}  // namespace
