// The Camera settings page: the fixed lists reloaded from the settings on every entry, the format
// list from the camera once it has answered.
#include "SettingsCameraDlg.h"

#include "CameraDriver.h"
#include "CameraSettings.h"
#include "Config.h"
#include "GrabberAppDlg.h"
#include "Language.h"
#include "Log.h"
#include "SettingsTemplateItems.h"
#include "Util.h"

namespace {

struct ComboItem {
  const char* key;
  const char* text;
  int value;
};

// Frame periods of the preview tap: every 2nd, 5th or 10th frame.
const ComboItem kPreviewItems[] = {
    {"CameraSettings/Preview/High", "high", 2},
    {"CameraSettings/Preview/Medium", "medium", 5},
    {"CameraSettings/Preview/Low", "low", 10},
};
const ComboItem kRotationItems[] = {
    {"CameraSettings/Rotataion/Angle0", "0", 0},
    {"CameraSettings/Rotataion/Angle90", "90", 90},
    {"CameraSettings/Rotataion/Angle180", "180", 180},
    {"CameraSettings/Rotataion/Angle270", "270", 270},
};
// The item index is the stored value: no mirror, horizontal mirror, vertical flip.
const ComboItem kFlipItems[] = {
    {"CameraSettings/Flip/Disable", "disable", 0},
    {"CameraSettings/Flip/Horizontal", "horizontal", 1},
    {"CameraSettings/Flip/Vertical", "vertical", 2},
};
// Seconds, 0 for never.
const ComboItem kTurnoffItems[] = {
    {"CommonSettings/Turnoff/Disable", "disable", 0},
    {"CommonSettings/Turnoff/After10sec", "10 sec", 10},
    {"CommonSettings/Turnoff/After20sec", "20 sec", 20},
    {"CommonSettings/Turnoff/After1min", "1 min", 60},
};

std::wstring Translated(const char* key, const char* text) {
  return Language::GetInstance()->Translate(key, Util::Utf8ToApiString(text));
}

void AddItem(CWnd* combo, const std::wstring& text) {
  combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

template <size_t N>
void FillCombo(CWnd* combo, const ComboItem (&items)[N]) {
  for (const ComboItem& item : items) AddItem(combo, Translated(item.key, item.text));
}

// The first item, then the one whose value equals the setting: an unknown value leaves the first.
template <size_t N>
void SelectValue(CWnd* combo, const ComboItem (&items)[N], int value) {
  combo->SendMessage(CB_SETCURSEL, 0);
  for (size_t i = 0; i < N; ++i)
    if (items[i].value == value) combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
}

// The selected item's value; the first item's when none is selected.
template <size_t N>
int SelectedValue(CWnd* combo, const ComboItem (&items)[N]) {
  const LRESULT sel = combo->SendMessage(CB_GETCURSEL);
  return items[sel >= 0 && static_cast<size_t>(sel) < N ? static_cast<size_t>(sel) : 0].value;
}

}  // namespace

CSettingsCameraDlg::CSettingsCameraDlg(UINT templateId, CGrabberAppDlg* mainDlg) : CSettingsPage(templateId, mainDlg) {
  RegisterCameraPageTemplate();
}

BOOL CSettingsCameraDlg::OnInitDialog() {
  if (!CSettingsPage::OnInitDialog()) return FALSE;
  SetTranslatedText(IDC_CAMERA_STATIC_TYPE, "CameraSettings/Type", "Interface:");
  SetTranslatedText(IDC_CAMERA_STATIC_FORMAT, "CameraSettings/Format", "Format:");
  SetTranslatedText(IDC_CAMERA_STATIC_PREVIEW, "CameraSettings/Preview", "Preview Rate:");
  SetTranslatedText(IDC_CAMERA_STATIC_ROTATION, "CameraSettings/Rotataion", "Video Angle:");
  SetTranslatedText(IDC_CAMERA_STATIC_FLIP, "CameraSettings/Flip", "Video Flip:");

  CWnd* cameraTypeCombo = GetDlgItem(IDC_CAMERA_COMBO_TYPE);
  if (!CHECK(cameraTypeCombo)) return TRUE;
  // The item index is the camera type.
  for (const CameraTypeName& type : CameraTypeNames) AddItem(cameraTypeCombo, Translated(type.key, type.defaultText));
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return TRUE;
  FillCombo(previewCombo, kPreviewItems);
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return TRUE;
  FillCombo(videoRotationCombo, kRotationItems);
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return TRUE;
  FillCombo(videoFlipCombo, kFlipItems);
  SetTranslatedText(IDC_CAMERA_STATIC_TURNOFF, "CommonSettings/Turnoff", "Turnoff Display:");
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return TRUE;
  FillCombo(turnoffCombo, kTurnoffItems);
  // The format list is filled when the page is shown.
  return TRUE;
}

void CSettingsCameraDlg::OnSetActive() {
  CWnd* cameraTypeCombo = GetDlgItem(IDC_CAMERA_COMBO_TYPE);
  if (!CHECK(cameraTypeCombo)) return;
  cameraTypeCombo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(GetCameraType()));
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return;
  SelectValue(previewCombo, kPreviewItems, static_cast<int>(GetConfigValue("USR/Application/Preview.period", 5u)));
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return;
  SelectValue(videoRotationCombo, kRotationItems, GetConfigValue("USR/Application/Rotation.videoAngle", 0));
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return;
  const unsigned flip = GetConfigValue("USR/Application/Rotation.videoFlip", 0u);
  videoFlipCombo->SendMessage(CB_SETCURSEL, flip < 3 ? flip : 0);
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return;
  SelectValue(turnoffCombo, kTurnoffItems, GetConfigValue("USR/Application/Auto.turnOffDisplay", 0));

  CWnd* formatCombo = GetDlgItem(IDC_CAMERA_COMBO_FORMAT);
  if (!CHECK(formatCombo)) return;
  const std::string format = GetConfigValue("USR/Application/Camera.format", "");
  // GetCameraSettings builds a graph around the camera (with the wait cursor): only until it answers.
  if (formats.empty()) formats = GetCameraSettings();
  formatCombo->SendMessage(CB_RESETCONTENT);
  for (const std::string& text : formats) AddItem(formatCombo, Util::Cp1251ToApiString(text));
  formatCombo->SendMessage(CB_SETCURSEL, 0);
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i] == format) formatCombo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
}

void CSettingsCameraDlg::onOkClick() {
  CWnd* cameraTypeCombo = GetDlgItem(IDC_CAMERA_COMBO_TYPE);
  if (!CHECK(cameraTypeCombo)) return;
  SetCameraType(static_cast<int>(cameraTypeCombo->SendMessage(CB_GETCURSEL)));
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return;
  WriteNumber("USR/Application/Preview.period", SelectedValue(previewCombo, kPreviewItems));
  CWnd* formatCombo = GetDlgItem(IDC_CAMERA_COMBO_FORMAT);
  if (!CHECK(formatCombo)) return;
  // Without a camera answer there is nothing to choose: the page stays until Cancel.
  const size_t formatSelection = static_cast<size_t>(formatCombo->SendMessage(CB_GETCURSEL));
  if (!CHECK(formatSelection < formats.size())) return;
  WriteText("USR/Application/Camera.format", formats[formatSelection]);
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return;
  WriteNumber("USR/Application/Rotation.videoAngle", SelectedValue(videoRotationCombo, kRotationItems));
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return;
  WriteNumber("USR/Application/Rotation.videoFlip", SelectedValue(videoFlipCombo, kFlipItems));
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return;
  WriteNumber("USR/Application/Auto.turnOffDisplay", SelectedValue(turnoffCombo, kTurnoffItems));
  SaveAndReturn();
}

void CSettingsCameraDlg::alignControls() {
  for (int id : {IDC_CAMERA_STATIC_TYPE, IDC_CAMERA_STATIC_FORMAT, IDC_CAMERA_STATIC_PREVIEW, IDC_CAMERA_STATIC_ROTATION,
                 IDC_CAMERA_STATIC_FLIP, IDC_CAMERA_STATIC_TURNOFF})
    relayout(id, kGrow);
  for (int id : {IDC_CAMERA_COMBO_TYPE, IDC_CAMERA_COMBO_FORMAT, IDC_CAMERA_COMBO_PREVIEW, IDC_CAMERA_COMBO_ROTATION,
                 IDC_CAMERA_COMBO_FLIP, IDC_CAMERA_COMBO_TURNOFF})
    relayout(id, kFollowRight);
}

void RegisterCameraPageTemplate() {
  using namespace settings_templates;
  ce::DialogTemplate camera = PageTemplate();
  struct Row {
    int label;
    const wchar_t* text;
    int combo;
  };
  const Row rows[] = {
      {IDC_CAMERA_STATIC_TYPE, L"Interface:", IDC_CAMERA_COMBO_TYPE},
      {IDC_CAMERA_STATIC_FORMAT, L"Format:", IDC_CAMERA_COMBO_FORMAT},
      {IDC_CAMERA_STATIC_PREVIEW, L"Preview Rate:", IDC_CAMERA_COMBO_PREVIEW},
      {IDC_CAMERA_STATIC_ROTATION, L"Video Angle:", IDC_CAMERA_COMBO_ROTATION},
      {IDC_CAMERA_STATIC_FLIP, L"Video Flip:", IDC_CAMERA_COMBO_FLIP},
      {IDC_CAMERA_STATIC_TURNOFF, L"Turnoff Display:", IDC_CAMERA_COMBO_TURNOFF},
  };
  int y = 95;
  for (const Row& row : rows) {
    camera.items.push_back(Item(L"STATIC", row.label, kLabel, 10, y + 3, 220, 26, row.text));
    camera.items.push_back(Item(WC_COMBOBOX, row.combo, kCombo, 240, y, 230, 240));
    y += 42;
  }
  ce::RegisterDialogTemplate(IDD_SETTINGS_CAMERA, camera);
}
