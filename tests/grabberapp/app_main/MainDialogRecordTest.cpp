// The Record button by the storage check's result, a recording on the test camera stopped by its
// key, and a hidden recording brought back by the notification icon, by restoring the dialog or by
// a second start, stopped by its keys.
#include <gtest/gtest.h>

#include "MainDialogTestSupport.h"

namespace {

using app_test::IdleScript;
using app_test::MainDialogTest;
using app_test::TestDialog;

TEST_F(MainDialogTest, RecordButtonByTheStorageCheck) {
  const std::string unusable = Util::ApiStringToUtf8(ce::ToCePath((root / "file" / "video").string()));
  std::ofstream(root / "file") << "not a folder";
  struct Case {
    const char* label;
    std::string output;       // the Output element's attributes, set once the menu is shown
    std::deque<int> answers;  // to the boxes of the Record button's check
    unsigned duringRecord;    // the mode while the Record handler runs, 0 when it records nothing
    unsigned after;
    size_t captures;
  } cases[] = {
      {"recorded until the stop key", "maxFileSize=\"0\"", {}, IM_Capture, IM_MainMenu, 1},
      {"a store too large, declined", "maxTotalSize=\"2000000000\"", {IDCANCEL}, 0, IM_MainMenu, 0},
      {"an unusable folder opens the Storage page", "location=\"" + unusable + "\"", {}, 0, IM_StorageSettings, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Settings("");
    boxes.clear();
    std::filesystem::remove_all(storage);
    TestDialog dlg;
    unsigned during = 0, after = 0;
    int focusAfter = 0;
    IdleScript script({[&] { return PassStartTimer(); },
                       [&] {
                         Settings("<Application><Output " + c.output + "/></Application>");
                         answers = c.answers;
                         TapControl(dlg, IDC_BUTTON_RECORD);
                         return true;
                       },
                       [&] {
                         // Idle inside the recording's loop, or back in the dialog's.
                         if (c.duringRecord && !Recording()) return Waiting();
                         during = mediaControl ? dlg.currMode : 0;
                         ce::desktop::KeyPress(VK_F1);
                         return true;
                       },
                       [&] {
                         after = dlg.currMode;
                         focusAfter = FocusId();
                         dlg.EndDialog(5);
                         return true;
                       }},
                      &dlg);
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(script.done(), 4u);
    EXPECT_EQ(during, c.duringRecord);
    EXPECT_EQ(after, c.after);
    if (c.after == IM_MainMenu) {
      EXPECT_EQ(focusAfter, IDC_BUTTON_RECORD) << "the focus comes back to Record";
    }
    EXPECT_EQ(Captures().size(), c.captures);
    EXPECT_TRUE(answers.empty());
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A recording that hides the program comes back full screen by a tap on the notification icon, by
// restoring the minimised dialog or by a second start of the program, and its keys stop it again;
// a box open in front of it keeps the keys until it is answered.
TEST_F(MainDialogTest, AHiddenRecordingComesBack) {
  const auto icon = [](TestDialog& d) {
    RECT rect{};
    ASSERT_TRUE(ce::shell::GetNotifyIconRect(d.m_hWnd, CGrabberAppDlg::kTrayIconId, &rect));
    ce::desktop::Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  };
  const auto secondStart = [](TestDialog& d) { d.PostMessage(CGrabberAppDlg::WM_SHOWINSTANCE); };
  struct Case {
    const char* label;
    std::function<void(TestDialog&)> restore;
    UINT stopKey;
    const char* navigation;
    bool box = false;  // the navigation program fails: its box is open when the recording comes back
  } cases[] = {
      {"notification icon, F1", icon, VK_F1, R"(start="false")"},
      {"restore, Enter", [](TestDialog& d) { d.ShowWindow(SW_SHOWNORMAL); }, VK_RETURN, R"(start="false")"},
      {"a second start, application key", secondStart, VK_APP4, R"(start="false")"},
      {"notification icon after the navigation program started, Enter", icon, VK_RETURN,
       R"(start="true" delay="0" path="/bin/true")"},
      {"a second start under the box of a navigation program that failed, Enter to the box, then Enter",
       secondStart, VK_RETURN, R"(start="true" delay="0" path="/nonexistent/navigator")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Settings(
        "<Application><Auto hideOnCapture=\"true\"/><Output maxFileSize=\"0\"/></Application>"
        "<GPS><Navigation " + std::string(c.navigation) + "/></GPS>");
    boxes.clear();
    if (c.box) ShowBoxes();
    TestDialog dlg;
    bool hidden = false, shown = false, stoppedByKey = false, boxKeptTheFocus = false, videoTookTheFocus = false;
    std::vector<IdleScript::Step> steps = {
        [&] { return PassStartTimer(); },
        [&] {
          TapControl(dlg, IDC_BUTTON_RECORD);
          return true;
        },
        [&] {
          if (!mediaControl) return false;
          hidden = routineHidden && dlg.IsIconic() && GetFullScreenState().taskBar.handle &&
                   IsWindowVisible(GetFullScreenState().taskBar.handle);
          c.restore(dlg);
          return true;
        },
        // The preview is painted again before the stop, so no frame waits for it.
        [&] { return grabbedBitmap.load() != nullptr; },
        [&] {
          shown = !routineHidden && !dlg.IsIconic() && !IsWindowVisible(GetFullScreenState().taskBar.handle);
          ce::desktop::KeyPress(c.stopKey);
          return true;
        },
        // The key reached the routine's loop before this turn; a lost key leaves the
        // recording running, and it is stopped here so that the test goes on.
        [&] {
          stoppedByKey = !mediaControl;
          if (mediaControl) StopRoutine();
          return true;
        },
        [&] {
          if (mediaControl) return false;
          dlg.EndDialog(5);
          return true;
        }};
    if (c.box) {
      // Before the stop key: the box in front keeps the keys; Enter answers it, and the keys go
      // to the recording again.
      const auto atStopKey = steps.begin() + 4;
      steps.insert(atStopKey,
                   {[&] {
                      const HWND box = GetActiveWindow();
                      const HWND focus = GetFocus();
                      boxKeptTheFocus = box != dlg.m_hWnd && focus && GetParent(focus) == box &&
                                        GetDlgCtrlID(focus) == IDOK;
                      ce::desktop::KeyPress(VK_RETURN);
                      return true;
                    },
                    [&] {
                      if (GetActiveWindow() != dlg.m_hWnd) return false;
                      videoTookTheFocus = GetFocus() == mainWindow;
                      return true;
                    }});
    }
    IdleScript script(steps, &dlg);
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(script.done(), steps.size());
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stoppedByKey) << "the recording did not take its stop key";
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(L"Failed to start navigation app"), std::wstring::npos);
      EXPECT_TRUE(boxKeptTheFocus) << "the box in front lost the keys";
      EXPECT_TRUE(videoTookTheFocus) << "the answered box left the keys elsewhere";
    }
    ce::desktop::ResetForTests();
    ResetRoutines();
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
