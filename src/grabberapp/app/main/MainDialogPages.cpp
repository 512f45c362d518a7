// The main dialog's settings pages: built in OnInitDialog, owned by the stacked framework from
// AddPage on, and given OK and Cancel while they are shown.
#include "GrabberAppDlg.h"

#include "Log.h"
#include "SettingsCommonDlg.h"
#include "SettingsMenuDlg.h"
#include "SettingsPage.h"
#include "SettingsVideoDlg.h"
#if __has_include("SettingsCameraDlg.h")
#include "SettingsCameraDlg.h"
#define HAVE_CAMERA_PAGE 1
#endif
#if __has_include("SettingsStorageDlg.h")
#include "SettingsStorageDlg.h"
#define HAVE_STORAGE_PAGE 1
#endif
#if __has_include("SettingsGpsDlg.h")
#include "SettingsGpsDlg.h"
#define HAVE_GPS_PAGE 1
#endif

void CGrabberAppDlg::BuildSettingsPages() {
  // In the order of their ids, which is also the order alignControls places them in.
  const std::pair<UINT, CSettingsPage*> pages[] = {
      {IDD_SETTINGS_MENU, new CSettingsMenuDlg(IDD_SETTINGS_MENU, this)},
      {IDD_SETTINGS_COMMON, new CSettingsCommonDlg(IDD_SETTINGS_COMMON, this)},
#ifdef HAVE_CAMERA_PAGE
      {IDD_SETTINGS_CAMERA, new CSettingsCameraDlg(IDD_SETTINGS_CAMERA, this)},
#endif
      {IDD_SETTINGS_VIDEO, new CSettingsVideoDlg(IDD_SETTINGS_VIDEO, this)},
#ifdef HAVE_STORAGE_PAGE
      {IDD_SETTINGS_STORAGE, new CSettingsStorageDlg(IDD_SETTINGS_STORAGE, this)},
#endif
#ifdef HAVE_GPS_PAGE
      {IDD_SETTINGS_GPS, new CSettingsGPSDlg(IDD_SETTINGS_GPS, this)},
#endif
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
