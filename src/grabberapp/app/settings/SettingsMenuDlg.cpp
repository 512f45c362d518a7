// The settings menu page: its button table, captions, commands and layout.
#include "SettingsMenuDlg.h"

#include <ce/dialog.h>

#include <cstring>

#include "GrabberAppDlg.h"
#include "Language.h"
#include "Log.h"
#include "SettingsResources.h"

namespace {

struct MenuCommand {
  int id;
  const char* key;
  const wchar_t* text;
  unsigned mode;
};

const MenuCommand kMenuCommands[kSettingsMenuButtonCount] = {
    {IDC_SETTINGS_COMMON, "SettingsMenu/Common", L"Common Settings", IM_CommonSettings},
    {IDC_SETTINGS_CAMERA, "SettingsMenu/Camera", L"Camera Settings", IM_CameraSettings},
    {IDC_SETTINGS_VIDEO, "SettingsMenu/Video", L"Video Settings", IM_VideoSettings},
    {IDC_SETTINGS_STORAGE, "SettingsMenu/Storage", L"Storage Settings", IM_StorageSettings},
    {IDC_SETTINGS_GPS, "SettingsMenu/GPS", L"GPS Settings", IM_GpsSettings},
};

// The buttons sit one seventh of the page apart and fill 93 % of their seventh; the constants are
// the single-precision values the layout was tuned with.
float FloatOfBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
const float kSeventh = FloatOfBits(0x3E124925);        // 1/7
const float kButtonHeight = FloatOfBits(0x3E080BB4);   // 0.93/7

}  // namespace

BEGIN_MESSAGE_MAP(CSettingsMenuDlg, CSettingsPage)
  ON_BN_CLICKED(IDC_SETTINGS_COMMON, &CSettingsMenuDlg::OnBnClickedCommon)
  ON_BN_CLICKED(IDC_SETTINGS_CAMERA, &CSettingsMenuDlg::OnBnClickedCamera)
  ON_BN_CLICKED(IDC_SETTINGS_VIDEO, &CSettingsMenuDlg::OnBnClickedVideo)
  ON_BN_CLICKED(IDC_SETTINGS_STORAGE, &CSettingsMenuDlg::OnBnClickedStorage)
  ON_BN_CLICKED(IDC_SETTINGS_GPS, &CSettingsMenuDlg::OnBnClickedGps)
END_MESSAGE_MAP()

CSettingsMenuDlg::CSettingsMenuDlg(UINT templateId, CGrabberAppDlg* mainDlg)
    : CSettingsPage(templateId, mainDlg), m_buttons(settingsMenuButtonTable, kSettingsMenuButtonCount) {
  RegisterSettingsResources();
}

void CSettingsMenuDlg::DoDataExchange(CDataExchange* pDX) {
  CSettingsPage::DoDataExchange(pDX);
  for (int i = 0; i < m_buttons.m_count; ++i) DDX_Control(pDX, m_buttons.m_entries[i].id, m_buttons.m_entries[i].button);
}

BOOL CSettingsMenuDlg::OnInitDialog() {
  if (!TStackedPage::OnInitDialog()) return FALSE;
  RecordSize();
  m_buttons.Layout();
  Language* language = Language::GetInstance();
  for (const MenuCommand& command : kMenuCommands)
    SetDlgItemText(command.id, language->Translate(command.key, command.text).c_str());
  // Also where the page keeps the template's size and no size change lays it out.
  FitButtonsAcross();
  return TRUE;
}

void CSettingsMenuDlg::onCancelClick() {
  if (CHECK(m_pMainDlg)) m_pMainDlg->SwitchInterface(IM_MainMenu);
}

void CSettingsMenuDlg::OnBnClickedCommon() { m_pMainDlg->SwitchInterface(IM_CommonSettings); }
void CSettingsMenuDlg::OnBnClickedCamera() { m_pMainDlg->SwitchInterface(IM_CameraSettings); }
void CSettingsMenuDlg::OnBnClickedVideo() { m_pMainDlg->SwitchInterface(IM_VideoSettings); }
void CSettingsMenuDlg::OnBnClickedStorage() { m_pMainDlg->SwitchInterface(IM_StorageSettings); }
void CSettingsMenuDlg::OnBnClickedGps() { m_pMainDlg->SwitchInterface(IM_GpsSettings); }

void CSettingsMenuDlg::FitButtonsAcross() {
  RECT margin{0, 0, 3, 0};
  CHECK_API(::MapDialogRect(m_hWnd, &margin));
  CRect page;
  GetWindowRect(&page);
  for (const MenuCommand& command : kMenuCommands) {
    CWnd* button = GetDlgItem(command.id);
    if (!CHECK(button)) continue;
    CRect rect;
    button->GetWindowRect(&rect);
    button->SetWindowPos(nullptr, margin.right, rect.top - page.top, page.Width() - 2 * margin.right, rect.Height(),
                         SWP_NOZORDER);
  }
}

void CSettingsMenuDlg::alignControls() {
  FitButtonsAcross();
  RECT margin{0, 0, 3, 3};
  CHECK_API(::MapDialogRect(m_pMainDlg->m_hWnd, &margin));
  CRect page;
  GetWindowRect(&page);

  CRect dialog;
  m_pMainDlg->GetWindowRect(&dialog);
  CWnd* logo = m_pMainDlg->GetDlgItem(IDC_LOGO);
  CWnd* ok = m_pMainDlg->GetDlgItem(IDC_BUTTON_OK);
  if (!CHECK(logo) || !CHECK(ok)) return;
  CRect logoRect;
  logo->GetWindowRect(&logoRect);
  CRect okRect;
  ok->GetWindowRect(&okRect);
  const float c = static_cast<float>(logoRect.bottom + margin.bottom) / static_cast<float>(dialog.Height());
  for (int i = 0; i < m_buttons.m_count; ++i)
    relayoutVertical(m_buttons.m_entries[i].id, static_cast<float>(i) * kSeventh + c, kButtonHeight);

  // Where the sevenths of a low screen would reach the OK and Cancel row, the buttons share the
  // room between the logo and the row instead.
  const int top = logoRect.bottom - dialog.top + margin.bottom;
  const int bottom = okRect.top - dialog.top - margin.bottom;
  CWnd* last = GetDlgItem(m_buttons.m_entries[m_buttons.m_count - 1].id);
  CRect lastRect;
  if (!CHECK(last)) return;
  last->GetWindowRect(&lastRect);
  if (lastRect.bottom - dialog.top <= bottom) return;
  const int room = bottom - top;
  const int n = m_buttons.m_count;
  for (int i = 0; i < n; ++i) {
    CWnd* button = GetDlgItem(m_buttons.m_entries[i].id);
    if (!CHECK(button)) continue;
    CRect rect;
    button->GetWindowRect(&rect);
    // Each button its share of the room; the gap after it a fourteenth of a share, as the sevenths leave.
    const int t = top + room * i / n;
    const int b = top + room * (i + 1) / n - (i + 1 < n ? room / n / 14 + 1 : 0);
    button->SetWindowPos(nullptr, rect.left - page.left, t, rect.Width(), b - t, SWP_NOZORDER);
  }
}
