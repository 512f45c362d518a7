// The GPS settings page: GPS on or off, the source (NMEA receiver on a serial port or the GPS
// intermediate driver), the port and its baud rate, the GPS clock for the time stamp and its time
// zone. Controls that do nothing in the current combination are disabled as soon as a box changes.
#pragma once

#include "SettingsPage.h"

enum SettingsGpsIds : int {
  IDC_GPS_STATIC_PORT = 1058,
  IDC_GPS_COMBO_PORT = 1059,
  IDC_GPS_STATIC_BAUDRATE = 1060,
  IDC_GPS_COMBO_BAUDRATE = 1061,
  IDC_GPS_CHECK_ENABLE = 1062,
  IDC_GPS_CHECK_TIME = 1076,
  IDC_GPS_COMBO_TIMEZONE = 1079,
  IDC_GPS_STATIC_TIMEZONE = 1080,
  IDC_GPS_RADIO_COM = 1085,
  IDC_GPS_RADIO_API = 1086,
};

// The choices of the lists, in list order.
struct GpsTimeZone {
  const char* name;     // shown (Windows-1251)
  const char* minutes;  // stored in "USR/GPS/Settings.timeZone"
};
inline constexpr int kGpsTimeZoneCount = 34;
inline constexpr int kGpsPortCount = 10;
inline constexpr int kGpsBaudrateCount = 15;
extern const GpsTimeZone kGpsTimeZones[kGpsTimeZoneCount];
extern const char* const kGpsPorts[kGpsPortCount];
extern const int kGpsBaudrates[kGpsBaudrateCount];

class CSettingsGPSDlg : public CSettingsPage {
 public:
  CSettingsGPSDlg(UINT templateId, CGrabberAppDlg* mainDlg);

  void OnSetActive() override;
  void onOkClick() override;

  // BN_CLICKED of 1062, 1085, 1086 and 1076.
  afx_msg void UpdateControls();

 protected:
  BOOL OnInitDialog() override;
  void alignControls() override;

  void ReadCheckStates();
  void EnableDependentControls();

  // The controls, taken once in OnInitDialog (handles: the framework's temporary objects do not
  // outlive the message that made them).
  HWND m_chbxEnableGps = nullptr;
  HWND m_rbGpsApi = nullptr;
  HWND m_rbGpsCom = nullptr;
  HWND m_chbxEnableGpsTime = nullptr;
  HWND m_cmbxTimeZone = nullptr;
  HWND m_cmbxSourcePort = nullptr;
  HWND m_cmbxBaudrate = nullptr;
  // The check states as last read by ReadCheckStates.
  bool m_bEnableGps = false;
  bool m_bGpsApi = false;
  bool m_bGpsCom = false;
  bool m_bEnableGpsTime = false;

  DECLARE_MESSAGE_MAP()
};

// Registers the page's template (157); the constructor calls it.
void RegisterGpsPageTemplate();
