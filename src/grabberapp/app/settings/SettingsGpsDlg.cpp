// The GPS settings page: every control reloaded from the settings each time the page is shown; the
// enabled state follows the check boxes and radio buttons at once.
#include "SettingsGpsDlg.h"

#include "Config.h"
#include "GpsPanel.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "SettingsControls.h"
#include "SettingsTemplateItems.h"
#include "Util.h"

// Item i of the time zone list is entry i of this table, and Selection's index comes straight back
// here on OK, so the order must match the list. The stored text is the offset in signed minutes,
// e.g. "GMT +5:30" is 5*60+30 = "+330". SelectText compares these texts byte for byte, so a stored
// "0" would not match "+0" and would show as the kept extra item.
const GpsTimeZone kGpsTimeZones[kGpsTimeZoneCount] = {
    {"GMT -12:00", "-720"}, {"GMT -11:00", "-660"}, {"GMT -10:00", "-600"}, {"GMT -9:00", "-540"},
    {"GMT -8:00", "-480"},  {"GMT -7:00", "-420"},  {"GMT -6:00", "-360"},  {"GMT -5:00", "-300"},
    {"GMT -4:30", "-270"},  {"GMT -4:00", "-240"},  {"GMT -3:30", "-210"},  {"GMT -3:00", "-180"},
    {"GMT -2:00", "-120"},  {"GMT -1:00", "-60"},   {"GMT", "+0"},          {"GMT +1:00", "+60"},
    {"GMT +2:00", "+120"},  {"GMT +3:00", "+180"},  {"GMT +3:30", "+210"},  {"GMT +4:00", "+240"},
    {"GMT +4:30", "+270"},  {"GMT +5:00", "+300"},  {"GMT +5:30", "+330"},  {"GMT +5:45", "+345"},
    {"GMT +6:00", "+360"},  {"GMT +6:30", "+390"},  {"GMT +7:00", "+420"},  {"GMT +8:00", "+480"},
    {"GMT +9:00", "+540"},  {"GMT +9:30", "+570"},  {"GMT +10:00", "+600"}, {"GMT +11:00", "+660"},
    {"GMT +12:00", "+720"}, {"GMT +13:00", "+780"},
};

// "GPD:" is the GPS intermediate driver's multiplexed port.
const char* const kGpsPorts[kGpsPortCount] = {"GPD:",  "COM1:", "COM2:", "COM3:", "COM4:",
                                              "COM5:", "COM6:", "COM7:", "COM8:", "COM9:"};

// Shown as decimal text and compared as ints by SelectNumber. The default 4800 is index 5. A
// stored rate that is not in the table, such as 4801, shows as the kept extra item.
const int kGpsBaudrates[kGpsBaudrateCount] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                              19200, 38400, 56000, 57600, 115200, 128000, 256000};

using namespace settings_controls;

namespace {

// Gives the stored texts of the zones in table order, so index i of the result matches item i of
// the time zone list for SelectText.
std::vector<std::string> ZoneMinutes() {
  std::vector<std::string> minutes;
  for (const GpsTimeZone& zone : kGpsTimeZones) minutes.push_back(zone.minutes);
  return minutes;
}

}  // namespace

// Only the four buttons that change what is enabled are routed here. Picking an item in a list
// changes nothing until OK.
BEGIN_MESSAGE_MAP(CSettingsGPSDlg, CSettingsPage)
  ON_BN_CLICKED(IDC_GPS_CHECK_ENABLE, &CSettingsGPSDlg::UpdateControls)
  ON_BN_CLICKED(IDC_GPS_RADIO_COM, &CSettingsGPSDlg::UpdateControls)
  ON_BN_CLICKED(IDC_GPS_RADIO_API, &CSettingsGPSDlg::UpdateControls)
  ON_BN_CLICKED(IDC_GPS_CHECK_TIME, &CSettingsGPSDlg::UpdateControls)
END_MESSAGE_MAP()

CSettingsGPSDlg::CSettingsGPSDlg(UINT templateId, CGrabberAppDlg* mainDlg) : CSettingsPage(templateId, mainDlg) {
  // The page template is registered on each construction.
  RegisterGpsPageTemplate();
}

// Each missing control is logged by CHECK and ends setup early, but TRUE still lets the page open,
// and the handles after it stay nullptr.
BOOL CSettingsGPSDlg::OnInitDialog() {
  if (!CSettingsPage::OnInitDialog()) return FALSE;
  m_chbxEnableGps = ::GetDlgItem(m_hWnd, IDC_GPS_CHECK_ENABLE);
  if (!CHECK(m_chbxEnableGps)) return TRUE;
  m_rbGpsApi = ::GetDlgItem(m_hWnd, IDC_GPS_RADIO_API);
  if (!CHECK(m_rbGpsApi)) return TRUE;
  m_rbGpsCom = ::GetDlgItem(m_hWnd, IDC_GPS_RADIO_COM);
  if (!CHECK(m_rbGpsCom)) return TRUE;
  m_chbxEnableGpsTime = ::GetDlgItem(m_hWnd, IDC_GPS_CHECK_TIME);
  if (!CHECK(m_chbxEnableGpsTime)) return TRUE;
  m_cmbxTimeZone = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_TIMEZONE);
  if (!CHECK(m_cmbxTimeZone)) return TRUE;
  m_cmbxSourcePort = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_PORT);
  if (!CHECK(m_cmbxSourcePort)) return TRUE;
  m_cmbxBaudrate = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_BAUDRATE);
  if (!CHECK(m_cmbxBaudrate)) return TRUE;

  // The COM and API radio buttons keep their template captions because they get no translation
  // here.
  SetTranslatedText(IDC_GPS_CHECK_ENABLE, "GPSSettings/Enable", "Enable GPS");
  SetTranslatedText(IDC_GPS_CHECK_TIME, "GPSSettings/GetGPSTime", "Retrieve date and time from GPS");
  SetTranslatedText(IDC_GPS_STATIC_TIMEZONE, "GPSSettings/TimeZone", "Time zone:");
  SetTranslatedText(IDC_GPS_STATIC_PORT, "GPSSettings/Port", "Port:");
  SetTranslatedText(IDC_GPS_STATIC_BAUDRATE, "GPSSettings/Baudrate", "Baudrate:");

  HWND cmbxTimeZone = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_TIMEZONE);
  if (!CHECK(cmbxTimeZone)) return TRUE;
  std::vector<std::wstring> zones;
  for (const GpsTimeZone& zone : kGpsTimeZones) zones.push_back(Util::Cp1251ToApiString(zone.name));
  // FillChoices first empties the list, so each list holds only the table's items in table order.
  FillChoices(cmbxTimeZone, zones);
  HWND cmbxSourcePort = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_PORT);
  if (!CHECK(cmbxSourcePort)) return TRUE;
  std::vector<std::wstring> ports;
  for (const char* port : kGpsPorts) ports.push_back(Util::Cp1251ToApiString(port));
  FillChoices(cmbxSourcePort, ports);
  HWND cmbxBaudrate = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_BAUDRATE);
  if (!CHECK(cmbxBaudrate)) return TRUE;
  std::vector<std::wstring> rates;
  for (int rate : kGpsBaudrates) rates.push_back(Util::Utf8ToApiString(Util::StringUtil::format("%d", rate)));
  FillChoices(cmbxBaudrate, rates);
  return TRUE;
}

// Every control is reloaded on each showing, so edits left by Cancel are gone the next time.
// Missing boolean settings read as false.
void CSettingsGPSDlg::OnSetActive() {
  SetChecked(m_chbxEnableGps, GetConfigValue("USR/GPS.enable", false));
  SetChecked(m_rbGpsApi, GetConfigValue("USR/GPS.api", false));
  SetChecked(m_rbGpsCom, GetConfigValue("USR/GPS.com", false));
  SetChecked(m_chbxEnableGpsTime, GetConfigValue("USR/GPS.getTime", false));

  HWND timeZoneCombo = ::GetDlgItem(m_hWnd, IDC_GPS_COMBO_TIMEZONE);
  if (!CHECK(timeZoneCombo)) return;
  // The default "+0" selects "GMT" (index 14). A stored empty text selects the first item, "GMT
  // -12:00".
  SelectText(timeZoneCombo, ZoneMinutes(), GetConfigValue("USR/GPS/Settings.timeZone", "+0"));
  // The port a recording opens when none is stored.
  SelectText(m_cmbxSourcePort, std::vector<std::string>(std::begin(kGpsPorts), std::end(kGpsPorts)),
             GetConfigValue("USR/GPS/Settings.port", kDefaultGpsPort));
  // The stored value is read as an int with 4800 as its default, so a missing setting selects item
  // 5.
  SelectNumber(m_cmbxBaudrate, std::vector<int>(std::begin(kGpsBaudrates), std::end(kGpsBaudrates)),
               "USR/GPS/Settings.baudrate", 4800);

  // The cached states are read after the checks are set, so the enabling follows the loaded values
  // and not those of an earlier showing.
  ReadCheckStates();
  EnableDependentControls();
}

// This reads the boxes as they stand after the click, then applies the enabling rules again.
void CSettingsGPSDlg::UpdateControls() {
  ReadCheckStates();
  EnableDependentControls();
}

// These cached states feed EnableDependentControls only; onOkClick reads the controls again.
void CSettingsGPSDlg::ReadCheckStates() {
  m_bEnableGps = IsChecked(m_chbxEnableGps);
  m_bGpsApi = IsChecked(m_rbGpsApi);
  m_bGpsCom = IsChecked(m_rbGpsCom);
  m_bEnableGpsTime = IsChecked(m_chbxEnableGpsTime);
}

// The time zone list needs GPS, API and the time box all on. For example, with GPS on, API on and
// time off, the two source buttons and the time box are enabled, while the time zone, port and
// rate lists are disabled.
void CSettingsGPSDlg::EnableDependentControls() {
  ::EnableWindow(m_rbGpsApi, m_bEnableGps);
  ::EnableWindow(m_rbGpsCom, m_bEnableGps);
  ::EnableWindow(m_chbxEnableGpsTime, m_bEnableGps && m_bGpsApi);
  ::EnableWindow(m_cmbxTimeZone, m_bEnableGpsTime && m_bEnableGps && m_bGpsApi);
  ::EnableWindow(m_cmbxSourcePort, m_bEnableGps && m_bGpsCom);
  ::EnableWindow(m_cmbxBaudrate, m_bEnableGps && m_bGpsCom);
}

// The writes are gathered first and committed together at the end.
void CSettingsGPSDlg::onOkClick() {
  // Disabled controls are written too: their values stay stored for a later change of source.
  SettingsWrites writes;
  writes.Flag("USR/GPS.enable", IsChecked(m_chbxEnableGps));
  writes.Flag("USR/GPS.api", IsChecked(m_rbGpsApi));
  writes.Flag("USR/GPS.com", IsChecked(m_rbGpsCom));
  writes.Flag("USR/GPS.getTime", IsChecked(m_chbxEnableGpsTime));
  // Selection returns -2 for the kept extra item and -1 for none. Neither writes anything, so the
  // stored text stays as it was. Any other value is a valid table index, because the lists hold
  // only the table's items.
  if (const int zone = Selection(m_cmbxTimeZone); zone >= 0)
    writes.Text("USR/GPS/Settings.timeZone", kGpsTimeZones[zone].minutes);
  if (const int port = Selection(m_cmbxSourcePort); port >= 0) writes.Text("USR/GPS/Settings.port", kGpsPorts[port]);
  if (const int rate = Selection(m_cmbxBaudrate); rate >= 0)
    writes.Number("USR/GPS/Settings.baudrate", kGpsBaudrates[rate]);
  // Commits, saves the user branch and returns to the settings menu.
  SaveAndReturn(writes);
}

// Runs when OnSize sees a new page size: labels and check boxes widen, and the lists stay against
// the right edge.
void CSettingsGPSDlg::alignControls() {
  relayout(IDC_GPS_CHECK_ENABLE, kGrow);
  relayout(IDC_GPS_CHECK_TIME, kGrow);
  relayout(IDC_GPS_COMBO_TIMEZONE, kFollowRight);
  relayout(IDC_GPS_STATIC_PORT, kGrow);
  relayout(IDC_GPS_STATIC_BAUDRATE, kGrow);
  relayout(IDC_GPS_COMBO_PORT, kFollowRight);
  relayout(IDC_GPS_COMBO_BAUDRATE, kFollowRight);
}

// The items below replace the base page template's item list entirely.
void RegisterGpsPageTemplate() {
  using namespace settings_templates;
  ce::DialogTemplate gps = PageTemplate();
  // Item order makes the groups: the two source buttons form one automatic radio group. What
  // stays put when the page narrows to 400 pixels ends left of the lists that follow the edge.
  gps.items = {
      // The port and the rate lists are as narrow as their values allow, so that their labels
      // keep a line; the GPS time box has two lines of room, which a 400-pixel page needs.
      Item(L"BUTTON", IDC_GPS_CHECK_ENABLE, kCheck | WS_GROUP, 10, 95, 460, 32, L"Enable GPS"),
      Item(L"BUTTON", IDC_GPS_RADIO_COM, kRadio | WS_TABSTOP | WS_GROUP, 24, 131, 206, 32, L"COM"),
      Item(L"BUTTON", IDC_GPS_RADIO_API, kRadio, 24, 265, 206, 32, L"API"),
      Item(L"STATIC", IDC_GPS_STATIC_PORT, kLabel | WS_GROUP, 44, 175, 266, 42, L"Port:"),
      Item(WC_COMBOBOX, IDC_GPS_COMBO_PORT, kCombo, 320, 167, 150, 240),
      Item(L"STATIC", IDC_GPS_STATIC_BAUDRATE, kLabel, 44, 225, 266, 40, L"Baudrate:"),
      Item(WC_COMBOBOX, IDC_GPS_COMBO_BAUDRATE, kCombo, 320, 217, 150, 240),
      Item(L"BUTTON", IDC_GPS_CHECK_TIME, kCheck | WS_GROUP, 44, 301, 426, 60, L"Retrieve date and time from GPS"),
      Item(L"STATIC", IDC_GPS_STATIC_TIMEZONE, kLabel, 44, 373, 146, 36, L"Time zone:"),
      Item(WC_COMBOBOX, IDC_GPS_COMBO_TIMEZONE, kCombo, 280, 365, 190, 240),
  };
  // The template is registered under IDD_SETTINGS_GPS.
  ce::RegisterDialogTemplate(IDD_SETTINGS_GPS, gps);
}
