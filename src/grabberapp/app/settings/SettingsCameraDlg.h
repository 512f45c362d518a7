// The Camera settings page: the camera type, the capture format (from the formats the camera
// itself reports), the preview rate, the video angle and flip, and when the display turns off
// during a recording.
#pragma once

#include <string>
#include <vector>

#include "SettingsPage.h"

enum SettingsCameraIds : int {
  IDC_CAMERA_COMBO_FORMAT = 1026,
  IDC_CAMERA_STATIC_FORMAT = 1027,
  IDC_CAMERA_STATIC_TYPE = 1030,
  IDC_CAMERA_COMBO_PREVIEW = 1031,
  IDC_CAMERA_COMBO_TYPE = 1032,
  IDC_CAMERA_STATIC_ROTATION = 1039,
  IDC_CAMERA_COMBO_ROTATION = 1040,
  IDC_CAMERA_STATIC_FLIP = 1041,
  IDC_CAMERA_STATIC_TURNOFF = 1054,
  IDC_CAMERA_COMBO_TURNOFF = 1056,
  IDC_CAMERA_STATIC_PREVIEW = 1066,
  IDC_CAMERA_COMBO_FLIP = 1068,
};

class CSettingsCameraDlg : public CSettingsPage {
 public:
  CSettingsCameraDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void OnSetActive() override;
  void onOkClick() override;

  // The camera's format texts as GetCameraSettings gave them: asked the first time the page is
  // shown and again only while the list is still empty (the camera did not answer).
  std::vector<std::string> formats;

 protected:
  BOOL OnInitDialog() override;
  void alignControls() override;
};

// Registers the page's template (154); the constructor calls it.
void RegisterCameraPageTemplate();
