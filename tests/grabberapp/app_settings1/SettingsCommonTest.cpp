// The Common page: what the stored settings show, OK writing them back (the orientation turning
// the display at once only when it changed), Cancel, the navigation program picked in the file
// tree, and a missing control ending the step.
#include <gtest/gtest.h>

#include "AutoRotator.h"
#include "PagesTestSupport.h"

namespace {

using SettingsTest = pages_test::PagesTest;
namespace fs = std::filesystem;

// The order Radios() reports and Choose() walks: Vertical, Horizontal, Horizontal (Left-Handed),
// as the expected vectors of the cases below list them.
constexpr int kRadios[] = {IDC_RADIO_VERT_RH, IDC_RADIO_HORZ_RH, IDC_RADIO_HORZ_LH};

// A navigation program with characters outside ASCII in its path.
const std::string kNaviPath = "\\Навигатор\\navi.exe";
const std::string kOtherPath = "\\Навигатор\\другой.exe";

class CommonPageTest : public SettingsTest {
 protected:
  // Both programs are made under the file root, so the file tree can show the navigation folder
  // and select either file in it.
  void SetUp() override {
    SettingsTest::SetUp();
    // The folder comes first, because the streams below do not create missing folders.
    fs::create_directories(root / "Навигатор");
    std::ofstream(root / "Навигатор" / "navi.exe") << "x";
    std::ofstream(root / "Навигатор" / "другой.exe") << "x";
  }
  // The user's choice of orientation.
  void Choose(int id) {
    // Exactly one button ends up checked, as a click leaves them; an id matching none of them,
    // such as 0, clears all three.
    for (int radio : kRadios) SetCheck(common, radio, radio == id);
  }
  std::vector<bool> Radios() const {
    std::vector<bool> on;
    for (int radio : kRadios) on.push_back(Checked(common, radio));
    return on;
  }
};

TEST_F(CommonPageTest, ShowsTheStoredSettingsAndOkWritesThemBack) {
  struct Case {
    const char* label;
    const char* stored;
    std::vector<bool> radios;  // Vertical, Horizontal, Horizontal (Left-Handed)
    bool capture, hide, nav;
    std::string path;
  } cases[] = {
      {"nothing stored", "", {false, true, false}, false, false, true, ""},
      {"everything stored",
       R"(<Application><Rotation screen="180"/><Auto startCapture="true" hideOnCapture="true"/></Application>)"
       R"(<GPS><Navigation start="false" path="\Навигатор\navi.exe"/></GPS>)",
       {false, false, true}, true, true, false, kNaviPath},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Without a saved file from the last case, each case reads only its own stored settings, and
    // SavedAttribute sees only what this OK wrote.
    fs::remove(ConfigFile());
    Settings(c.stored);
    (void)AutoRotator::ApplyScreenRotation();  // the display as the stored setting wants it
    // Read after the stored rotation was applied, so the check after OK shows that an unchanged
    // orientation does not turn the display.
    const DWORD display = DisplayOrientation();
    Enter(IM_CommonSettings);
    ASSERT_EQ(dlg.GetActivePage() ? dlg.GetActivePage()->m_pDialog : nullptr, common);
    EXPECT_EQ(Radios(), c.radios);
    EXPECT_EQ(Checked(common, IDC_CHECK_AUTORECORD), c.capture);
    EXPECT_EQ(Checked(common, IDC_CHECK_AUTOHIDE), c.hide);
    EXPECT_EQ(Checked(common, IDC_CHECK_START_NAV), c.nav);
    EXPECT_EQ(Text(common, IDC_BUTTON_NAV_PATH), Util::Utf8ToApiString(c.path));
    EXPECT_EQ(common->GetNavigationPath(), c.path);

    // Flip every check box; the orientation stays.
    SetCheck(common, IDC_CHECK_AUTORECORD, !c.capture);
    SetCheck(common, IDC_CHECK_AUTOHIDE, !c.hide);
    SetCheck(common, IDC_CHECK_START_NAV, !c.nav);
    // Every check box was flipped, so each saved value is the negation of what was shown: "nothing
    // stored" showed capture off and saves "true".
    common->onOkClick();
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(DisplayOrientation(), display);
    EXPECT_EQ(SavedAttribute("Application/Auto", "startCapture"), c.capture ? "false" : "true");
    EXPECT_EQ(SavedAttribute("Application/Auto", "hideOnCapture"), c.hide ? "false" : "true");
    EXPECT_EQ(SavedAttribute("GPS/Navigation", "start"), c.nav ? "false" : "true");
    EXPECT_EQ(SavedAttribute("GPS/Navigation", "path"), c.path);
    // Only the first case, where no Rotation element is stored, can show that an unchanged
    // orientation leaves it out; the second stores 180 already.
    if (c.stored[0] == 0) {
      // An unchanged orientation is not written.
      EXPECT_EQ(SavedAttribute("Application/Rotation", "screen"), "<none>");
    }
    // Leaving the page makes the next case's Enter open it again and read that case's stored
    // settings.
    dlg.SwitchInterface(IM_MainMenu);
  }
}

// Traced from the cases: nothing stored shows Horizontal, and choosing Vertical writes "90" with
// the display at DMDO_0; a stored 0 changed to left-handed writes "180" with DMDO_90; a stored 270
// matches no button, and OK keeps it with DMDO_180.
TEST_F(CommonPageTest, AChangedOrientationIsWrittenAndTurnsTheDisplay) {
  struct Case {
    const char* label;
    const char* stored;
    int choice;  // 0: none of the buttons
    const char* written;
    DWORD display;
  } cases[] = {
      {"Horizontal to Vertical", "", IDC_RADIO_VERT_RH, "90", DMDO_0},
      {"Horizontal to left-handed", R"(<Application><Rotation screen="0"/></Application>)", IDC_RADIO_HORZ_LH, "180",
       DMDO_90},
      {"a stored 270 shows no button; OK without a choice keeps it",
       R"(<Application><Rotation screen="270"/></Application>)", 0, "270", DMDO_180},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(ConfigFile());
    Settings(c.stored);
    (void)AutoRotator::ApplyScreenRotation();  // the display as the stored setting wants it
    Enter(IM_CommonSettings);
    if (c.choice == 0) {
      EXPECT_EQ(Radios(), (std::vector<bool>{false, false, false}));
    }
    // With no choice, all three buttons stay off, and OK still writes the stored 270.
    if (c.choice != 0) Choose(c.choice);
    common->onOkClick();
    EXPECT_EQ(SavedAttribute("Application/Rotation", "screen"), c.written);
    EXPECT_EQ(DisplayOrientation(), c.display);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(GetCursor(), nullptr);
    // The rest of the page is written after the turn.
    EXPECT_EQ(SavedAttribute("GPS/Navigation", "start"), "true");
    dlg.SwitchInterface(IM_MainMenu);
  }
}

TEST_F(CommonPageTest, CancelWritesNothing) {
  Open();
  Enter(IM_CommonSettings);
  Choose(IDC_RADIO_VERT_RH);
  SetCheck(common, IDC_CHECK_AUTORECORD, true);
  const DWORD display = DisplayOrientation();
  common->onCancelClick();
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_FALSE(Saved());
  EXPECT_EQ(DisplayOrientation(), display);
  // The defaults passed here come back only while nothing was stored, so they show that Cancel
  // wrote no value into the settings tree either.
  EXPECT_EQ(config->GetValue("USR/Application/Rotation.screen", -1), -1);
  EXPECT_FALSE(config->GetValue("USR/Application/Auto.startCapture", false));
}

TEST_F(CommonPageTest, TheNavigationProgramIsPickedInTheFileTree) {
  Settings(R"(<GPS><Navigation start="true" path="\Навигатор\navi.exe"/></GPS>)");
  Open();
  Enter(IM_CommonSettings);
  // What the user changed before opening the tree.
  Choose(IDC_RADIO_HORZ_LH);
  SetCheck(common, IDC_CHECK_AUTOHIDE, true);
  SetCheck(common, IDC_CHECK_START_NAV, false);
  auto pathButton = [&] { return common->GetDlgItem(IDC_BUTTON_NAV_PATH)->m_hWnd; };
  // The click goes through the page's own WM_COMMAND handling; the pump lets the switch to folder
  // selection finish before its mode, purpose and file selection are checked.
  auto openTree = [&] {
    ::SendMessageW(common->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_NAV_PATH, BN_CLICKED),
                   reinterpret_cast<LPARAM>(pathButton()));
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_FolderSelect));
    EXPECT_EQ(dlg.SelectionPurpose, SP_NavigationProgram);
    EXPECT_EQ(dlg.m_fileSelection, 1);
    EXPECT_EQ(dlg.GetActivePage(), nullptr);
  };
  // The unsaved edits made before opening the tree must still be on the page after the tree
  // closes, whether by OK or Cancel.
  auto userState = [&] {
    EXPECT_EQ(Radios(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(Checked(common, IDC_CHECK_AUTOHIDE));
    EXPECT_FALSE(Checked(common, IDC_CHECK_START_NAV));
  };

  {
    SCOPED_TRACE("the tree opens at the current path; Cancel keeps the page as the user left it");
    openTree();
    EXPECT_EQ(dlg.GetSelectedTreeViewPath(), kNaviPath);
    // Cancel in the tree returns to the Common page and clears the selection purpose, leaving the
    // path as it was.
    dlg.FinishFolderSelection(false);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_CommonSettings));
    EXPECT_EQ(dlg.SelectionPurpose, SP_None);
    userState();
    EXPECT_EQ(common->GetNavigationPath(), kNaviPath);
  }
  {
    SCOPED_TRACE("OK in the tree puts the chosen file on the button, unsaved");
    openTree();
    dlg.SelectTreeViewPath(kOtherPath);  // the user's choice
    dlg.FinishFolderSelection(true);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_CommonSettings));
    userState();
    EXPECT_EQ(Text(common, IDC_BUTTON_NAV_PATH), Util::Utf8ToApiString(kOtherPath));
    // The pick changes only the button's text; the stored path stays the old one until the page's
    // own OK.
    EXPECT_FALSE(Saved());
    EXPECT_EQ(config->GetValue("USR/GPS/Navigation.path", ""), kNaviPath);
  }
  {
    SCOPED_TRACE("OK on the page stores it");
    common->onOkClick();
    EXPECT_EQ(SavedAttribute("GPS/Navigation", "path"), kOtherPath);
    EXPECT_EQ(SavedAttribute("GPS/Navigation", "start"), "false");
    EXPECT_EQ(SavedAttribute("Application/Auto", "hideOnCapture"), "true");
  }
  {
    SCOPED_TRACE("entered from the menu again, the page shows the stored settings");
    // An unsaved uncheck, overwritten when the page is entered again, since entering reads the
    // stored settings, where hideOnCapture is "true".
    SetCheck(common, IDC_CHECK_AUTOHIDE, false);
    dlg.SwitchInterface(IM_CommonSettings);
    EXPECT_TRUE(Checked(common, IDC_CHECK_AUTOHIDE));
    EXPECT_EQ(Text(common, IDC_BUTTON_NAV_PATH), Util::Utf8ToApiString(kOtherPath));
  }
}

// Each case on a dialog of its own: a destroyed control does not come back.
class MissingControlTest : public CommonPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(MissingControlTest, EndsTheStep) {
  struct Case {
    int destroyed;
    const char* condition;
  };
  const Case cases[] = {
      {IDC_BUTTON_NAV_PATH, "navPathButton"},
      {IDC_CHECK_AUTOHIDE, "autoHide"},
  };
  // The parameter indexes the cases, so the instantiation's values must stay within this array's
  // two entries.
  const Case& c = cases[GetParam()];
  Settings(R"(<Application><Auto startCapture="true"/></Application><GPS><Navigation start="false"/></GPS>)");
  Open();
  ::DestroyWindow(common->GetDlgItem(c.destroyed)->m_hWnd);
  Enter(IM_CommonSettings);
  EXPECT_EQ(Conditions().back(), c.condition);
  // Nothing after the missing control is shown.
  EXPECT_FALSE(Checked(common, IDC_CHECK_START_NAV));
  // When the path button is missing, the auto-record box stays off even though "true" is stored,
  // so that box is shown after the path button and before autoHide.
  EXPECT_EQ(Checked(common, IDC_CHECK_AUTORECORD), c.destroyed != IDC_BUTTON_NAV_PATH);

  SetCheck(common, IDC_CHECK_AUTORECORD, false);
  common->onOkClick();
  // OK meets the same missing control, names the same condition, and stays on the page.
  EXPECT_EQ(Conditions().back(), c.condition);
  // OK writes all of the page or nothing: not even autoCapture, read before either.
  EXPECT_FALSE(Saved());
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_CommonSettings));
  // The stored startCapture keeps "true", although the box was unchecked before OK.
  EXPECT_TRUE(config->GetValue("USR/Application/Auto.startCapture", false));
}

// Values 0 and 1 pick the path-button case and the autoHide case.
INSTANTIATE_TEST_SUITE_P(PathButtonAndAutohide, MissingControlTest, ::testing::Values(0, 1));

}  // namespace
