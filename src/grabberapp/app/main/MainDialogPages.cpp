// The main dialog's settings pages: built in OnInitDialog, owned by the stacked framework from
// AddPage on, and given OK and Cancel while they are shown.
#include "GrabberAppDlg.h"

#include "Log.h"
#include "SettingsCameraDlg.h"
#include "SettingsCommonDlg.h"
#include "SettingsGpsDlg.h"
#include "SettingsMenuDlg.h"
#include "SettingsPage.h"
#include "SettingsStorageDlg.h"
#include "SettingsVideoDlg.h"

void CGrabberAppDlg::BuildSettingsPages() {
  // In the order of their ids, which is also the order alignControls places them in.
  const std::pair<UINT, CSettingsPage*> pages[] = {
      {IDD_SETTINGS_MENU, new CSettingsMenuDlg(IDD_SETTINGS_MENU, this)},
      {IDD_SETTINGS_COMMON, new CSettingsCommonDlg(IDD_SETTINGS_COMMON, this)},
      {IDD_SETTINGS_CAMERA, new CSettingsCameraDlg(IDD_SETTINGS_CAMERA, this)},
      {IDD_SETTINGS_VIDEO, new CSettingsVideoDlg(IDD_SETTINGS_VIDEO, this)},
      {IDD_SETTINGS_STORAGE, new CSettingsStorageDlg(IDD_SETTINGS_STORAGE, this)},
      {IDD_SETTINGS_GPS, new CSettingsGPSDlg(IDD_SETTINGS_GPS, this)},
  };
  for (const auto& [id, page] : pages) {
    m_pageMap[id] = page;
    AddPage(id);
  }
}

TStackedPage* CGrabberAppDlg::CreatePage(UINT id) {
  auto found = m_pageMap.find(id);
  CSettingsPage* page = found == m_pageMap.end() ? nullptr : found->second;
  if (!CHECK(page)) return nullptr;
  return page;
}

namespace {

// Every page of this dialog is a settings page (BuildSettingsPages makes no other).
CSettingsPage* ShownPage(StackedPageEntry* active) {
  return active && active->m_pDialog ? static_cast<CSettingsPage*>(active->m_pDialog) : nullptr;
}

}  // namespace

bool CGrabberAppDlg::ActivePageOk() {
  CSettingsPage* page = ShownPage(GetActivePage());
  if (page) page->onOkClick();
  return page != nullptr;
}

bool CGrabberAppDlg::ActivePageCancel() {
  CSettingsPage* page = ShownPage(GetActivePage());
  if (page) page->onCancelClick();
  return page != nullptr;
}
