// Fixture of the settings page tests: the main dialog made modeless on the headless 480 x 640
// desktop (driven clock, a scratch file root holding the program folder, config.xml and the storage
// folder, message boxes answered by script), past its start timer, with its pages.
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

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinSettings.h"
#include "Config.h"
#include "FullScreen.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsCommonDlg.h"
#include "SettingsMenuDlg.h"
#include "SettingsVideoDlg.h"
#include "UserTestSupport.h"
#include "Util.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace pages_test {

namespace fs = std::filesystem;

// The main dialog; the page under test is handed to the stacked framework through the dialog's
// own CreatePage hook.
class TestHost : public CGrabberAppDlg {
 public:
  template <class Page>
  Page* EnsurePage(UINT id) {
    for (StackedPageEntry& entry : m_pages)
      if (entry.id == id && entry.m_pDialog) return dynamic_cast<Page*>(entry.m_pDialog);
    m_pending = new Page(id, this);
    m_pendingId = id;
    StackedPageEntry* entry = AddPage(id);
    m_pending = nullptr;
    return entry ? dynamic_cast<Page*>(entry->m_pDialog) : nullptr;
  }

 protected:
  TStackedPage* CreatePage(UINT id) override {
    if (m_pending && id == m_pendingId) return m_pending;
    return CGrabberAppDlg::CreatePage(id);
  }

 private:
  TStackedPage* m_pending = nullptr;
  UINT m_pendingId = 0;
};

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PagesTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::screen::SetNaturalSize(480, 640);
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    ASSERT_TRUE(ce::RegisterStandardControls());
    ce::desktop::StartHeadlessPresenter();

    char pattern[] = "/tmp/ga_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ce::SetFileRoot(root.string());
    appFolder = ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder()));
    storage = appFolder / "TrovenaVideo";
    fs::create_directories(storage);
    ce::SetRegistryFile((root / "registry.txt").string());
    ce::SetMessageBoxHook([this](const ce::MessageBoxCall& call) {
      boxes.push_back(call);
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    mainWindow = nullptr;
    routineHidden = false;

    log = std::make_unique<Log>(Util::ApiStringToUtf8(ce::ToCePath((root / "log.txt").string())), true);
    config = std::make_unique<Config>("", "USR");
    ASSERT_TRUE(config->MountXml("SYS", BuiltinSettings));
    Settings("");
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    ce::SetMessageBoxHook(nullptr);
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    mainWindow = nullptr;
    UserTest::TearDown();
    ResetFullScreenState();
    config.reset();
    log.reset();
    ce::SetReportedFreeSpace(std::nullopt);
    ce::SetFileRoot("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The user branch: children of its outer element.
  void Settings(const std::string& children) {
    config->Unmount("USR");
    ASSERT_TRUE(config->MountXml("USR", "<root>" + children + "</root>"));
  }

  // The dialog made and past its start timer (the main menu shown); the page of the id.
  template <class Page>
  Page* Open(UINT id) {
    if (!dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr)) return nullptr;
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    Pump(200);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_MainMenu));
    return dlg.EnsurePage<Page>(id);
  }
  // The same, with the menu, Common and Video pages at hand.
  void Open() {
    menu = Open<CSettingsMenuDlg>(IDD_SETTINGS_MENU);
    common = dlg.EnsurePage<CSettingsCommonDlg>(IDD_SETTINGS_COMMON);
    video = dlg.EnsurePage<CSettingsVideoDlg>(IDD_SETTINGS_VIDEO);
    ASSERT_TRUE(menu && common && video);
  }
  // Main menu -> settings menu -> the page of the mode, as the user gets there.
  void Enter(unsigned mode) {
    if (dlg.currMode != IM_SettingsMenu) dlg.SwitchInterface(IM_SettingsMenu);
    dlg.SwitchInterface(mode);
    Pump(200);
  }
  void Click(CWnd* page, int id) {
    page->SendDlgItemMessage(id, BM_CLICK);
    Pump(200);
  }

  fs::path ConfigFile() const { return appFolder / "config.xml"; }
  bool Saved() const { return fs::exists(ConfigFile()); }
  // An attribute of the saved file's element at the path below the outer element; "<none>" when
  // the file or the attribute is missing.
  std::string SavedAttribute(const std::string& element, const std::string& attribute) const {
    TiXmlDocument doc;
    if (!doc.LoadFile(ConfigFile().string().c_str())) return "<no file>";
    TiXmlElement* node = doc.RootElement();
    std::stringstream parts(element);
    for (std::string part; node && std::getline(parts, part, '/');) node = node->FirstChildElement(part.c_str());
    const char* value = node ? node->Attribute(attribute.c_str()) : nullptr;
    return value ? value : "<none>";
  }

  static bool Checked(CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
  static void SetCheck(CWnd* page, int id, bool on) { page->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
  static bool Enabled(CWnd* page, int id) { return ::IsWindowEnabled(::GetDlgItem(page->m_hWnd, id)) != FALSE; }
  static std::wstring Text(CWnd* page, int id) {
    wchar_t text[512] = {};
    page->GetDlgItemText(id, text, 512);
    return text;
  }
  static std::wstring ComboText(CWnd* page, int id) {
    const LRESULT sel = page->SendDlgItemMessage(id, CB_GETCURSEL);
    if (sel < 0) return L"<none>";
    wchar_t text[128] = {};
    page->SendDlgItemMessage(id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    return text;
  }
  static void SelectComboText(CWnd* page, int id, const wchar_t* text) {
    const LRESULT at =
        page->SendDlgItemMessage(id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << "no item " << Util::ApiStringToUtf8(text);
    page->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(at));
  }
  // The conditions of the failed checks logged so far.
  std::vector<std::string> Conditions() const {
    std::vector<std::string> out;
    std::istringstream in(ReadText(root / "log.txt"));
    for (std::string line; std::getline(in, line);)
      if (size_t at = line.find("Condition: "); at != std::string::npos) out.push_back(line.substr(at + 11));
    return out;
  }
  static DWORD DisplayOrientation() {
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    return mode.dmDisplayOrientation;
  }

  fs::path root;
  fs::path appFolder;
  fs::path storage;
  std::vector<ce::MessageBoxCall> boxes;
  std::deque<int> answers;
  std::unique_ptr<Log> log;
  std::unique_ptr<Config> config;
  TestHost dlg;
  // Set by Open().
  CSettingsMenuDlg* menu = nullptr;
  CSettingsCommonDlg* common = nullptr;
  CSettingsVideoDlg* video = nullptr;
};

// With COM and the one test camera, which the Camera page asks for its formats.
class CameraPagesTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ce::SetTestCameraCount(1);
  }
  void TearDown() override {
    PagesTest::TearDown();
    ce::SetTestCameraCount(-1);
    CoUninitialize();
  }
};

}  // namespace pages_test
