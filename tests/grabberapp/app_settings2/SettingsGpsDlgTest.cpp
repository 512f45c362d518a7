// The GPS page: loading the source, port, rate, GPS time and zone; the enabled state as boxes
// change; what OK writes (disabled controls included) and that Cancel writes nothing.
#include "PagesTestSupport.h"
#include "SettingsGpsDlg.h"

namespace pages_test {
namespace {

// Fixture for the GPS page; each test opens the page, then calls Enter(IM_GpsSettings), and the
// controls show whatever Settings() last stored, or the defaults when nothing is stored.
class GpsPageTest : public PagesTest {
 protected:
  void OpenPage() {
    page = Open<CSettingsGPSDlg>(IDD_SETTINGS_GPS);
    ASSERT_NE(page, nullptr);
  }
  // Enabled state of source buttons, GPS time, zone, port, rate as a string of 0/1.
  std::string EnabledState() const {
    std::string s;
    // The order of these ids sets the meaning of each character: API, COM, GPS time, zone, port,
    // rate. The enable box is left out, so "000000" means every dependent control is off, and the
    // box is checked on its own.
    for (int id : {IDC_GPS_RADIO_API, IDC_GPS_RADIO_COM, IDC_GPS_CHECK_TIME, IDC_GPS_COMBO_TIMEZONE,
                   IDC_GPS_COMBO_PORT, IDC_GPS_COMBO_BAUDRATE})
      s += Enabled(page, id) ? '1' : '0';
    return s;
  }
  CSettingsGPSDlg* page = nullptr;
};

TEST_F(GpsPageTest, FreshSettingsShowGpsOffAndOnlyTheEnableBoxUsable) {
  OpenPage();
  // The count taken before entering lets the last check show that loading fresh settings adds no
  // condition.
  const size_t before = Conditions().size();
  Enter(IM_GpsSettings);
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_GpsSettings));
  EXPECT_FALSE(Checked(page, IDC_GPS_CHECK_ENABLE));
  EXPECT_FALSE(Checked(page, IDC_GPS_RADIO_API));
  EXPECT_FALSE(Checked(page, IDC_GPS_RADIO_COM));
  EXPECT_FALSE(Checked(page, IDC_GPS_CHECK_TIME));
  // The port a recording opens when none is stored.
  EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_PORT), L"COM2:");
  EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_BAUDRATE), L"4800");
  EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_TIMEZONE), L"GMT");
  EXPECT_TRUE(Enabled(page, IDC_GPS_CHECK_ENABLE));
  EXPECT_EQ(EnabledState(), "000000");
  EXPECT_EQ(Text(page, IDC_GPS_CHECK_TIME), L"Retrieve date and time from GPS");
  // The item counts are compared with shared constants, so any change to the page's lists shows up
  // here.
  EXPECT_EQ(page->SendDlgItemMessage(IDC_GPS_COMBO_TIMEZONE, CB_GETCOUNT), kGpsTimeZoneCount);
  EXPECT_EQ(page->SendDlgItemMessage(IDC_GPS_COMBO_PORT, CB_GETCOUNT), kGpsPortCount);
  EXPECT_EQ(page->SendDlgItemMessage(IDC_GPS_COMBO_BAUDRATE, CB_GETCOUNT), kGpsBaudrateCount);
  EXPECT_EQ(Conditions().size(), before);
}

TEST_F(GpsPageTest, DependentControlsFollowTheUsersClicks) {
  OpenPage();
  Enter(IM_GpsSettings);
  struct Step {
    const char* label;
    int click;
    const char* enabled;  // API, COM, GPS time, zone, port, rate
  };
  // The steps share one page and build on each other. For example, API after COM turns port and
  // rate off and the GPS time box on, giving "111000". The last step disables all six controls but
  // leaves the choices checked.
  const Step steps[] = {
      {"enable GPS: the two sources only", IDC_GPS_CHECK_ENABLE, "110000"},
      {"COM: port and rate", IDC_GPS_RADIO_COM, "110011"},
      {"API instead: GPS time box, port and rate off", IDC_GPS_RADIO_API, "111000"},
      {"GPS time on: the zone list", IDC_GPS_CHECK_TIME, "111100"},
      {"GPS off again: everything but the box", IDC_GPS_CHECK_ENABLE, "000000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    Click(page, step.click);
    EXPECT_EQ(EnabledState(), step.enabled);
  }
  // The radio buttons are one automatic group: choosing API cleared COM.
  EXPECT_TRUE(Checked(page, IDC_GPS_RADIO_API));
  EXPECT_FALSE(Checked(page, IDC_GPS_RADIO_COM));
}

TEST_F(GpsPageTest, StoredValuesSelectTheirItemsOrShowThemselves) {
  struct Row {
    const char* label;
    const char* settings;
    bool api, com, time;
    const wchar_t *port, *rate, *zone;
    const char* enabled;
  };
  // Worked cases: "+345" selects "GMT +5:45", while "+345 " with a trailing space matches no item
  // and is shown as it is. "com2:" does not match "COM2:", because the port is compared exactly.
  const Row rows[] = {
      {"known values", R"(<GPS enable="true" com="true"><Settings port="COM3:" baudrate="38400" timeZone="+345"/></GPS>)",
       false, true, false, L"COM3:", L"38400", L"GMT +5:45", "110011"},
      {"unknown values are shown as they are",
       R"(<GPS enable="true" api="true" getTime="true"><Settings port="COM10:" baudrate="4801" timeZone="+345 "/></GPS>)",
       true, false, true, L"COM10:", L"4801", L"+345 ", "111100"},
      {"both sources from a file written elsewhere", R"(<GPS enable="true" api="true" com="true"/>)", true, true,
       false, L"COM2:", L"4800", L"GMT", "111011"},
      {"port compared case and length exactly", R"(<GPS><Settings port="com2:" timeZone="-60"/></GPS>)", false,
       false, false, L"com2:", L"4800", L"GMT -1:00", "000000"},
  };
  OpenPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Settings(row.settings);
    Enter(IM_GpsSettings);
    // The enable box is not part of EnabledState, so the first character of the row's enabled
    // string gives its checked state. That character is '1' exactly in the rows that store
    // enable="true".
    EXPECT_TRUE(Checked(page, IDC_GPS_CHECK_ENABLE) == (row.enabled[0] == '1'));
    EXPECT_EQ(Checked(page, IDC_GPS_RADIO_API), row.api);
    EXPECT_EQ(Checked(page, IDC_GPS_RADIO_COM), row.com);
    EXPECT_EQ(Checked(page, IDC_GPS_CHECK_TIME), row.time);
    EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_PORT), row.port);
    EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_BAUDRATE), row.rate);
    EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_TIMEZONE), row.zone);
    EXPECT_EQ(EnabledState(), row.enabled);
    // Leaving for the settings menu between rows makes each row's Enter a new entry into the page.
    dlg.SwitchInterface(IM_SettingsMenu);
  }
}

TEST_F(GpsPageTest, OkWritesEveryControlAlsoDisabledOnes) {
  // api and getTime are stored as true, and enable is then clicked off. The save must therefore
  // write the checked state of controls the user can no longer reach.
  Settings(R"(<GPS enable="true" api="true" com="false" getTime="true"/>)");
  OpenPage();
  Enter(IM_GpsSettings);
  Click(page, IDC_GPS_CHECK_ENABLE);  // GPS off: every dependent control disabled
  ASSERT_EQ(EnabledState(), "000000");
  SelectComboText(page, IDC_GPS_COMBO_TIMEZONE, L"GMT +5:45");
  SelectComboText(page, IDC_GPS_COMBO_PORT, L"COM7:");
  SelectComboText(page, IDC_GPS_COMBO_BAUDRATE, L"115200");
  page->onOkClick();

  ASSERT_TRUE(Saved());
  // The zone is written as its stored code, so "GMT +5:45" becomes "+345", the same form the
  // known-values row reads back.
  const struct {
    const char* element;
    const char* attribute;
    const char* value;
  } expected[] = {
      {"GPS", "enable", "false"},          {"GPS", "api", "true"},
      {"GPS", "com", "false"},             {"GPS", "getTime", "true"},
      {"GPS/Settings", "timeZone", "+345"}, {"GPS/Settings", "port", "COM7:"},
      {"GPS/Settings", "baudrate", "115200"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.element) + "." + e.attribute);
    EXPECT_EQ(SavedAttribute(e.element, e.attribute), e.value);
  }
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  // Read back the next time the page is shown.
  Enter(IM_GpsSettings);
  // Reading "+345" back selects "GMT +5:45" again, so saving and loading the zone round-trip.
  EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_TIMEZONE), L"GMT +5:45");
}

TEST_F(GpsPageTest, CancelWritesNothingAndTheNextEntryReloads) {
  OpenPage();
  Enter(IM_GpsSettings);
  Click(page, IDC_GPS_CHECK_ENABLE);
  SelectComboText(page, IDC_GPS_COMBO_PORT, L"COM5:");
  page->onCancelClick();
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_FALSE(Saved());
  EXPECT_EQ(config->GetValue("USR/GPS.enable", std::string("<none>")), "<none>");
  Enter(IM_GpsSettings);
  EXPECT_FALSE(Checked(page, IDC_GPS_CHECK_ENABLE));
  // "COM2:" is the default port, so the "COM5:" chosen before Cancel was dropped and the page was
  // reloaded from the settings.
  EXPECT_EQ(ComboText(page, IDC_GPS_COMBO_PORT), L"COM2:");
}

}  // namespace
}  // namespace pages_test
