// The Camera page: the fixed lists loaded from the settings (unknown values shown and kept),
// the test camera's formats asked until the camera answers and kept afterwards, what OK writes, and
// OK without a camera, which keeps the stored format and saves the rest.
#include <algorithm>

#include "EmulatedCameras.h"
#include "PagesTestSupport.h"
#include "SettingsCameraDlg.h"

namespace pages_test {
namespace {

class CameraPageTest : public CameraPagesTest {
 protected:
  void OpenPage() {
    page = Open<CSettingsCameraDlg>(IDD_SETTINGS_CAMERA);
    ASSERT_NE(page, nullptr);
  }
  std::vector<std::wstring> FormatItems() const {
    std::vector<std::wstring> items;
    const LRESULT count = page->SendDlgItemMessage(IDC_CAMERA_COMBO_FORMAT, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t text[128] = {};
      page->SendDlgItemMessage(IDC_CAMERA_COMBO_FORMAT, CB_GETLBTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }
  CSettingsCameraDlg* page = nullptr;
  const std::vector<std::wstring> testCameraFormats = {L"640 x 480 @ 30",  L"640 x 480 @ 15",  L"320 x 240 @ 30",
                                                       L"320 x 240 @ 15",  L"1280 x 720 @ 30", L"1280 x 720 @ 15"};
};

TEST_F(CameraPageTest, StoredValuesShowTheirItemsAndOkWritesWhatIsShown) {
  struct Row {
    const char* label;
    const char* settings;
    const wchar_t *type, *preview, *angle, *flip, *turnoff, *format;
    // Saved after OK: Camera.type, Preview.period, Camera.format, videoAngle, videoFlip, turnOffDisplay.
    const char *savedType, *savedPeriod, *savedFormat, *savedAngle, *savedFlip, *savedTurnoff;
  };
  const Row rows[] = {
      {"fresh settings", "", L"Standard", L"medium", L"0", L"disable", L"disable", L"640 x 480 @ 30", "0", "5",
       "640 x 480 @ 30", "0", "0", "0"},
      {"stored values in the lists",
       R"(<Application><Camera type="1" format="320 x 240 @ 15"/><Preview period="10"/>)"
       R"(<Rotation videoAngle="270" videoFlip="2"/><Auto turnOffDisplay="60"/></Application>)",
       L"Pelto Arvis Z20", L"low", L"270", L"vertical", L"1 min", L"320 x 240 @ 15", "1", "10", "320 x 240 @ 15",
       "270", "2", "60"},
      {"values no item has: shown as they are and kept",
       R"(<Application><Camera format="320 x 240 @ 1"/><Preview period="3"/>)"
       R"(<Rotation videoAngle="45" videoFlip="5"/><Auto turnOffDisplay="30"/></Application>)",
       L"Standard", L"3", L"45", L"5", L"30", L"320 x 240 @ 1", "0", "3", "320 x 240 @ 1", "45", "5", "30"},
  };
  OpenPage();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Settings(row.settings);
    std::error_code ignored;
    fs::remove(ConfigFile(), ignored);
    Enter(IM_CameraSettings);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_TYPE), row.type);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_PREVIEW), row.preview);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_ROTATION), row.angle);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_FLIP), row.flip);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_TURNOFF), row.turnoff);
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_FORMAT), row.format);
    // The camera's formats, then a stored one the camera does not offer.
    std::vector<std::wstring> formats = testCameraFormats;
    if (std::find(formats.begin(), formats.end(), row.format) == formats.end()) formats.push_back(row.format);
    EXPECT_EQ(FormatItems(), formats);

    page->onOkClick();
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(SavedAttribute("Application/Camera", "type"), row.savedType);
    EXPECT_EQ(SavedAttribute("Application/Preview", "period"), row.savedPeriod);
    EXPECT_EQ(SavedAttribute("Application/Camera", "format"), row.savedFormat);
    EXPECT_EQ(SavedAttribute("Application/Rotation", "videoAngle"), row.savedAngle);
    EXPECT_EQ(SavedAttribute("Application/Rotation", "videoFlip"), row.savedFlip);
    EXPECT_EQ(SavedAttribute("Application/Auto", "turnOffDisplay"), row.savedTurnoff);
  }
}

TEST_F(CameraPageTest, TheUsersChoiceIsWrittenAsItsValue) {
  OpenPage();
  Enter(IM_CameraSettings);
  SelectComboText(page, IDC_CAMERA_COMBO_TYPE, L"Pelto Arvis Z20");
  SelectComboText(page, IDC_CAMERA_COMBO_PREVIEW, L"high");
  SelectComboText(page, IDC_CAMERA_COMBO_ROTATION, L"90");
  SelectComboText(page, IDC_CAMERA_COMBO_FLIP, L"horizontal");
  SelectComboText(page, IDC_CAMERA_COMBO_TURNOFF, L"20 sec");
  SelectComboText(page, IDC_CAMERA_COMBO_FORMAT, L"1280 x 720 @ 15");
  page->onOkClick();
  EXPECT_EQ(SavedAttribute("Application/Camera", "type"), "1");
  EXPECT_EQ(SavedAttribute("Application/Preview", "period"), "2");
  EXPECT_EQ(SavedAttribute("Application/Camera", "format"), "1280 x 720 @ 15");
  EXPECT_EQ(SavedAttribute("Application/Rotation", "videoAngle"), "90");
  EXPECT_EQ(SavedAttribute("Application/Rotation", "videoFlip"), "1");
  EXPECT_EQ(SavedAttribute("Application/Auto", "turnOffDisplay"), "20");
}

TEST_F(CameraPageTest, FormatsAreKeptOnceTheCameraAnswered) {
  OpenPage();
  Enter(IM_CameraSettings);
  ASSERT_EQ(FormatItems(), testCameraFormats);
  // The camera is not asked again: its going away changes nothing on the page.
  ce::SetTestCameraCount(0);
  page->onCancelClick();
  Enter(IM_CameraSettings);
  EXPECT_EQ(FormatItems(), testCameraFormats);
  EXPECT_EQ(page->formats.size(), testCameraFormats.size());
}

// A USB camera with YUYV (640 x 480, 1280 x 720) and MJPEG (those and 1920 x 1080), each at 30 and
// 15 frames a second: each size and rate once, in the camera's order.
TEST_F(CameraPageTest, AUsbCamerasFormatsAreListedInItsOrder) {
  camemu::EmulatedCameras cameras;
  cameras.Plug();
  ce::SetTestCameraCount(-1);
  unsetenv("TROVENA_CAMERA");
  OpenPage();
  Enter(IM_CameraSettings);
  EXPECT_EQ(FormatItems(), (std::vector<std::wstring>{L"640 x 480 @ 30", L"640 x 480 @ 15", L"1280 x 720 @ 30",
                                                      L"1280 x 720 @ 15", L"1920 x 1080 @ 30", L"1920 x 1080 @ 15"}));
  SelectComboText(page, IDC_CAMERA_COMBO_FORMAT, L"1920 x 1080 @ 15");
  page->onOkClick();
  EXPECT_EQ(SavedAttribute("Application/Camera", "format"), "1920 x 1080 @ 15");
  EXPECT_EQ(0, cameras.State(0).openHandles) << "the listing let the camera go";
}

// The machine's own cameras, with no camera attached: the page lists none, whether or not a
// device path is configured; the test camera's formats come only when it is asked for.
TEST_F(CameraPageTest, WithoutACameraTheMachineListsNone) {
  camemu::EmulatedCameras cameras;  // the machine's cameras: none plugged
  ce::SetTestCameraCount(-1);
  const struct {
    const char* label;
    const char* configured;  // TROVENA_CAMERA; null: not set
    bool testCamera;
  } rows[] = {
      // The list is asked again while it is empty, so the rows that find none come first.
      {"no camera attached", nullptr, false},
      {"a configured device that is not there", "/dev/video0", false},
      {"the test camera asked for", "test", true},
  };
  OpenPage();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.configured) {
      setenv("TROVENA_CAMERA", row.configured, 1);
    } else {
      unsetenv("TROVENA_CAMERA");
    }
    Enter(IM_CameraSettings);
    EXPECT_EQ(FormatItems(), row.testCamera ? testCameraFormats : std::vector<std::wstring>{});
    page->onCancelClick();
  }
  unsetenv("TROVENA_CAMERA");
}

// Without a camera there is no format to choose: OK keeps the stored format as it is, byte for
// byte or absent, and saves the rest of the page.
TEST_F(CameraPageTest, WithoutACameraOkKeepsTheStoredFormatAndSavesTheRest) {
  ce::SetTestCameraCount(0);
  const struct {
    const char* label;
    const char* settings;
    const wchar_t* shownFormat;  // the stored format shown as it is
    const char* savedFormat;
  } rows[] = {
      {"no format stored", R"(<Application><Rotation videoAngle="180"/></Application>)", L"<none>", "<none>"},
      {"a format stored", R"(<Application><Camera format="1280 x 720 @ 15"/></Application>)", L"1280 x 720 @ 15",
       "1280 x 720 @ 15"},
  };
  OpenPage();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Settings(row.settings);
    std::error_code ignored;
    fs::remove(ConfigFile(), ignored);
    Enter(IM_CameraSettings);
    EXPECT_TRUE(page->formats.empty());
    EXPECT_EQ(ComboText(page, IDC_CAMERA_COMBO_FORMAT), row.shownFormat);
    SelectComboText(page, IDC_CAMERA_COMBO_TYPE, L"Pelto Arvis Z20");
    SelectComboText(page, IDC_CAMERA_COMBO_PREVIEW, L"low");
    SelectComboText(page, IDC_CAMERA_COMBO_ROTATION, L"90");
    SelectComboText(page, IDC_CAMERA_COMBO_TURNOFF, L"1 min");
    page->onOkClick();
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(SavedAttribute("Application/Camera", "format"), row.savedFormat);
    EXPECT_EQ(SavedAttribute("Application/Camera", "type"), "1");
    EXPECT_EQ(SavedAttribute("Application/Preview", "period"), "10");
    EXPECT_EQ(SavedAttribute("Application/Rotation", "videoAngle"), "90");
    EXPECT_EQ(SavedAttribute("Application/Auto", "turnOffDisplay"), "60");
  }
  const std::vector<std::string> conditions = Conditions();
  EXPECT_EQ(std::find(conditions.begin(), conditions.end(), "formatSelection < formats.size()"), conditions.end());
  // The list is asked again on the next entry, while it is empty.
  ce::SetTestCameraCount(1);
  Enter(IM_CameraSettings);
  EXPECT_EQ(FormatItems(), testCameraFormats);
}

}  // namespace
}  // namespace pages_test
