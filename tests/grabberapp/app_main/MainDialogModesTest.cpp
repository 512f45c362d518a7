// The main dialog's modes and keys on a dialog made modeless: arrows turned by the key rotation,
// the record list's selection keys, F1/F2 by the visible buttons, the focus given back to the
// menu, the checks of a repeated mode and a missing control, and the layout on other screens.
#include <gtest/gtest.h>

#include "MainDialogTestSupport.h"

namespace {

using app_test::OpenedDialogTest;

class MainDialogModesTest : public OpenedDialogTest {
 protected:
  MSG Key(UINT message, WPARAM key) {
    MSG msg{};
    msg.hwnd = GetFocus() ? GetFocus() : dlg->m_hWnd;
    msg.message = message;
    msg.wParam = key;
    return msg;
  }
  // The conditions of the failed checks logged so far.
  std::vector<std::string> Conditions() const {
    std::vector<std::string> out;
    std::istringstream in(app_test::ReadText(root / "log.txt"));
    for (std::string line; std::getline(in, line);)
      if (size_t at = line.find("Condition: "); at != std::string::npos) out.push_back(line.substr(at + 11));
    return out;
  }
};

TEST_F(MainDialogModesTest, ArrowsTurnWithTheKeyRotation) {
  struct Case {
    const char* rotation;
    WPARAM in;
    WPARAM out;
  } cases[] = {
      {"0", VK_DOWN, VK_DOWN},   {"90", VK_LEFT, VK_UP},    {"90", VK_DOWN, VK_LEFT},
      {"180", VK_UP, VK_DOWN},   {"270", VK_DOWN, VK_RIGHT}, {"270", VK_LEFT, VK_DOWN},
      {"450", VK_RIGHT, VK_DOWN}, {"89", VK_UP, VK_UP},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rotation) + " degrees, key " + std::to_string(c.in));
    Settings(std::string("<Application><Rotation keys=\"") + c.rotation + "\"/></Application>");
    MSG msg = Key(WM_KEYDOWN, c.in);
    dlg->PreTranslateMessage(&msg);
    EXPECT_EQ(msg.wParam, c.out);
  }
}

TEST_F(MainDialogModesTest, UpAndDownMoveTheRecordSelection) {
  struct Case {
    const char* label;
    int rows;
    int selected;
    WPARAM key;
    int expected;
  } cases[] = {
      {"down from the last row stays", 3, 2, VK_DOWN, 2}, {"up from none selects the first", 3, -1, VK_UP, 0},
      {"down from none selects the first", 3, -1, VK_DOWN, 0}, {"up", 3, 2, VK_UP, 1},
      {"up from the first stays", 3, 0, VK_UP, 0},      {"an empty list selects nothing", 0, -1, VK_DOWN, -1},
  };
  Open();
  dlg->SwitchInterface(IM_RecordList);
  CWnd* list = dlg->GetDlgItem(IDC_LIST_RECORDS);
  ASSERT_NE(list, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    list->SendMessage(LB_RESETCONTENT);
    for (int i = 0; i < c.rows; ++i) list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"row"));
    list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(c.selected));
    MSG down = Key(WM_KEYDOWN, c.key);
    EXPECT_TRUE(dlg->PreTranslateMessage(&down));
    EXPECT_EQ(list->SendMessage(LB_GETCURSEL), c.selected) << "the key-down only is swallowed";
    MSG up = Key(WM_KEYUP, c.key);
    EXPECT_TRUE(dlg->PreTranslateMessage(&up));
    EXPECT_EQ(list->SendMessage(LB_GETCURSEL), c.expected);
  }
}

// F1 and F2 act only while OK or Cancel is shown; the application key only in the main menu.
TEST_F(MainDialogModesTest, SoftKeysFollowTheVisibleButtons) {
  Open();
  struct Step {
    const char* label;
    WPARAM key;
    unsigned after;
  } steps[] = {
      {"F1 in the menu is no OK", VK_F1, IM_MainMenu},
      {"F2 in the menu is no Cancel", VK_F2, IM_MainMenu},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    MSG up = Key(WM_KEYUP, s.key);
    dlg->PreTranslateMessage(&up);
    EXPECT_EQ(dlg->currMode, s.after);
  }
  dlg->GetDlgItem(IDC_BUTTON_SETTINGS)->SetFocus();
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_ABOUT, BN_CLICKED),
                  reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_BUTTON_ABOUT)->m_hWnd));
  ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_About));
  wchar_t about[64] = {};
  GetDlgItemTextW(dlg->m_hWnd, IDC_STATIC_ABOUT, about, 64);
  EXPECT_EQ(std::wstring(about), L"Trovena v.2.3.2\r\n");
  EXPECT_EQ(FocusId(), IDC_BUTTON_OK);
  for (WPARAM key : {VK_F2, VK_APP4}) {
    MSG down = Key(WM_KEYDOWN, key);
    MSG up = Key(WM_KEYUP, key);
    EXPECT_TRUE(dlg->PreTranslateMessage(&down));
    EXPECT_TRUE(dlg->PreTranslateMessage(&up));
    EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_About)) << "key " << key << " changes nothing here";
  }
  MSG down = Key(WM_KEYDOWN, VK_F1);
  EXPECT_TRUE(dlg->PreTranslateMessage(&down));
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_About)) << "OK runs on the key-up";
  MSG up = Key(WM_KEYUP, VK_F1);
  EXPECT_TRUE(dlg->PreTranslateMessage(&up));
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
  EXPECT_EQ(FocusId(), IDC_BUTTON_SETTINGS) << "the button that had the focus in the menu gets it back";
  EXPECT_EQ(dlg->savedMode, static_cast<unsigned>(IM_MainMenu)) << "a transient mode is never saved";
}

TEST_F(MainDialogModesTest, RepeatedModesAndMissingControlsAreReported) {
  Open();
  const size_t before = Conditions().size();
  dlg->SwitchInterface(IM_MainMenu);
  dlg->SetFocusSafe(4711);
  EXPECT_TRUE(GetFocus() == dlg->m_hWnd || IsChild(dlg->m_hWnd, GetFocus())) << "the dialog has the focus";
  dlg->OnEnSetfocusEdit(nullptr);
  const std::vector<std::string> all = Conditions();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()),
            (std::vector<std::string>{"currMode != mode", "wnd", "wnd"}));
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
}

// The controls follow the screen: OK and Cancel in the bottom corners with Delete between, list
// and tree down to them, the menu buttons spread below the logo.
TEST_F(MainDialogModesTest, LayoutFollowsTheScreen) {
  struct Case {
    int width;
    int height;
  } cases[] = {{480, 640}, {800, 480}, {240, 320}, {320, 240}, {720, 720}, {1366, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    ce::screen::SetPanelSize(c.width, c.height);
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    ResetRoutines();
    Open();
    auto rect = [&](int id) {
      CRect r;
      dlg->GetDlgItem(id)->GetWindowRect(&r);
      return r;
    };
    // The screen as the dialog's start turned it.
    const int W = ce::screen::GetSize().cx, H = ce::screen::GetSize().cy;
    CRect window;
    dlg->GetWindowRect(&window);
    EXPECT_EQ(window, CRect(0, 0, W, H));
    const CRect ok = rect(IDC_BUTTON_OK), cancel = rect(IDC_BUTTON_CANCEL), del = rect(IDC_BUTTON_DELETE);
    const CRect logo = rect(IDC_LOGO), list = rect(IDC_LIST_RECORDS), tree = rect(IDC_TREE);
    // The template's margin of 3 dialog units: 3 pixels at the scale of 480 x 640, 2 at 240 x 320.
    RECT margin{0, 0, 3, 0};
    ASSERT_TRUE(MapDialogRect(dlg->m_hWnd, &margin));
    const int m = margin.right;
    EXPECT_EQ(m, std::min(c.width, c.height) < 480 ? 2 : std::min(c.width, c.height) < 720 ? 3 : 5);
    EXPECT_EQ(ok.left, m);
    EXPECT_EQ(ok.bottom, H - m);
    EXPECT_EQ(cancel.right, W - m);
    EXPECT_EQ(cancel.bottom, H - m);
    EXPECT_EQ(del.left, ok.right + m);
    EXPECT_EQ(del.right, cancel.left - m);
    EXPECT_EQ(del.top, ok.top);
    EXPECT_EQ(list, CRect(m, logo.bottom + m, W - m, ok.top - m));
    EXPECT_EQ(tree.bottom, ok.top - m);
    EXPECT_EQ(tree.right, W - m);
    const CRect record = rect(IDC_BUTTON_RECORD), exit = rect(IDC_BUTTON_EXIT);
    EXPECT_NEAR(record.top, logo.bottom + m, 1);
    EXPECT_GT(exit.top, record.bottom);
    EXPECT_LE(exit.bottom, H);
    EXPECT_EQ(record.Height(), exit.Height());
    for (int id : {IDC_BUTTON_RECORD, IDC_BUTTON_PLAYBACK, IDC_BUTTON_SETTINGS, IDC_BUTTON_ABOUT, IDC_BUTTON_EXIT}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(rect(id).left, m);
      EXPECT_EQ(rect(id).right, W - m);
    }
  }
}

}  // namespace

namespace {

// The settings modes show one page at a time; Cancel goes back page by page to the menu, whose
// focus comes back to the Settings button. On this large screen the pages but the menu are a
// centred band 400 pixels wide above the OK row.
TEST_F(MainDialogModesTest, SettingsModesShowTheirPage) {
  Open();
  auto shown = [&]() -> UINT {
    StackedPageEntry* active = dlg->GetActivePage();
    if (!active || !active->m_pDialog || !active->m_pDialog->IsWindowVisible()) return 0;
    return active->id;
  };
  dlg->GetDlgItem(IDC_BUTTON_SETTINGS)->SetFocus();
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SETTINGS, BN_CLICKED),
                  reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_BUTTON_SETTINGS)->m_hWnd));
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_EQ(shown(), static_cast<UINT>(IDD_SETTINGS_MENU));
  EXPECT_FALSE(Visible(*dlg, IDC_BUTTON_OK));
  EXPECT_TRUE(Visible(*dlg, IDC_BUTTON_CANCEL));
  EXPECT_FALSE(Visible(*dlg, IDC_BUTTON_RECORD));
  const HWND focus = GetFocus();
  EXPECT_TRUE(IsChild(dlg->GetActivePage()->m_pDialog->m_hWnd, focus) ||
              focus == dlg->GetActivePage()->m_pDialog->m_hWnd)
      << "the page has the focus";

  struct Step {
    unsigned mode;
    UINT page;
  } steps[] = {{IM_CommonSettings, IDD_SETTINGS_COMMON}, {IM_CameraSettings, IDD_SETTINGS_CAMERA},
               {IM_VideoSettings, IDD_SETTINGS_VIDEO},   {IM_StorageSettings, IDD_SETTINGS_STORAGE},
               {IM_GpsSettings, IDD_SETTINGS_GPS}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    dlg->SwitchInterface(s.mode);
    EXPECT_EQ(shown(), s.page);
    int visiblePages = 0;
    for (const StackedPageEntry& entry : dlg->Pages())
      visiblePages += entry.m_pDialog && entry.m_pDialog->IsWindowVisible();
    EXPECT_EQ(visiblePages, 1);
    EXPECT_TRUE(Visible(*dlg, IDC_BUTTON_OK));
  }

  CRect window, ok;
  dlg->GetWindowRect(&window);
  dlg->GetDlgItem(IDC_BUTTON_OK)->GetWindowRect(&ok);
  for (const StackedPageEntry& entry : dlg->Pages()) {
    SCOPED_TRACE(entry.id);
    CRect place;
    entry.m_pDialog->GetWindowRect(&place);
    if (entry.id == IDD_SETTINGS_MENU) {
      EXPECT_EQ(place, window);
    } else {
      ASSERT_TRUE(dlg->m_largeScreen);
      EXPECT_EQ(place, CRect(window.Width() / 2 - 200, 0, window.Width() / 2 + 200, ok.top));
    }
  }

  for (unsigned back : {IM_SettingsMenu, IM_MainMenu}) {
    MSG down = Key(WM_KEYDOWN, VK_F2), up = Key(WM_KEYUP, VK_F2);
    dlg->PreTranslateMessage(&down);
    dlg->PreTranslateMessage(&up);
    EXPECT_EQ(dlg->currMode, back);
  }
  EXPECT_EQ(shown(), 0u) << "no page in the main menu";
  EXPECT_EQ(FocusId(), IDC_BUTTON_SETTINGS);
}

}  // namespace

namespace {

// An edit field's focus shows the input panel with the room below the edit; losing it hides the
// panel and starts the start timer again, which only brings full screen back.
TEST_F(MainDialogModesTest, InputPanelAroundAnEditField) {
  Open();
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 400, 100, 24, dlg->m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(4000)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  CRect dialogRect, editRect;
  dlg->GetWindowRect(&dialogRect);
  GetWindowRect(edit, &editRect);
  dlg->OnEnSetfocusEdit(CWnd::FromHandle(edit));
  EXPECT_TRUE(GetFullScreenState().panelShown);
  EXPECT_EQ(GetFullScreenState().gap, dialogRect.bottom - editRect.bottom - 1);
  EXPECT_EQ(dlg->m_startTimer, 0u);

  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(4000, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
  EXPECT_FALSE(GetFullScreenState().panelShown);
  EXPECT_NE(dlg->m_startTimer, 0u);
  SetFullScreen(false);
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  EXPECT_EQ(dlg->m_startTimer, 0u) << "the timer fires once";
  EXPECT_FALSE(IsWindowVisible(GetFullScreenState().taskBar.handle)) << "full screen again";
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
}

}  // namespace

namespace {

// The export paints the "Converting..." screen by UpdateWindow of its progress bar while it pumps
// no messages: the screen shows the dialog's background around the text and the bar, never the
// desktop that the change of mode exposed underneath.
TEST_F(MainDialogModesTest, TheConvertingScreenShowsTheDialogsBackground) {
  Open();
  dlg->SwitchInterface(IM_Converting);
  HWND bar = dlg->GetDlgItem(IDC_PROGRESS_CONVERT)->m_hWnd;
  for (int position = 0; position <= 100; position += 25) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(bar);
  }
  CRect text;
  dlg->GetDlgItem(IDC_STATIC_CONVERT)->GetWindowRect(&text);
  std::vector<uint16_t> pixels;
  int w = 0, h = 0;
  ce::screen::CopyPixels(&pixels, &w, &h);
  auto rgb565 = [](COLORREF c) {
    return static_cast<uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
  };
  const uint16_t desktop = rgb565(GetSysColor(COLOR_BACKGROUND));
  const uint16_t besideText = pixels[static_cast<size_t>((text.top + text.bottom) / 2) * w + 10];
  const uint16_t inText = pixels[static_cast<size_t>(text.top + 2) * w + text.left + 2];
  EXPECT_NE(besideText, desktop) << "the desktop colour beside the text";
  EXPECT_EQ(besideText, inText) << "one background around and behind the text";
  EXPECT_NE(pixels[static_cast<size_t>(h - 10) * w + w / 2], desktop);
}

}  // namespace

namespace {

// A later start's request brings the minimised dialog back in full screen.
TEST_F(MainDialogModesTest, ALaterStartBringsTheDialogBack) {
  Open();
  dlg->ShowWindow(SW_MINIMIZE);
  SetFullScreen(false);
  ASSERT_TRUE(dlg->IsIconic());
  ASSERT_TRUE(IsWindowVisible(GetFullScreenState().taskBar.handle));
  EXPECT_TRUE(PostMessageW(dlg->m_hWnd, CGrabberAppDlg::WM_SHOWINSTANCE, 0, 0));
  Pump(200);
  EXPECT_FALSE(dlg->IsIconic());
  EXPECT_FALSE(IsWindowVisible(GetFullScreenState().taskBar.handle));
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
}

}  // namespace
