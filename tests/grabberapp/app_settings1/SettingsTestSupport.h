// Fixture of the settings page tests: the main dialog made modeless on the headless 480 x 640
// desktop (driven clock, a scratch file root holding the program folder and its config.xml,
// message boxes answered by a hook), past its start timer, with the pages under test in it.
#pragma once

#include <ce/controls.h>
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/dialog.h>
#include <ce/files.h>
#include <ce/mfc.h>
#include <ce/screen.h>
#include <ce/shell.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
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

namespace settings_test {

namespace fs = std::filesystem;

// The main dialog; a page under test that the dialog did not build itself is added through the
// dialog's own CreatePage hook.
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

class SettingsTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::screen::SetNaturalSize(480, 640);
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    ASSERT_TRUE(ce::RegisterStandardControls());
    ce::desktop::StartHeadlessPresenter();

    char pattern[] = "/tmp/ga_settings1_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ce::SetFileRoot(root.string());
    appFolder = ce::ToPosixPath(Util::Utf8ToApiString(Util::GetAppFolder()));
    fs::create_directories(appFolder / "TrovenaVideo");
    ce::SetRegistryFile((root / "registry.txt").string());
    ce::SetMessageBoxHook([this](const ce::MessageBoxCall& call) {
      boxes.push_back(call.text);
      return IDOK;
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
    ce::SetFileRoot("");
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The user branch: children of its outer element.
  void Settings(const std::string& children) {
    config->Unmount("USR");
    ASSERT_TRUE(config->MountXml("USR", "<root>" + children + "</root>"));
  }

  // The dialog made and past its start timer: the main menu is shown.
  void Open() {
    ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_MainMenu));
    menu = dlg.EnsurePage<CSettingsMenuDlg>(IDD_SETTINGS_MENU);
    common = dlg.EnsurePage<CSettingsCommonDlg>(IDD_SETTINGS_COMMON);
    video = dlg.EnsurePage<CSettingsVideoDlg>(IDD_SETTINGS_VIDEO);
    ASSERT_TRUE(menu && common && video);
  }
  // Main menu -> settings menu -> the page of the mode, as the user gets there.
  void Enter(unsigned mode) {
    dlg.SwitchInterface(IM_SettingsMenu);
    dlg.SwitchInterface(mode);
    Pump(200);
  }

  fs::path ConfigFile() const { return appFolder / "config.xml"; }
  bool Saved() const { return fs::exists(ConfigFile()); }
  // The saved user branch, for attribute checks.
  std::string SavedText() const { return ReadText(ConfigFile()); }
  // An attribute of the saved file's element at the path below the outer element, "" when none.
  std::string SavedAttribute(const std::string& element, const std::string& attribute) const {
    TiXmlDocument doc;
    if (!doc.LoadFile(ConfigFile().string().c_str())) return "<no file>";
    TiXmlElement* node = doc.RootElement();
    std::stringstream parts(element);
    for (std::string part; node && std::getline(parts, part, '/');) node = node->FirstChildElement(part.c_str());
    const char* value = node ? node->Attribute(attribute.c_str()) : nullptr;
    return value ? value : "";
  }

  static bool Checked(CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
  static void SetCheck(CWnd* page, int id, bool on) { page->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
  static std::wstring Text(CWnd* page, int id) {
    wchar_t text[512] = {};
    page->GetDlgItemText(id, text, 512);
    return text;
  }
  // The selected item's text of a combo box.
  static std::wstring ComboText(CWnd* page, int id) {
    const LRESULT sel = page->SendDlgItemMessage(id, CB_GETCURSEL);
    if (sel < 0) return L"<none>";
    wchar_t text[128] = {};
    page->SendDlgItemMessage(id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    return text;
  }
  static void SelectComboText(CWnd* page, int id, const wchar_t* text) {
    const LRESULT at = page->SendDlgItemMessage(id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0);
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
  std::vector<std::wstring> boxes;
  std::unique_ptr<Log> log;
  std::unique_ptr<Config> config;
  TestHost dlg;
  CSettingsMenuDlg* menu = nullptr;
  CSettingsCommonDlg* common = nullptr;
  CSettingsVideoDlg* video = nullptr;
};

}  // namespace settings_test
