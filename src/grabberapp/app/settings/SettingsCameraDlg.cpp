// The Camera settings page: the fixed lists reloaded from the settings on every entry, the format
// list from the camera once it has answered.
#include "SettingsCameraDlg.h"

#include "CameraDriver.h"
#include "CameraSettings.h"
#include "Config.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsControls.h"
#include "SettingsTemplateItems.h"
#include "Util.h"

using namespace settings_controls;

namespace {

// Frame periods of the preview tap: every 2nd, 5th or 10th frame.
constexpr NumberChoice kPreviewItems[] = {
    {"CameraSettings/Preview/High", "high", 2},
    {"CameraSettings/Preview/Medium", "medium", 5},
    {"CameraSettings/Preview/Low", "low", 10},
};
constexpr NumberChoice kRotationItems[] = {
    {"CameraSettings/Rotataion/Angle0", "0", 0},
    {"CameraSettings/Rotataion/Angle90", "90", 90},
    {"CameraSettings/Rotataion/Angle180", "180", 180},
    {"CameraSettings/Rotataion/Angle270", "270", 270},
};
// The item index is the stored value: no mirror, horizontal mirror, vertical flip.
constexpr NumberChoice kFlipItems[] = {
    {"CameraSettings/Flip/Disable", "disable", 0},
    {"CameraSettings/Flip/Horizontal", "horizontal", 1},
    {"CameraSettings/Flip/Vertical", "vertical", 2},
};
// Seconds, 0 for never.
constexpr NumberChoice kTurnoffItems[] = {
    {"CommonSettings/Turnoff/Disable", "disable", 0},
    {"CommonSettings/Turnoff/After10sec", "10 sec", 10},
    {"CommonSettings/Turnoff/After20sec", "20 sec", 20},
    {"CommonSettings/Turnoff/After1min", "1 min", 60},
};

std::vector<int> CameraTypeValues() {
  std::vector<int> values;
  for (int type = 0; type < CameraTypesCount; ++type) values.push_back(type);
  return values;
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
  std::vector<std::wstring> types;
  for (const CameraTypeName& type : CameraTypeNames) types.push_back(Translated(type.key, type.defaultText));
  FillChoices(*cameraTypeCombo, types);
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return TRUE;
  FillChoices(*previewCombo, ChoiceTexts(kPreviewItems));
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return TRUE;
  FillChoices(*videoRotationCombo, ChoiceTexts(kRotationItems));
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return TRUE;
  FillChoices(*videoFlipCombo, ChoiceTexts(kFlipItems));
  SetTranslatedText(IDC_CAMERA_STATIC_TURNOFF, "CommonSettings/Turnoff", "Turnoff Display:");
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return TRUE;
  FillChoices(*turnoffCombo, ChoiceTexts(kTurnoffItems));
  // The format list is filled when the page is shown.
  return TRUE;
}

void CSettingsCameraDlg::OnSetActive() {
  CWnd* cameraTypeCombo = GetDlgItem(IDC_CAMERA_COMBO_TYPE);
  if (!CHECK(cameraTypeCombo)) return;
  // The item index is the camera type; a stored type no item stands for is kept, as the other
  // lists keep theirs (GetCameraType would give 0 for it).
  SelectNumber(*cameraTypeCombo, CameraTypeValues(), "USR/Application/Camera.type", 0);
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return;
  SelectNumber(*previewCombo, ChoiceValues(kPreviewItems), "USR/Application/Preview.period", 5);
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return;
  SelectNumber(*videoRotationCombo, ChoiceValues(kRotationItems), "USR/Application/Rotation.videoAngle", 0);
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return;
  SelectNumber(*videoFlipCombo, ChoiceValues(kFlipItems), "USR/Application/Rotation.videoFlip", 0);
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return;
  SelectNumber(*turnoffCombo, ChoiceValues(kTurnoffItems), "USR/Application/Auto.turnOffDisplay", 0);

  CWnd* formatCombo = GetDlgItem(IDC_CAMERA_COMBO_FORMAT);
  if (!CHECK(formatCombo)) return;
  const std::string format = GetConfigValue("USR/Application/Camera.format", "");
  // GetCameraSettings builds a graph around the camera (with the wait cursor): only until it answers.
  if (formats.empty()) formats = GetCameraSettings();
  std::vector<std::wstring> texts;
  for (const std::string& text : formats) texts.push_back(Util::Cp1251ToApiString(text));
  FillChoices(*formatCombo, texts);
  SelectText(*formatCombo, formats, format);
}

void CSettingsCameraDlg::onOkClick() {
  SettingsWrites writes;
  CWnd* cameraTypeCombo = GetDlgItem(IDC_CAMERA_COMBO_TYPE);
  if (!CHECK(cameraTypeCombo)) return;
  // The camera type as SetCameraType writes it.
  if (const int type = Selection(*cameraTypeCombo); type >= 0) writes.Number("USR/Application/Camera.type", type);
  CWnd* previewCombo = GetDlgItem(IDC_CAMERA_COMBO_PREVIEW);
  if (!CHECK(previewCombo)) return;
  if (const int preview = Selection(*previewCombo); preview >= 0)
    writes.Number("USR/Application/Preview.period", kPreviewItems[preview].value);
  CWnd* formatCombo = GetDlgItem(IDC_CAMERA_COMBO_FORMAT);
  if (!CHECK(formatCombo)) return;
  // Without a camera answer there is nothing to choose: the stored format stays as it is, as
  // does a stored format the camera does not offer, and the rest of the page is saved.
  if (!formats.empty()) {
    const int format = Selection(*formatCombo);
    const size_t formatSelection = format == kKeptValue ? 0 : static_cast<size_t>(format);
    if (!CHECK(formatSelection < formats.size())) return;
    if (format >= 0) writes.Text("USR/Application/Camera.format", formats[formatSelection]);
  }
  CWnd* videoRotationCombo = GetDlgItem(IDC_CAMERA_COMBO_ROTATION);
  if (!CHECK(videoRotationCombo)) return;
  if (const int angle = Selection(*videoRotationCombo); angle >= 0)
    writes.Number("USR/Application/Rotation.videoAngle", kRotationItems[angle].value);
  CWnd* videoFlipCombo = GetDlgItem(IDC_CAMERA_COMBO_FLIP);
  if (!CHECK(videoFlipCombo)) return;
  if (const int flip = Selection(*videoFlipCombo); flip >= 0)
    writes.Number("USR/Application/Rotation.videoFlip", kFlipItems[flip].value);
  CWnd* turnoffCombo = GetDlgItem(IDC_CAMERA_COMBO_TURNOFF);
  if (!CHECK(turnoffCombo)) return;
  if (const int turnoff = Selection(*turnoffCombo); turnoff >= 0)
    writes.Number("USR/Application/Auto.turnOffDisplay", kTurnoffItems[turnoff].value);
  SaveAndReturn(writes);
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
  // A list a row and its label left of it, level with the list's text; the lists of short values
  // are narrower and leave their labels more room. Rows are a list's line apart and a gap, which
  // on a 400-pixel page 480 high still holds all six.
  struct Row {
    int label;
    const wchar_t* text;
    int combo;
    int comboWidth;
  };
  const Row rows[] = {
      {IDC_CAMERA_STATIC_TYPE, L"Interface:", IDC_CAMERA_COMBO_TYPE, 250},
      {IDC_CAMERA_STATIC_FORMAT, L"Format:", IDC_CAMERA_COMBO_FORMAT, 250},
      {IDC_CAMERA_STATIC_PREVIEW, L"Preview Rate:", IDC_CAMERA_COMBO_PREVIEW, 170},
      {IDC_CAMERA_STATIC_ROTATION, L"Video Angle:", IDC_CAMERA_COMBO_ROTATION, 170},
      {IDC_CAMERA_STATIC_FLIP, L"Video Flip:", IDC_CAMERA_COMBO_FLIP, 170},
      {IDC_CAMERA_STATIC_TURNOFF, L"Turnoff Display:", IDC_CAMERA_COMBO_TURNOFF, 170},
  };
  int y = 95;
  for (const Row& row : rows) {
    const int comboLeft = 470 - row.comboWidth;
    camera.items.push_back(Item(L"STATIC", row.label, kLabel, 10, y + 8, comboLeft - 20, kRowPitch - 8, row.text));
    camera.items.push_back(Item(WC_COMBOBOX, row.combo, kCombo, comboLeft, y, row.comboWidth, 240));
    y += kRowPitch;
  }
  ce::RegisterDialogTemplate(IDD_SETTINGS_CAMERA, camera);
}
