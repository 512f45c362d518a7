// The Video settings page: the highest recorded frame rate, the quality (the encoder's bitrate
// factor) and the stamps drawn into the frames.
#pragma once

#include "SettingsPage.h"

enum SettingsVideoIds : int {
  IDC_STATIC_BITRATE = 1021,
  IDC_STATIC_FPS = 1025,
  IDC_COMBO_BITRATE = 1029,
  IDC_COMBO_FPS = 1030,
  IDC_CHECK_ADD_DATE = 1075,
  IDC_CHECK_ADD_SPEED = 1076,
  IDC_CHECK_ADD_POSITION = 1077,
};

class CSettingsVideoDlg : public CSettingsPage {
 public:
  CSettingsVideoDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void OnSetActive() override;
  void onOkClick() override;

 protected:
  BOOL OnInitDialog() override;
  void alignControls() override;
};
