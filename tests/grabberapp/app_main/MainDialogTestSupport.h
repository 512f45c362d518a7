// Fixtures of the main dialog tests: the headless 480 x 640 desktop on a driven clock, a scratch
// file root holding the program folder (so config.xml, log.txt and the storage folder land there),
// the test camera, message boxes answered by script, and an idle-turn script that drives a modal
// run of the dialog without waiting on time.
#pragma once

#include <ce/com.h>
#include <ce/controls.h>
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/dialog.h>
#include <ce/dshow_filters.h>
#include <ce/files.h>
#include <ce/mfc.h>
#include <ce/screen.h>
#include <ce/shell.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinSettings.h"
#include "CaptureFile.h"
#include "Config.h"
#include "FullScreen.h"
#include "GpsPanel.h"
#include "GrabberAppDlg.h"
#include "IdleScript.h"
#include "Language.h"
#include "Log.h"
#include "Navigation.h"
#include "UserTestSupport.h"
#include "Util.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace app_test {

namespace fs = std::filesystem;

// The dialog with its protected parts open to the tests.
class TestDialog : public CGrabberAppDlg {
 public:
  using CGrabberAppDlg::alignControls;
  using CGrabberAppDlg::PreTranslateMessage;
  const std::list<StackedPageEntry>& Pages() const { return m_pages; }
};

// The idle-turn script of a modal run of the dialog: after the last step (or far too many turns)
// the dialog is ended, so a fault cannot hang.
class IdleScript : public ::IdleScript {
 public:
  IdleScript(std::vector<Step> steps, CDialog* dialog = nullptr) : ::IdleScript(std::move(steps), EndingIt(dialog)) {}

 private:
  static Options EndingIt(CDialog* dialog) {
    Options options;
    options.afterSteps = [dialog] {
      if (!dialog || !dialog->m_hWnd) return;
      ADD_FAILURE() << "the dialog outlived its script";
      dialog->EndDialog(99);
    };
    return options;
  }
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The desktop, the file root with the program folder, the registry and the test camera; no
// logger and no settings (the start-up tests make their own).
class AppTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::screen::SetNaturalSize(480, 640);
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    // The reset took the recording window class of UserTest with it.
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = L"Recorder";
    wc.cbWndExtra = 8;
    ASSERT_NE(RegisterClassW(&wc), 0);
    ASSERT_TRUE(ce::RegisterStandardControls());
    ce::desktop::StartHeadlessPresenter();

    char pattern[] = "/tmp/ga_app_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ce::SetFileRoot(root.string());
    appFolder = ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder()));
    fs::create_directories(appFolder);
    storage = appFolder / "TrovenaVideo";

    ce::SetRegistryFile((root / "registry.txt").string());
    ce::StopPowerManager();
    ce::StartPowerManager();
    ce::SetTestCameraCount(1);
    ce::SetTestCameraPacing(false);

    ce::SetMessageBoxHook([this](const ce::MessageBoxCall& call) {
      boxes.push_back(call);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    ResetRoutines();
  }
  void TearDown() override {
    ce::SetMessageBoxHook(nullptr);
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    ResetRoutines();
    ce::SetTestCameraPacing(true);
    ce::SetTestCameraCount(-1);
    UserTest::TearDown();
    ResetFullScreenState();
    ce::StartPowerManager();
    ce::SetReportedFreeSpace(std::nullopt);
    ce::SetFileRoot("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static void ResetRoutines() {
    mainWindow = nullptr;
    routineHidden = false;
    displayOffTimer = 0;
    previewOn = true;
    NavigationTesting::Reset();
    GpsPanelTesting::Reset();
    VideoWindowTesting::ForgetOpacity();
  }

  // Writes config.xml of the program folder with these children of the outer element.
  void WriteConfig(const std::string& children) {
    std::ofstream(appFolder / "config.xml") << "<config>" << children << "</config>";
  }
  std::vector<fs::path> Captures() const {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(storage, ignored))
      if (entry.path().extension() == ".cpt") found.push_back(entry.path());
    return found;
  }
  // A recording runs and its capture file holds frames. The writer paces frames by the clock:
  // each look moves it on by a frame time.
  bool Recording() const {
    if (!mediaControl) return false;
    Advance(40);
    std::error_code ignored;
    for (const fs::path& file : Captures())
      if (fs::file_size(file, ignored) > 64 * 1024) return true;
    return false;
  }
  // A step that waits on the streaming threads is not done yet and looks again after a moment,
  // so that the script's turns leave the processor to those threads.
  static bool Waiting() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }
  // From here on boxes are shown for real (still recorded), so that a test sees where they are.
  void ShowBoxes() {
    ce::SetMessageBoxHook([this](const ce::MessageBoxCall& call) {
      boxes.push_back(call);
      return 0;
    });
  }
  // A step that waits (by `waiting`) for a box in front of the dialog, lets the test look at it and
  // answers it.
  IdleScript::Step AtTheBox(CDialog& dlg, IdleScript::Step waiting, std::function<void(HWND box)> look) {
    return [this, &dlg, waiting, look] {
      if (boxes.empty() || GetActiveWindow() == dlg.m_hWnd) return waiting();
      const HWND box = GetActiveWindow();
      look(box);
      EndDialog(box, IDOK);
      return true;
    };
  }
  // The window a tap on the middle of this one meets: the box itself (or a child of it) when the
  // driver sees it.
  static HWND WindowUnderCentre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const ce::MessageBoxCall& box : boxes) texts.push_back(box.text);
    return texts;
  }

  fs::path root;
  fs::path appFolder;
  fs::path storage;
  std::vector<ce::MessageBoxCall> boxes;
  std::deque<int> answers;
};

// AppTest with what the program's start makes before the dialog: the logger (on log.txt of the
// root), COM and the settings tree with the built-in branch.
class MainDialogTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    log = std::make_unique<Log>(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
    config = std::make_unique<Config>("", "USR");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_TRUE(config->MountXml("SYS", BuiltinSettings));
    Settings("");
  }
  void TearDown() override {
    AppTest::TearDown();
    CoUninitialize();
    config.reset();
    log.reset();
  }

  // The user settings: children of the outer element, the storage folder in the root unless given.
  void Settings(const std::string& children) {
    config->Unmount("USR");
    EXPECT_TRUE(config->MountXml("USR", "<root>" + children + "</root>"));
  }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(root / "log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() >= 9 ? line.substr(9) : line);
    return lines;
  }
  size_t LogCount(const std::string& fragment) const {
    size_t n = 0;
    for (const std::string& line : LogLines()) n += line.find(fragment) != std::string::npos;
    return n;
  }
  static bool Visible(CWnd& dialog, int id) {
    CWnd* wnd = dialog.GetDlgItem(id);
    return wnd && wnd->IsWindowVisible();
  }
  static int FocusId() {
    HWND focus = GetFocus();
    return focus ? GetDlgCtrlID(focus) : 0;
  }
  // Taps the centre of a control of the dialog.
  static void TapControl(CWnd& dialog, int id) {
    CWnd* wnd = dialog.GetDlgItem(id);
    ASSERT_NE(wnd, nullptr);
    CRect rect;
    wnd->GetWindowRect(&rect);
    ce::desktop::Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  }
  // The start timer's 500 ms, on the driven clock.
  static bool PassStartTimer() {
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    return true;
  }

  std::unique_ptr<Log> log;
  std::unique_ptr<Config> config;
};

// MainDialogTest with the main dialog: Open makes it (at the screen size of that moment, which its
// button table reads) and passes its start timer, so that the main menu is shown; it is destroyed at
// the end.
class OpenedDialogTest : public MainDialogTest {
 protected:
  void Open() {
    dlg = std::make_unique<TestDialog>();
    ASSERT_TRUE(dlg->Create(IDD_GRABBERAPP_DIALOG, nullptr));
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    Pump(200);
    ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
  }
  void TearDown() override {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    MainDialogTest::TearDown();
  }
  // A capture file of a small picture in the storage folder: its header alone, as the records list
  // reads it.
  void WriteCapture(const std::string& name, ULONGLONG start, ULONGLONG end) {
    CptHeader header = CptHeader::Make(false, 64, 48, 100000, start);
    header.endTime = end;
    fs::create_directories(storage);
    std::ofstream(storage / name, std::ios::binary).write(reinterpret_cast<const char*>(&header), sizeof header);
  }
  // Taps the centre of one of the dialog's controls and lets it act.
  void Tap(int id) {
    TapControl(*dlg, id);
    Pump(200);
  }

  std::unique_ptr<TestDialog> dlg;
};

}  // namespace app_test
