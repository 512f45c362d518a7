// The Video settings page: reloaded from the settings every time it is shown.
#include "SettingsVideoDlg.h"

#include "Config.h"
#include "GrabberAppDlg.h"
#include "Language.h"
#include "Log.h"
#include "SettingsResources.h"

namespace {

struct ComboItem {
  const char* key;
  const wchar_t* text;
  int value;
};

// 999 stands for no limit: the capture writer's pacing never reaches it.
const ComboItem kFpsItems[] = {
    {"VideoSettings/FPSLimit/Limit1", L"1", 1},     {"VideoSettings/FPSLimit/Limit3", L"3", 3},
    {"VideoSettings/FPSLimit/Limit5", L"5", 5},     {"VideoSettings/FPSLimit/Limit7", L"7", 7},
    {"VideoSettings/FPSLimit/Limit9", L"9", 9},     {"VideoSettings/FPSLimit/Limit12", L"12", 12},
    {"VideoSettings/FPSLimit/Limit15", L"15", 15},  {"VideoSettings/FPSLimit/NoLimit", L"no limit", 999},
};

// The factor the capture writer computes the encoder's bitrate from.
const ComboItem kBitrateItems[] = {
    {"VideoSettings/Bitrate/Worst", L"worst", 100}, {"VideoSettings/Bitrate/Low", L"low", 125},
    {"VideoSettings/Bitrate/Medium", L"medium", 150}, {"VideoSettings/Bitrate/High", L"high", 175},
    {"VideoSettings/Bitrate/Best", L"best", 200},
};

template <size_t N>
void FillCombo(CWnd* combo, const ComboItem (&items)[N]) {
  Language* language = Language::GetInstance();
  combo->SendMessage(CB_RESETCONTENT);
  for (const ComboItem& item : items) {
    const LRESULT index =
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language->Translate(item.key, item.text).c_str()));
    if (index >= 0) combo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), item.value);
  }
}

// The first item, then the one whose value equals the setting: an unknown value leaves the first.
void SelectValue(CWnd* combo, int value) {
  combo->SendMessage(CB_SETCURSEL, 0);
  const LRESULT count = combo->SendMessage(CB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    if (combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)) == value) {
      combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
      return;
    }
  }
}

int SelectedValue(CWnd* combo) {
  return static_cast<int>(combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(combo->SendMessage(CB_GETCURSEL))));
}

bool IsChecked(CWnd* button) { return button->SendMessage(BM_GETCHECK) == BST_CHECKED; }
void SetChecked(CWnd* button, bool checked) { button->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace

CSettingsVideoDlg::CSettingsVideoDlg(UINT templateId, CGrabberAppDlg* mainDlg) : CSettingsPage(templateId, mainDlg) {
  RegisterSettingsResources();
}

BOOL CSettingsVideoDlg::OnInitDialog() {
  if (!CSettingsPage::OnInitDialog()) return FALSE;
  SetTranslatedText(IDC_STATIC_FPS, "VideoSettings/FPSLimit", "FPS Limit:");
  SetTranslatedText(IDC_STATIC_BITRATE, "VideoSettings/Bitrate", "Quality:");
  SetTranslatedText(IDC_CHECK_ADD_DATE, "VideoSettings/AddDate", "Add date and time");
  SetTranslatedText(IDC_CHECK_ADD_SPEED, "VideoSettings/AddSpeed", "Add speed");
  SetTranslatedText(IDC_CHECK_ADD_POSITION, "VideoSettings/AddPosition", "Add position");
  CWnd* fpsCombo = GetDlgItem(IDC_COMBO_FPS);
  if (!CHECK(fpsCombo)) return TRUE;
  FillCombo(fpsCombo, kFpsItems);
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return TRUE;
  FillCombo(bitrateCombo, kBitrateItems);
  return TRUE;
}

void CSettingsVideoDlg::OnSetActive() {
  Config* config = Config::GetInstance();
  if (!config) return;
  CWnd* fpsCombo = GetDlgItem(IDC_COMBO_FPS);
  if (!CHECK(fpsCombo)) return;
  SelectValue(fpsCombo, static_cast<int>(config->GetValue("USR/Encoder/Mpeg.maxFps", 9u)));
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return;
  SelectValue(bitrateCombo, static_cast<int>(config->GetValue("USR/Encoder/Mpeg.bitrate", 150u)));
  CWnd* addDateButton = GetDlgItem(IDC_CHECK_ADD_DATE);
  if (!CHECK(addDateButton)) return;
  SetChecked(addDateButton, config->GetValue("USR/Application/Stamp.dateTime", true));
  CWnd* addSpeedButton = GetDlgItem(IDC_CHECK_ADD_SPEED);
  if (!CHECK(addSpeedButton)) return;
  SetChecked(addSpeedButton, config->GetValue("USR/Application/Stamp.speed", true));
  CWnd* addPositionButton = GetDlgItem(IDC_CHECK_ADD_POSITION);
  if (!CHECK(addPositionButton)) return;
  SetChecked(addPositionButton, config->GetValue("USR/Application/Stamp.position", true));
}

void CSettingsVideoDlg::onOkClick() {
  CWnd* fpsCombo = GetDlgItem(IDC_COMBO_FPS);
  if (!CHECK(fpsCombo)) return;
  WriteNumber("USR/Encoder/Mpeg.maxFps", SelectedValue(fpsCombo));
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return;
  WriteNumber("USR/Encoder/Mpeg.bitrate", SelectedValue(bitrateCombo));
  CWnd* addDateButton = GetDlgItem(IDC_CHECK_ADD_DATE);
  if (!CHECK(addDateButton)) return;
  WriteFlag("USR/Application/Stamp.dateTime", IsChecked(addDateButton));
  CWnd* addSpeedButton = GetDlgItem(IDC_CHECK_ADD_SPEED);
  if (!CHECK(addSpeedButton)) return;
  WriteFlag("USR/Application/Stamp.speed", IsChecked(addSpeedButton));
  CWnd* addPositionButton = GetDlgItem(IDC_CHECK_ADD_POSITION);
  if (!CHECK(addPositionButton)) return;
  WriteFlag("USR/Application/Stamp.position", IsChecked(addPositionButton));
  SaveAndReturn();
}

void CSettingsVideoDlg::alignControls() {
  for (int id : {IDC_STATIC_FPS, IDC_STATIC_BITRATE, IDC_CHECK_ADD_DATE, IDC_CHECK_ADD_SPEED, IDC_CHECK_ADD_POSITION})
    relayout(id, kGrow);
  for (int id : {IDC_COMBO_FPS, IDC_COMBO_BITRATE}) relayout(id, kFollowRight);
}
