// Values a page's lists have no item for, from a config.xml written by hand: OK on a page the user
// did not touch keeps every one of them byte for byte (each is shown as an item of its own), and a
// choice the user makes still replaces it.
#include "PagesTestSupport.h"
#include "SettingsCameraDlg.h"
#include "SettingsGpsDlg.h"
#include "SettingsStorageDlg.h"

namespace pages_test {
namespace {

// Every value here but the flags and the store size lies outside its list (or its radio buttons).
const char kHandWritten[] =
    "<config>\r\n"
    "  <Application>\r\n"
    "    <Rotation screen=\"270\" videoAngle=\"45\" videoFlip=\"5\"/>\r\n"
    "    <Preview period=\"3\"/>\r\n"
    "    <Auto turnOffDisplay=\"30\" startCapture=\"false\"/>\r\n"
    "    <Camera format=\"320 x 240 @ 1\" type=\"5\"/>\r\n"
    "    <Output maxTotalSize=\"0\"/>\r\n"
    "  </Application>\r\n"
    "  <Encoder><Mpeg maxFps=\"010\" bitrate=\"160\"/></Encoder>\r\n"
    "  <GPS enable=\"true\" com=\"true\"><Settings port=\"COM10:\" baudrate=\"4801\" timeZone=\"+15\"/></GPS>\r\n"
    "</config>\r\n";

struct Key {
  const char* element;
  const char* attribute;
  const char* value;
};
const Key kKeys[] = {
    {"Application/Rotation", "screen", "270"},        {"Application/Rotation", "videoAngle", "45"},
    {"Application/Rotation", "videoFlip", "5"},       {"Application/Preview", "period", "3"},
    {"Application/Auto", "turnOffDisplay", "30"},     {"Application/Camera", "format", "320 x 240 @ 1"},
    {"Application/Camera", "type", "5"},
    {"Application/Output", "maxTotalSize", "0"},      {"Encoder/Mpeg", "maxFps", "010"},
    {"Encoder/Mpeg", "bitrate", "160"},               {"GPS/Settings", "port", "COM10:"},
    {"GPS/Settings", "baudrate", "4801"},             {"GPS/Settings", "timeZone", "+15"},
};

class UnlistedValuesTest : public CameraPagesTest {
 protected:
  // The user branch read from the hand-written file, as at a start.
  void LoadHandWritten() {
    std::ofstream(ConfigFile(), std::ios::binary) << kHandWritten;
    config->Unmount("USR");
    ASSERT_TRUE(config->MountFile("USR", Util::GetAppFolder() + "config.xml"));
    fs::remove(ConfigFile());
  }
};

TEST_F(UnlistedValuesTest, OkOnAnUntouchedPageKeepsThemByteForByte) {
  const struct {
    const char* label;
    unsigned mode;
    std::vector<std::wstring> shown;  // the lists' texts, top to bottom
    std::vector<int> lists;
  } rows[] = {
      {"Common page", IM_CommonSettings, {}, {}},
      {"Camera page",
       IM_CameraSettings,
       {L"5", L"3", L"45", L"5", L"30", L"320 x 240 @ 1"},
       {IDC_CAMERA_COMBO_TYPE, IDC_CAMERA_COMBO_PREVIEW, IDC_CAMERA_COMBO_ROTATION, IDC_CAMERA_COMBO_FLIP,
        IDC_CAMERA_COMBO_TURNOFF, IDC_CAMERA_COMBO_FORMAT}},
      {"Video page", IM_VideoSettings, {L"010", L"160"}, {IDC_COMBO_FPS, IDC_COMBO_BITRATE}},
      {"Storage page", IM_StorageSettings, {}, {}},
      {"GPS page",
       IM_GpsSettings,
       {L"COM10:", L"4801", L"+15"},
       {IDC_GPS_COMBO_PORT, IDC_GPS_COMBO_BAUDRATE, IDC_GPS_COMBO_TIMEZONE}},
  };
  Open();
  const DWORD display = DisplayOrientation();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    LoadHandWritten();
    Enter(row.mode);
    ASSERT_EQ(dlg.currMode, row.mode);
    CWnd* page = dlg.GetActivePage()->m_pDialog;
    for (size_t i = 0; i < row.lists.size(); ++i) EXPECT_EQ(ComboText(page, row.lists[i]), row.shown[i]);
    if (row.mode == IM_CommonSettings) {
      for (int radio : {IDC_RADIO_VERT_RH, IDC_RADIO_HORZ_RH, IDC_RADIO_HORZ_LH}) EXPECT_FALSE(Checked(page, radio));
    }

    static_cast<CSettingsPage*>(page)->onOkClick();
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    ASSERT_TRUE(Saved());
    for (const Key& key : kKeys) {
      SCOPED_TRACE(std::string(key.element) + "." + key.attribute);
      EXPECT_EQ(SavedAttribute(key.element, key.attribute), key.value);
    }
    EXPECT_EQ(DisplayOrientation(), display) << "the display was not turned";
    dlg.SwitchInterface(IM_MainMenu);
  }
}

// The extra item goes once the user picks an item of the list, and a later showing offers the
// stored value again only while it is still stored.
TEST_F(UnlistedValuesTest, AChoiceReplacesTheKeptValue) {
  Open();
  LoadHandWritten();
  Enter(IM_VideoSettings);
  SelectComboText(video, IDC_COMBO_FPS, L"12");
  video->onOkClick();
  EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "maxFps"), "12");
  EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "bitrate"), "160");
  Enter(IM_VideoSettings);
  EXPECT_EQ(ComboText(video, IDC_COMBO_FPS), L"12");
  EXPECT_EQ(video->SendDlgItemMessage(IDC_COMBO_FPS, CB_GETCOUNT), 8) << "no extra item any more";
  EXPECT_EQ(video->SendDlgItemMessage(IDC_COMBO_BITRATE, CB_GETCOUNT), 6) << "the kept bitrate's item";
}

}  // namespace
}  // namespace pages_test
