// The Common settings page: screen orientation, automatic start of a recording, hiding while
// recording, and the navigation program started during a recording (picked in the main dialog's
// file tree).
#pragma once

#include <string>

#include "SettingsPage.h"

enum SettingsCommonIds : int {
  IDC_RADIO_HORZ_LH = 1051,
  IDC_CHECK_AUTOHIDE = 1053,
  IDC_CHECK_START_NAV = 1064,
  IDC_BUTTON_NAV_PATH = 1065,
  IDC_RADIO_HORZ_RH = 1069,
  IDC_STATIC_ORIENT = 1070,
  IDC_CHECK_AUTORECORD = 1071,
  IDC_RADIO_VERT_RH = 1072,
};

class CSettingsCommonDlg : public CSettingsPage {
 public:
  CSettingsCommonDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void OnSetActive() override;
  void onOkClick() override;

  // The path button's caption as UTF-8 ("" and logged when the button is missing).
  [[nodiscard]] std::string GetNavigationPath();

  afx_msg void OnBnClickedNavigationPath();

 protected:
  BOOL OnInitDialog() override;
  void alignControls() override;

  DECLARE_MESSAGE_MAP()
};
