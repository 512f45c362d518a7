// The settings menu (its buttons open the pages, Cancel returns to the main menu, the buttons'
// layout on other page sizes) and the page base's re-alignment on size changes.
#include <gtest/gtest.h>

#include "PagesTestSupport.h"

namespace {

using SettingsTest = pages_test::PagesTest;

TEST_F(SettingsTest, MenuButtonsOpenThePagesAndCancelGoesBack) {
  struct Case {
    int button;
    const wchar_t* caption;
    unsigned mode;
  } cases[] = {
      {IDC_SETTINGS_COMMON, L"Common Settings", IM_CommonSettings},
      {IDC_SETTINGS_CAMERA, L"Camera Settings", IM_CameraSettings},
      {IDC_SETTINGS_VIDEO, L"Video Settings", IM_VideoSettings},
      {IDC_SETTINGS_STORAGE, L"Storage Settings", IM_StorageSettings},
      {IDC_SETTINGS_GPS, L"GPS Settings", IM_GpsSettings},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button));
    dlg.SwitchInterface(IM_SettingsMenu);
    Pump(200);
    ASSERT_EQ(dlg.GetActivePage() ? dlg.GetActivePage()->m_pDialog : nullptr, menu);
    EXPECT_EQ(Text(menu, c.button), c.caption);
    CWnd* button = menu->GetDlgItem(c.button);
    ASSERT_NE(button, nullptr);
    CRect rect;
    button->GetWindowRect(&rect);
    ce::desktop::Tap((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    Pump(200);
    EXPECT_EQ(dlg.currMode, c.mode);
    // Cancel on a page that is there (the Storage page has its own) returns to the menu.
    StackedPageEntry* page = dlg.GetActivePage();
    if (page && c.mode != IM_StorageSettings) {
      static_cast<CSettingsPage*>(page->m_pDialog)->onCancelClick();
      EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    }
    dlg.SwitchInterface(IM_MainMenu);
  }
  EXPECT_FALSE(Saved());

  dlg.SwitchInterface(IM_SettingsMenu);
  menu->onCancelClick();
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_MainMenu));
}

// The menu buttons sit a seventh of the page height apart from 3 pixels below the logo, fill 93 %
// of their seventh, and grow with the width.
TEST_F(SettingsTest, MenuButtonsAreLaidOutBySevenths) {
  // A portrait screen of 480 x 700 in its natural orientation: the dialog is 700 high.
  ce::screen::SetNaturalSize(480, 700);
  Settings(R"(<Application><Rotation screen="90"/></Application>)");
  Open();
  dlg.SwitchInterface(IM_SettingsMenu);
  CRect window;
  dlg.GetWindowRect(&window);
  ASSERT_EQ(window.Height(), 700);
  // c = (67 + 3) / 700 = 0.1, from the logo's bottom on the screen.
  CWnd* logo = dlg.GetDlgItem(IDC_LOGO);
  ASSERT_NE(logo, nullptr);
  POINT origin{0, 0};
  ::ClientToScreen(dlg.m_hWnd, &origin);
  logo->MoveWindow(3, 67 - 64 - origin.y, 474, 64);
  CRect before;
  menu->GetDlgItem(IDC_SETTINGS_VIDEO)->GetWindowRect(&before);
  CRect pageBefore;
  menu->GetWindowRect(&pageBefore);
  menu->MoveWindow(0, 0, pageBefore.Width() + 40, 700);

  CRect page;
  menu->GetWindowRect(&page);
  CRect rect;
  menu->GetDlgItem(IDC_SETTINGS_VIDEO)->GetWindowRect(&rect);
  EXPECT_EQ(rect.top - page.top, 270);  // 700 x (2/7 + 0.1)
  EXPECT_EQ(rect.Height(), 93);         // 700 x 0.93/7
  EXPECT_EQ(rect.Width(), before.Width() + 40);
  menu->GetDlgItem(IDC_SETTINGS_COMMON)->GetWindowRect(&rect);
  EXPECT_EQ(rect.top - page.top, 70);
}

// A page that counts its re-alignments.
class CountingPage : public CSettingsVideoDlg {
 public:
  using CSettingsVideoDlg::CSettingsVideoDlg;
  void alignControls() override {
    ++aligned;
    CSettingsVideoDlg::alignControls();
  }
  int aligned = 0;
};

TEST_F(SettingsTest, PagesRealignOnlyWhenTheirRecordedSizeChanges) {
  constexpr UINT kCountingPage = 1155;
  Open();
  ce::DialogTemplate t;
  ASSERT_TRUE(ce::FindDialogTemplate(IDD_SETTINGS_VIDEO, &t));
  ce::RegisterDialogTemplate(kCountingPage, t);
  CountingPage* page = dlg.EnsurePage<CountingPage>(kCountingPage);
  ASSERT_NE(page, nullptr);
  // The sizes of its creation came before OnInitDialog recorded one.
  EXPECT_EQ(page->aligned, 0);

  CRect rect;
  page->GetWindowRect(&rect);
  page->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.Width(), rect.Height()));
  EXPECT_EQ(page->aligned, 0);
  page->MoveWindow(0, 0, rect.Width() + 40, rect.Height());
  EXPECT_EQ(page->aligned, 1);
  page->MoveWindow(0, 0, rect.Width() + 40, rect.Height());
  EXPECT_EQ(page->aligned, 1);
  // The combo boxes keep their distance to the right edge, the labels grow.
  CRect combo;
  page->GetDlgItem(IDC_COMBO_FPS)->GetWindowRect(&combo);
  CRect pageRect;
  page->GetWindowRect(&pageRect);
  EXPECT_EQ(pageRect.right - combo.right, 10);
  ce::UnregisterDialogTemplate(kCountingPage);
}

}  // namespace
