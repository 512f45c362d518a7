// The Common settings page. Entering from the settings menu reloads every control; coming back from
// the file tree keeps what the user changed and only takes over a chosen navigation program.
#include "SettingsCommonDlg.h"

#include <ce/shell.h>

#include <cstring>
#include <vector>

#include "AutoRotator.h"
#include "Config.h"
#include "FullScreen.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsControls.h"
#include "SettingsResources.h"
#include "Util.h"

namespace {

constexpr const char* kRotationScreen = "USR/Application/Rotation.screen";

struct OrientationButton {
  int id;
  int value;  // "Rotation.screen"
};
// In the order OK looks at them, should a file written elsewhere check more than one.
const OrientationButton kOrientationButtons[] = {
    {IDC_RADIO_HORZ_RH, 0},
    {IDC_RADIO_HORZ_LH, 180},
    {IDC_RADIO_VERT_RH, 90},
};

// The display orientation "Rotation.screen" asks for, as the rotator maps it.
DWORD DisplayOrientationOf(int screen) {
  switch (screen) {
    case 0:
      return DMDO_270;
    case 180:
      return DMDO_90;
    case 270:
      return DMDO_180;
    default:
      return DMDO_0;
  }
}

DWORD CurrentDisplayOrientation() {
  DEVMODEW mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr);
  return mode.dmDisplayOrientation;
}

}  // namespace

using namespace settings_controls;

BEGIN_MESSAGE_MAP(CSettingsCommonDlg, CSettingsPage)
  ON_BN_CLICKED(IDC_BUTTON_NAV_PATH, &CSettingsCommonDlg::OnBnClickedNavigationPath)
END_MESSAGE_MAP()

CSettingsCommonDlg::CSettingsCommonDlg(UINT templateId, CGrabberAppDlg* mainDlg)
    : CSettingsPage(templateId, mainDlg) {
  RegisterSettingsResources();
}

BOOL CSettingsCommonDlg::OnInitDialog() {
  if (!CSettingsPage::OnInitDialog()) return FALSE;
  SetTranslatedText(IDC_STATIC_ORIENT, "CommonSettings/ScreenOrient", "Screen Orientation:");
  SetTranslatedText(IDC_RADIO_VERT_RH, "CommonSettings/ScreenOrient/VertRH", "Vertical");
  SetTranslatedText(IDC_RADIO_HORZ_RH, "CommonSettings/ScreenOrient/HorzRH", "Horizontal");
  SetTranslatedText(IDC_RADIO_HORZ_LH, "CommonSettings/ScreenOrient/HorzLH", "Horizontal (Left-Handed)");
  SetTranslatedText(IDC_CHECK_AUTORECORD, "CommonSettings/Autorecord", "Autostart Capture");
  SetTranslatedText(IDC_CHECK_AUTOHIDE, "CommonSettings/Autohide", "Autohide on Capture");
  SetTranslatedText(IDC_CHECK_START_NAV, "GPSSettings/StartNav", "Start navigation from:");
  return TRUE;
}

void CSettingsCommonDlg::OnSetActive() {
  CWnd* navPathButton = GetDlgItem(IDC_BUTTON_NAV_PATH);
  if (!CHECK(navPathButton)) return;

  if (m_pMainDlg->savedMode == IM_CommonSettings) {
    // Back from the file tree: a cancelled tree left the purpose at none.
    if (m_pMainDlg->SelectionPurpose == SP_NavigationProgram)
      navPathButton->SetWindowText(Util::Utf8ToApiString(m_pMainDlg->GetSelectedTreeViewPath()).c_str());
    return;
  }

  Config* config = Config::GetInstance();
  if (!config) return;
  const int screen = config->GetValue(kRotationScreen, 0);
  for (const OrientationButton& button : kOrientationButtons)
    CheckDlgButton(button.id, screen == button.value ? BST_CHECKED : BST_UNCHECKED);

  CWnd* autoCapture = GetDlgItem(IDC_CHECK_AUTORECORD);
  if (!CHECK(autoCapture)) return;
  SetChecked(*autoCapture, config->GetValue("USR/Application/Auto.startCapture", false));
  CWnd* autoHide = GetDlgItem(IDC_CHECK_AUTOHIDE);
  if (!CHECK(autoHide)) return;
  SetChecked(*autoHide, config->GetValue("USR/Application/Auto.hideOnCapture", false));
  CWnd* startNavCheckbox = GetDlgItem(IDC_CHECK_START_NAV);
  if (!CHECK(startNavCheckbox)) return;
  SetChecked(*startNavCheckbox, config->GetValue("USR/GPS/Navigation.start", true));
  navPathButton->SetWindowText(Util::Utf8ToApiString(config->GetValue("USR/GPS/Navigation.path", "")).c_str());
}

std::string CSettingsCommonDlg::GetNavigationPath() {
  CWnd* navPathButton = GetDlgItem(IDC_BUTTON_NAV_PATH);
  if (!CHECK(navPathButton)) return "";
  std::vector<wchar_t> text(static_cast<size_t>(navPathButton->GetWindowTextLength()) + 1);
  navPathButton->GetWindowText(text.data(), static_cast<int>(text.size()));
  return Util::ApiStringToUtf8(text.data());
}

void CSettingsCommonDlg::OnBnClickedNavigationPath() {
  m_pMainDlg->SetFolderSelectionMode(1);
  m_pMainDlg->SelectTreeViewPath(GetNavigationPath());
  m_pMainDlg->SelectionPurpose = SP_NavigationProgram;
  m_pMainDlg->SwitchInterface(IM_FolderSelect);
}

void CSettingsCommonDlg::onOkClick() {
  Config* config = Config::GetInstance();
  if (!config) return;

  // Every control read before anything is written: a step that fails writes nothing.
  SettingsWrites writes;
  CWnd* autoCapture = GetDlgItem(IDC_CHECK_AUTORECORD);
  if (!CHECK(autoCapture)) return;
  writes.Flag("USR/Application/Auto.startCapture", IsChecked(*autoCapture));
  CWnd* autoHide = GetDlgItem(IDC_CHECK_AUTOHIDE);
  if (!CHECK(autoHide)) return;
  writes.Flag("USR/Application/Auto.hideOnCapture", IsChecked(*autoHide));
  CWnd* startNavCheckbox = GetDlgItem(IDC_CHECK_START_NAV);
  if (!CHECK(startNavCheckbox)) return;
  writes.Flag("USR/GPS/Navigation.start", IsChecked(*startNavCheckbox));
  CWnd* navPathButton = GetDlgItem(IDC_BUTTON_NAV_PATH);
  if (!CHECK(navPathButton)) return;
  writes.Text("USR/GPS/Navigation.path", GetNavigationPath());

  // No button checked: a stored orientation without a button (270) is kept.
  int screen = -1;
  for (const OrientationButton& button : kOrientationButtons) {
    if (IsDlgButtonChecked(button.id) == BST_CHECKED) {
      screen = button.value;
      break;
    }
  }
  if (screen >= 0 && screen != config->GetValue(kRotationScreen, 0)) {
    // Written first: the rotator reads the wanted orientation from the settings tree.
    config->WriteAttribute("USR/Application/Rotation", "screen", Util::StringUtil::format("%d", screen));
    const DWORD current = CurrentDisplayOrientation();
    if (DisplayOrientationOf(config->GetValue(kRotationScreen, 0)) != current) {
      // Blank while the display turns, so no page is drawn half laid out.
      m_pMainDlg->SwitchInterface(IM_Start);
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      m_pMainDlg->Invalidate(TRUE);
      m_pMainDlg->UpdateWindow();
      AutoRotator::ApplyScreenRotation();
    }
    SetFullScreen(true);
  }
  SaveAndReturn(writes);
}

void CSettingsCommonDlg::alignControls() {
  for (int id : {IDC_STATIC_ORIENT, IDC_RADIO_VERT_RH, IDC_RADIO_HORZ_RH, IDC_RADIO_HORZ_LH, IDC_CHECK_AUTORECORD,
                 IDC_CHECK_AUTOHIDE, IDC_CHECK_START_NAV, IDC_BUTTON_NAV_PATH})
    relayout(id, kGrow);
}
