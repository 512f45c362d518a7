// The records list and the tree inside the real main dialog, through its buttons and message map:
// Playback shows the rows, Delete removes a record after the confirmation, Cancel goes back to the
// menu; the tree is listed on the user's expansion and OK returns to the page that opened it; a row
// reads whole beside the list's scroll bar, and a list that needs no bar gives its rows the width.
#include <gtest/gtest.h>

#include "CaptureFile.h"
#include "MainDialogTestSupport.h"

namespace {

using app_test::OpenedDialogTest;
namespace fs = std::filesystem;

class MainDialogRecordsTest : public OpenedDialogTest {
 protected:
  int Rows() const { return static_cast<int>(dlg->SendDlgItemMessage(IDC_LIST_RECORDS, LB_GETCOUNT)); }
  // The desktop on a panel of this size, as TROVENA_SCREEN gives it, turned by "Rotation.screen"
  // (none: the default); the dialog of a previous panel and its records are gone.
  void UsePanel(SIZE panel, const char* rotation) {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    ASSERT_TRUE(ce::screen::SetPanelSize(panel.cx, panel.cy));
    ce::desktop::ResetForTests();
    ResetFullScreenState();
    ResetRoutines();
    std::filesystem::remove_all(storage);
    Settings(rotation ? std::string("<Application><Rotation screen=\"") + rotation + "\"/></Application>" : "");
  }
  HWND List() const { return dlg->GetDlgItem(IDC_LIST_RECORDS)->m_hWnd; }
};

// The screens a driver meets the list on: both panels, each turned both ways.
struct Turn {
  const char* label;
  SIZE panel;
  const char* rotation;
};
constexpr Turn kTurns[] = {{"480x640, Vertical", {480, 640}, "90"},
                           {"480x640, Horizontal", {480, 640}, nullptr},
                           {"800x480, Vertical", {800, 480}, "90"},
                           {"800x480, Horizontal", {800, 480}, nullptr}};

// The screen as it is now, painted: its pixel at a screen point.
uint16_t PixelAt(HWND dialog, POINT p) {
  UpdateWindow(dialog);
  std::vector<uint16_t> pixels;
  int w = 0, h = 0;
  ce::screen::CopyPixels(&pixels, &w, &h);
  if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return 0;
  return pixels[static_cast<size_t>(p.y) * w + p.x];
}

constexpr ULONGLONG kHour = 36'000'000'000ULL;

TEST_F(MainDialogRecordsTest, PlaybackDeleteAndCancelThroughTheButtons) {
  const ULONGLONG t0 = 129'445'000'000'000'000ULL;
  WriteCapture("a.cpt", t0, t0 + kHour / 60);
  WriteCapture("b.cpt", t0 + kHour, t0 + kHour + kHour / 60);
  Open();

  Tap(IDC_BUTTON_PLAYBACK);
  ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
  EXPECT_TRUE(Visible(*dlg, IDC_LIST_RECORDS));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(FocusId(), IDC_BUTTON_OK);
  EXPECT_EQ(dlg->SelectionPurpose, SP_Playback);

  answers = {IDOK};
  Tap(IDC_BUTTON_DELETE);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Delete selected record?"});
  EXPECT_FALSE(fs::exists(storage / "a.cpt"));
  EXPECT_TRUE(fs::exists(storage / "b.cpt"));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(dlg->m_records.size(), 1u);

  Tap(IDC_BUTTON_CANCEL);
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
  EXPECT_EQ(dlg->SelectionPurpose, SP_None);
}

// A long list is scrolled by a finger on its bar's thumb: the rows follow the thumb as it moves, a
// drag past the bar's end shows the last records, and the selection stays where it was.
TEST_F(MainDialogRecordsTest, AThumbDragScrollsTheRecordsList) {
  const ULONGLONG t0 = 129'445'000'000'000'000ULL;
  constexpr int kRecords = 300;
  for (int i = 0; i < kRecords; ++i)
    WriteCapture("r" + std::to_string(1000 + i) + ".cpt", t0 + i * kHour, t0 + i * kHour + kHour / 60);
  Open();
  Tap(IDC_BUTTON_PLAYBACK);
  ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
  ASSERT_EQ(Rows(), kRecords);
  HWND list = dlg->GetDlgItem(IDC_LIST_RECORDS)->m_hWnd;
  auto top = [&] { return static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); };
  ASSERT_EQ(top(), 0);

  // The bar is right of the rows, inside the list's border; its thumb starts at the top.
  RECT client{};
  GetClientRect(list, &client);
  POINT finger{client.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, 1 + GetSystemMetrics(SM_CXVSCROLL) / 2};
  ClientToScreen(list, &finger);
  ASSERT_EQ(WindowFromPoint(finger), list);
  ce::desktop::PointerDown(finger.x, finger.y);
  Pump(50);
  int previous = 0;
  for (int dy : {40, 120, 240}) {
    SCOPED_TRACE(dy);
    ce::desktop::PointerMove(finger.x, finger.y + dy);
    Pump(50);
    EXPECT_GT(top(), previous) << "the rows follow the thumb";
    previous = top();
  }
  ce::desktop::PointerMove(finger.x, finger.y + 2000);
  ce::desktop::PointerUp(finger.x, finger.y + 2000);
  Pump(50);
  const int shown = kRecords - top();
  EXPECT_GT(shown, 5) << "the last page of records";
  EXPECT_LT(shown, 40);
  EXPECT_EQ(dlg->SendDlgItemMessage(IDC_LIST_RECORDS, LB_GETCURSEL), 0) << "the selection stays";
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
}

// Every digit of a row, drawn as the widest digit of the list's font, still fits the room the rows
// have left of the scroll bar of a list too long for the screen: the driver reads when a record
// ends.
TEST_F(MainDialogRecordsTest, AWholeRowFitsBesideTheScrollBar) {
  const ULONGLONG t0 = 129'445'000'000'000'000ULL;
  for (const Turn& turn : kTurns) {
    SCOPED_TRACE(turn.label);
    UsePanel(turn.panel, turn.rotation);
    for (int i = 0; i < 60; ++i)
      WriteCapture("r" + std::to_string(1000 + i) + ".cpt", t0 + i * kHour, t0 + i * kHour + kHour / 60);
    Open();
    Tap(IDC_BUTTON_PLAYBACK);
    ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
    RECT client{}, window{};
    GetClientRect(List(), &client);
    GetWindowRect(List(), &window);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const uint16_t trough = PixelAt(dlg->m_hWnd, POINT{window.right - 1 - bar / 2, window.bottom - 2});
    ASSERT_NE(trough, PixelAt(dlg->m_hWnd, POINT{window.left + 1, window.bottom - 2})) << "the bar is shown";

    std::wstring row(static_cast<size_t>(SendMessageW(List(), LB_GETTEXTLEN, 0, 0)), L'\0');
    SendMessageW(List(), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(row.data()));
    HDC dc = GetDC(List());
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(List(), WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    wchar_t widest = L'0';
    SIZE most{};
    for (wchar_t digit = L'0'; digit <= L'9'; ++digit) {
      SIZE size{};
      GetTextExtentPoint32W(dc, &digit, 1, &size);
      if (size.cx > most.cx) most = size, widest = digit;
    }
    for (wchar_t& c : row)
      if (c >= L'0' && c <= L'9') c = widest;
    RECT text{};
    DrawTextW(dc, row.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(List(), dc);
    // The rows lie inside the border, left of the bar, and keep two pixels either side of the text.
    const int room = client.right - 2 - bar - 4;
    EXPECT_LE(text.right - text.left, room) << Util::ApiStringToUtf8(row);
    Tap(IDC_BUTTON_CANCEL);
  }
}

// One record leaves no reason for a bar: the selected row's highlight runs to the list's border.
TEST_F(MainDialogRecordsTest, ASelectedRowOfAShortListSpansTheList) {
  const ULONGLONG t0 = 129'445'000'000'000'000ULL;
  for (const Turn& turn : kTurns) {
    SCOPED_TRACE(turn.label);
    UsePanel(turn.panel, turn.rotation);
    WriteCapture("r1000.cpt", t0, t0 + kHour / 60);
    Open();
    Tap(IDC_BUTTON_PLAYBACK);
    ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
    ASSERT_EQ(dlg->SendDlgItemMessage(IDC_LIST_RECORDS, LB_GETCURSEL), 0);
    RECT window{};
    GetWindowRect(List(), &window);
    const int y = window.top + 1 + 10;  // inside the first row, which is higher than 20 pixels
    const uint16_t highlight = PixelAt(dlg->m_hWnd, POINT{window.left + 1, y});
    EXPECT_NE(highlight, PixelAt(dlg->m_hWnd, POINT{window.left + 1, window.bottom - 2})) << "the row is highlighted";
    EXPECT_EQ(PixelAt(dlg->m_hWnd, POINT{window.right - 2, y}), highlight) << "at the list's right border";
    Tap(IDC_BUTTON_CANCEL);
  }
}

TEST_F(MainDialogRecordsTest, TheTreeIsListedOnExpansionAndOkReturnsToThePage) {
  fs::create_directories(root / "Storage Card" / "Video");
  Open();
  dlg->SwitchInterface(IM_StorageSettings);
  dlg->SetFolderSelectionMode(0);
  dlg->SelectTreeViewPath("\\Storage Card");
  dlg->SelectionPurpose = SP_StorageLocation;
  dlg->SwitchInterface(IM_FolderSelect);
  EXPECT_TRUE(Visible(*dlg, IDC_TREE));

  HWND tree = dlg->GetDlgItem(IDC_TREE)->m_hWnd;
  HTREEITEM card = TreeView_GetSelection(tree);
  ASSERT_NE(card, nullptr);
  SendMessageW(tree, WM_KEYDOWN, VK_RIGHT, 0);  // the user opens the folder
  HTREEITEM video = TreeView_GetChild(tree, card);
  ASSERT_NE(video, nullptr);
  TreeView_SelectItem(tree, video);
  EXPECT_EQ(dlg->GetSelectedTreeViewPath(), "\\Storage Card\\Video");

  Tap(IDC_BUTTON_OK);
  EXPECT_EQ(dlg->currMode, static_cast<unsigned>(IM_StorageSettings));
  EXPECT_EQ(dlg->SelectionPurpose, SP_StorageLocation);
}

}  // namespace
