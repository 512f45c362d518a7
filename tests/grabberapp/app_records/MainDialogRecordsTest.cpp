// The records list and the tree inside the real main dialog, through its buttons and message map:
// Playback shows the rows, Delete removes a record after the confirmation, Cancel goes back to the
// menu; the tree is listed on the user's expansion and OK returns to the page that opened it.
#include <gtest/gtest.h>

#include "CaptureFile.h"
#include "MainDialogTestSupport.h"

namespace {

using app_test::MainDialogTest;
using app_test::TestDialog;
namespace fs = std::filesystem;

class MainDialogRecordsTest : public MainDialogTest {
 protected:
  void Open() {
    dlg = std::make_unique<TestDialog>();
    ASSERT_TRUE(dlg->Create(IDD_GRABBERAPP_DIALOG, nullptr));
    Advance(CGrabberAppDlg::kStartTimerPeriod);
    Pump(200);
    ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_MainMenu));
  }
  void TearDown() override {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    MainDialogTest::TearDown();
  }
  void WriteCapture(const std::string& name, ULONGLONG start, ULONGLONG end) {
    CptHeader header = CptHeader::Make(false, 64, 48, 100000, start);
    header.endTime = end;
    fs::create_directories(storage);
    std::ofstream(storage / name, std::ios::binary).write(reinterpret_cast<const char*>(&header), sizeof header);
  }
  int Rows() const { return static_cast<int>(dlg->SendDlgItemMessage(IDC_LIST_RECORDS, LB_GETCOUNT)); }
  void Tap(int id) {
    TapControl(*dlg, id);
    Pump(200);
  }

  std::unique_ptr<TestDialog> dlg;
};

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
