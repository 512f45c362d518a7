// The Video settings page: reloaded from the settings every time it is shown.
#include "SettingsVideoDlg.h"

#include "CFileCapturer.h"
#include "Config.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsControls.h"
#include "SettingsResources.h"

using namespace settings_controls;

namespace {

// 999 stands for no limit: the capture writer's pacing never reaches it.
constexpr NumberChoice kFpsItems[] = {
    {"VideoSettings/FPSLimit/Limit1", "1", 1},     {"VideoSettings/FPSLimit/Limit3", "3", 3},
    {"VideoSettings/FPSLimit/Limit5", "5", 5},     {"VideoSettings/FPSLimit/Limit7", "7", 7},
    {"VideoSettings/FPSLimit/Limit9", "9", 9},     {"VideoSettings/FPSLimit/Limit12", "12", 12},
    {"VideoSettings/FPSLimit/Limit15", "15", 15},  {"VideoSettings/FPSLimit/NoLimit", "no limit", 999},
};

// The factor the capture writer computes the encoder's bitrate from.
constexpr NumberChoice kBitrateItems[] = {
    {"VideoSettings/Bitrate/Worst", "worst", 100}, {"VideoSettings/Bitrate/Low", "low", 125},
    {"VideoSettings/Bitrate/Medium", "medium", 150}, {"VideoSettings/Bitrate/High", "high", 175},
    {"VideoSettings/Bitrate/Best", "best", 200},
};

}  // namespace

// Registration happens in the constructor, so the Video template exists before the page's window
// is created from it.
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
  // A missing control is reported by CHECK, but the method still returns TRUE, so the page opens
  // with whatever was filled before it.
  if (!CHECK(fpsCombo)) return TRUE;
  // The combos are filled in array order, so a selected index is also the index into kFpsItems and
  // kBitrateItems that onOkClick reads.
  FillChoices(*fpsCombo, ChoiceTexts(kFpsItems));
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return TRUE;
  FillChoices(*bitrateCombo, ChoiceTexts(kBitrateItems));
  return TRUE;
}

// This runs every time the page is shown, so unsaved edits from an earlier visit are replaced by
// the stored values.
void CSettingsVideoDlg::OnSetActive() {
  CWnd* fpsCombo = GetDlgItem(IDC_COMBO_FPS);
  if (!CHECK(fpsCombo)) return;
  // The frame rate a recording takes when none is stored.
  SelectNumber(*fpsCombo, ChoiceValues(kFpsItems), "USR/Encoder/Mpeg.maxFps",
               static_cast<int>(CFileCapturer::kDefaultMaxFps));
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return;
  // 150 is the medium entry of kBitrateItems.
  SelectNumber(*bitrateCombo, ChoiceValues(kBitrateItems), "USR/Encoder/Mpeg.bitrate", 150);
  CWnd* addDateButton = GetDlgItem(IDC_CHECK_ADD_DATE);
  if (!CHECK(addDateButton)) return;
  // The three stamps default to on when no value is stored.
  SetChecked(*addDateButton, GetConfigValue("USR/Application/Stamp.dateTime", true));
  CWnd* addSpeedButton = GetDlgItem(IDC_CHECK_ADD_SPEED);
  if (!CHECK(addSpeedButton)) return;
  SetChecked(*addSpeedButton, GetConfigValue("USR/Application/Stamp.speed", true));
  CWnd* addPositionButton = GetDlgItem(IDC_CHECK_ADD_POSITION);
  if (!CHECK(addPositionButton)) return;
  SetChecked(*addPositionButton, GetConfigValue("USR/Application/Stamp.position", true));
}

void CSettingsVideoDlg::onOkClick() {
  SettingsWrites writes;
  CWnd* fpsCombo = GetDlgItem(IDC_COMBO_FPS);
  // Each missing control returns before SaveAndReturn, so nothing gathered up to that point is
  // saved.
  if (!CHECK(fpsCombo)) return;
  // A negative index means nothing is selected, and the key is left unwritten. Index 7 writes 999,
  // the no-limit entry.
  if (const int fps = Selection(*fpsCombo); fps >= 0) writes.Number("USR/Encoder/Mpeg.maxFps", kFpsItems[fps].value);
  CWnd* bitrateCombo = GetDlgItem(IDC_COMBO_BITRATE);
  if (!CHECK(bitrateCombo)) return;
  if (const int bitrate = Selection(*bitrateCombo); bitrate >= 0)
    writes.Number("USR/Encoder/Mpeg.bitrate", kBitrateItems[bitrate].value);
  CWnd* addDateButton = GetDlgItem(IDC_CHECK_ADD_DATE);
  if (!CHECK(addDateButton)) return;
  writes.Flag("USR/Application/Stamp.dateTime", IsChecked(*addDateButton));
  CWnd* addSpeedButton = GetDlgItem(IDC_CHECK_ADD_SPEED);
  if (!CHECK(addSpeedButton)) return;
  writes.Flag("USR/Application/Stamp.speed", IsChecked(*addSpeedButton));
  CWnd* addPositionButton = GetDlgItem(IDC_CHECK_ADD_POSITION);
  if (!CHECK(addPositionButton)) return;
  writes.Flag("USR/Application/Stamp.position", IsChecked(*addPositionButton));
  // The collected writes are saved only here, after every control was read.
  SaveAndReturn(writes);
}

void CSettingsVideoDlg::alignControls() {
  // Every label and checkbox gets kGrow, while the two combos get kFollowRight, the same rule the
  // Storage page gives its right-aligned used-size text.
  for (int id : {IDC_STATIC_FPS, IDC_STATIC_BITRATE, IDC_CHECK_ADD_DATE, IDC_CHECK_ADD_SPEED, IDC_CHECK_ADD_POSITION})
    relayout(id, kGrow);
  for (int id : {IDC_COMBO_FPS, IDC_COMBO_BITRATE}) relayout(id, kFollowRight);
}
