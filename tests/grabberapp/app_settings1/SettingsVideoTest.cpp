// The Video page: what each stored value shows, what OK writes back, Cancel writing nothing, and
// a missing control ending the step.
#include <gtest/gtest.h>

#include "PagesTestSupport.h"

namespace {

using SettingsTest = pages_test::PagesTest;

// Each case remounts the user branch, enters the page through the settings menu as a user does,
// checks what the controls show, then presses OK and reads the values back from the saved
// config.xml.
TEST_F(SettingsTest, VideoPageShowsTheStoredValuesAndOkWritesTheChoices) {
  struct Case {
    const char* label;
    const char* stored;  // children of the user branch
    const wchar_t* fps;  // shown
    const wchar_t* quality;
    bool date, speed, position;
    const char* writtenFps;
    const char* writtenBitrate;
  } cases[] = {
      {"nothing stored: the rate a recording takes", "", L"10", L"medium", true, true, true, "<none>", "150"},
      {"values of the lists", R"(<Encoder><Mpeg maxFps="15" bitrate="200"/></Encoder>)", L"15", L"best", true, true,
       true, "15", "200"},
      {"no limit", R"(<Encoder><Mpeg maxFps="999" bitrate="100"/></Encoder>)", L"no limit", L"worst", true, true, true,
       "999", "100"},
      {"values no item has are shown and kept", R"(<Encoder><Mpeg maxFps="10" bitrate="160"/></Encoder>)", L"10",
       L"160", true, true, true, "10", "160"},
      {"stamps off",
       R"(<Application><Stamp dateTime="false" speed="false" position="false"/></Application>)", L"10", L"medium",
       false, false, false, "<none>", "150"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this, a file saved by the previous case could satisfy this case's checks.
    std::filesystem::remove(ConfigFile());
    Settings(c.stored);
    Enter(IM_VideoSettings);
    // Makes sure the control checks below read the fixture's video page and not some other active
    // page.
    ASSERT_EQ(dlg.GetActivePage() ? dlg.GetActivePage()->m_pDialog : nullptr, video);
    EXPECT_EQ(ComboText(video, IDC_COMBO_FPS), c.fps);
    EXPECT_EQ(ComboText(video, IDC_COMBO_BITRATE), c.quality);
    EXPECT_EQ(Checked(video, IDC_CHECK_ADD_DATE), c.date);
    EXPECT_EQ(Checked(video, IDC_CHECK_ADD_SPEED), c.speed);
    EXPECT_EQ(Checked(video, IDC_CHECK_ADD_POSITION), c.position);

    video->onOkClick();
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    // The quality items map to stored bitrates: worst 100, medium 150, best 200; a stored 160 has
    // no item, is shown as its number and is written back unchanged.
    EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "maxFps"), c.writtenFps);
    EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "bitrate"), c.writtenBitrate);
    EXPECT_EQ(SavedAttribute("Application/Stamp", "dateTime"), c.date ? "true" : "false");
    EXPECT_EQ(SavedAttribute("Application/Stamp", "speed"), c.speed ? "true" : "false");
    EXPECT_EQ(SavedAttribute("Application/Stamp", "position"), c.position ? "true" : "false");
    // Each case then starts again from the main menu.
    dlg.SwitchInterface(IM_MainMenu);
  }
}

TEST_F(SettingsTest, VideoPageChoicesAreWrittenAndReadBack) {
  Open();
  Enter(IM_VideoSettings);
  SelectComboText(video, IDC_COMBO_FPS, L"no limit");
  SelectComboText(video, IDC_COMBO_BITRATE, L"high");
  SetCheck(video, IDC_CHECK_ADD_SPEED, false);
  video->onOkClick();
  EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "maxFps"), "999");
  // The "high" item is stored as 175, between medium's 150 and best's 200.
  EXPECT_EQ(SavedAttribute("Encoder/Mpeg", "bitrate"), "175");
  EXPECT_EQ(SavedAttribute("Application/Stamp", "speed"), "false");
  EXPECT_EQ(SavedAttribute("Application/Stamp", "dateTime"), "true");
  EXPECT_EQ(SavedAttribute("Application/Stamp", "position"), "true");

  // The values the page shows are the stored ones, not what the controls held before.
  SelectComboText(video, IDC_COMBO_FPS, L"3");
  // Showing the page again reloads it from the stored values, so the "3" selected after OK is
  // dropped and "no limit" shows again.
  dlg.SwitchInterface(IM_VideoSettings);
  ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_VideoSettings));
  EXPECT_EQ(ComboText(video, IDC_COMBO_FPS), L"no limit");
  EXPECT_EQ(ComboText(video, IDC_COMBO_BITRATE), L"high");
  EXPECT_FALSE(Checked(video, IDC_CHECK_ADD_SPEED));
}

TEST_F(SettingsTest, VideoPageCancelWritesNothing) {
  Open();
  Enter(IM_VideoSettings);
  SelectComboText(video, IDC_COMBO_FPS, L"3");
  SetCheck(video, IDC_CHECK_ADD_DATE, false);
  video->onCancelClick();
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_FALSE(Saved());
  // These values differ from what the controls held (3 and unchecked), so any write made by Cancel
  // would fail these checks.
  EXPECT_EQ(config->GetValue("USR/Encoder/Mpeg.maxFps", 0u), 0u);
  EXPECT_EQ(config->GetValue("USR/Application/Stamp.dateTime", true), true);
}

TEST_F(SettingsTest, VideoPageMissingControlEndsTheStep) {
  Open();
  Enter(IM_VideoSettings);
  SelectComboText(video, IDC_COMBO_FPS, L"3");
  SelectComboText(video, IDC_COMBO_BITRATE, L"low");
  ::DestroyWindow(video->GetDlgItem(IDC_CHECK_ADD_SPEED)->m_hWnd);

  // With the speed check box destroyed, OK's step fails at that control and logs its condition,
  // "addSpeedButton".
  video->onOkClick();
  EXPECT_EQ(Conditions().back(), "addSpeedButton");
  // OK writes all of the page or nothing: not even what came before the missing control; the mode
  // stays.
  EXPECT_EQ(config->GetValue("USR/Encoder/Mpeg.maxFps", 0u), 0u);
  // The date and position boxes are still checked, so a default of false catches any write of them
  // made before the failure.
  EXPECT_EQ(config->GetValue("USR/Application/Stamp.dateTime", false), false);
  EXPECT_EQ(config->GetValue("USR/Application/Stamp.position", false), false);
  EXPECT_FALSE(Saved());
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_VideoSettings));

  // Shown again: the step ends at the same control, before position is looked at.
  SetCheck(video, IDC_CHECK_ADD_POSITION, false);
  // The page's load step stops at the missing speed control again; the position box stays
  // unchecked as set above, so the load never reached it.
  dlg.SwitchToPage(IDD_SETTINGS_VIDEO);
  EXPECT_EQ(Conditions().back(), "addSpeedButton");
  EXPECT_FALSE(Checked(video, IDC_CHECK_ADD_POSITION));
}

}  // namespace
