// The settings menu: five large buttons that open the Common, Camera, Video, Storage and GPS
// pages; Cancel returns to the main menu.
#pragma once

#include "ButtonTable.h"
#include "SettingsPage.h"

enum SettingsMenuIds : int {
  IDC_SETTINGS_COMMON = 1046,
  IDC_SETTINGS_CAMERA = 1047,
  IDC_SETTINGS_VIDEO = 1048,
  IDC_SETTINGS_STORAGE = 1049,
  IDC_SETTINGS_GPS = 1050,
};

class CSettingsMenuDlg : public CSettingsPage {
 public:
  CSettingsMenuDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void onCancelClick() override;

  ButtonTable m_buttons;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void alignControls() override;
  // The buttons across the page with the template's margin on both sides (grown from the template
  // by the width change, the right margin would be a unit's rounding off the left one).
  void FitButtonsAcross();

  afx_msg void OnBnClickedCommon();
  afx_msg void OnBnClickedCamera();
  afx_msg void OnBnClickedVideo();
  afx_msg void OnBnClickedStorage();
  afx_msg void OnBnClickedGps();

  DECLARE_MESSAGE_MAP()
};
