// The settings page base: size recording and re-alignment, Cancel back to the settings menu, and the
// writing and saving steps every page's OK shares.
#include "SettingsPage.h"

#include "Config.h"
#include "GrabberAppDlg.h"
#include "Language.h"
#include "Log.h"
#include "Util.h"

// WM_SIZE reaches OnSize, which re-aligns the controls when the size has changed.
BEGIN_MESSAGE_MAP(CSettingsPage, TStackedPage)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CSettingsPage::CSettingsPage(UINT templateId, CGrabberAppDlg* mainDlg)
    : TStackedPage(templateId, static_cast<CWnd*>(mainDlg)), ControlsAligner(this),
      m_pMainDlg(mainDlg) {}

// Cancel gathers no writes, so the settings stay as stored.
void CSettingsPage::onCancelClick() {
  if (CHECK(m_pMainDlg)) m_pMainDlg->SwitchInterface(IM_SettingsMenu);
}

BOOL CSettingsPage::OnInitDialog() {
  if (!TStackedPage::OnInitDialog()) return FALSE;
  // The template's size becomes the baseline, so the first later WM_SIZE that differs from it
  // triggers alignControls.
  RecordSize();
  return TRUE;
}

void CSettingsPage::RecordSize() {
  RECT rect;
  GetWindowRect(&rect);
  m_recordedWidth = rect.right - rect.left;
  m_recordedHeight = rect.bottom - rect.top;
}

// The outer window size is compared, not cx and cy. For example, with 480x400 recorded, a change
// to 400x400 aligns the controls once, and a further WM_SIZE at 400x400 does not.
void CSettingsPage::OnSize(UINT nType, int cx, int cy) {
  RECT rect;
  GetWindowRect(&rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // A WM_SIZE that comes while the window is created, before OnInitDialog recorded a size, must not
  // lay out controls the page has not set up yet.
  const bool recorded = m_recordedWidth != -1 || m_recordedHeight != -1;
  if (recorded && (width != m_recordedWidth || height != m_recordedHeight)) alignControls();
  // The size is updated even when nothing was aligned, so each comparison is against the latest
  // size.
  m_recordedWidth = width;
  m_recordedHeight = height;
  TStackedPage::OnSize(nType, cx, cy);
}

void CSettingsPage::SetTranslatedText(int id, const char* key, const char* defaultText) {
  SetDlgItemText(id, Translated(key, defaultText).c_str());
}

std::wstring CSettingsPage::Translated(const char* key, const char* defaultText) {
  return Language::GetInstance()->Translate(key, Util::Utf8ToApiString(defaultText));
}

// The writes are committed before saving, so the file gets the new values. When there is no Config
// instance the file is not saved, but the page still switches.
void CSettingsPage::SaveAndReturn(const SettingsWrites& writes) {
  writes.Commit();
  if (Config* config = Config::GetInstance()) config->SaveFile(Util::GetAppFolder() + "config.xml", "USR");
  if (CHECK(m_pMainDlg)) m_pMainDlg->SwitchInterface(IM_SettingsMenu);
  ::SetCursor(nullptr);
}

// ---- SettingsWrites ----------------------------------------------------------------------------

void SettingsWrites::Text(const char* path, std::string text) { m_writes.emplace_back(path, std::move(text)); }

// Stored as decimal text, e.g. 4800 becomes "4800".
void SettingsWrites::Number(const char* path, int value) { Text(path, Util::StringUtil::format("%d", value)); }

void SettingsWrites::Flag(const char* path, bool value) { Text(path, value ? "true" : "false"); }

// Each path is split at its last dot, e.g. "USR/GPS/Settings.timeZone" becomes element
// "USR/GPS/Settings" and attribute "timeZone". A path with no dot is logged and skipped, and the
// others are still written.
void SettingsWrites::Commit() const {
  Config* config = Config::GetInstance();
  if (!config) return;
  for (const auto& [path, text] : m_writes) {
    const size_t dot = path.rfind('.');
    if (!CHECK(dot != std::string::npos)) continue;
    config->WriteAttribute(path.substr(0, dot), path.substr(dot + 1), text);
  }
}
