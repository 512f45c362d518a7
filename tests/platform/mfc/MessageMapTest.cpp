// Message maps: which handler a message reaches, with what arguments and result, through a
// class and its base; commands, notifications and window messages.
#include "MfcTestSupport.h"

namespace {

constexpr UINT kRoutineMessage = WM_USER + 13;
constexpr UINT kBaseMessage = WM_USER + 14;
constexpr UINT kUnmapped = WM_USER + 15;
constexpr int kTree = 1013;
constexpr UINT kExpanding = static_cast<UINT>(-405);
constexpr UINT kOtherCode = static_cast<UINT>(-406);

class BaseDlg : public CDialog {
 public:
  BaseDlg() : CDialog(kMainTemplate) {}

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy) {
    Note("base OnSize");
    CDialog::OnSize(type, cx, cy);
  }
  LRESULT OnBase(WPARAM, LPARAM) {
    Note("base message");
    return 14;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseDlg, CDialog)
  ON_WM_SIZE()
  ON_MESSAGE(kBaseMessage, &BaseDlg::OnBase)
END_MESSAGE_MAP()

class MapDlg : public BaseDlg {
 protected:
  afx_msg void OnSize(UINT type, int cx, int cy) {
    Note("OnSize " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    BaseDlg::OnSize(type, cx, cy);
  }
  afx_msg void OnTimer(UINT_PTR id) { Note("OnTimer " + std::to_string(id)); }
  void OnGo() { Note("OnGo"); }
  void OnNotifyTree(NMHDR* header, LRESULT* result) {
    Note("OnNotify " + std::to_string(header->idFrom));
    *result = 9;
  }
  LRESULT OnRoutine(WPARAM wParam, LPARAM lParam) {
    Note("OnRoutine " + std::to_string(wParam) + " " + std::to_string(lParam));
    return 1139;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MapDlg, BaseDlg)
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_BN_CLICKED(kGoButton, &MapDlg::OnGo)
  ON_NOTIFY(kExpanding, kTree, &MapDlg::OnNotifyTree)
  ON_MESSAGE(kRoutineMessage, &MapDlg::OnRoutine)
END_MESSAGE_MAP()

class MessageMapTest : public MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    ASSERT_TRUE(dialog.Create(kMainTemplate));
    Pump();
    Journal().clear();
  }
  void TearDown() override {
    dialog.DestroyWindow();
    MfcTest::TearDown();
  }
  MapDlg dialog;
};

TEST_F(MessageMapTest, EachMessageReachesItsHandlerWithItsArgumentsAndResult) {
  NMHDR fromTree{nullptr, static_cast<UINT_PTR>(kTree), kExpanding};
  NMHDR otherCode{nullptr, static_cast<UINT_PTR>(kTree), kOtherCode};
  NMHDR otherId{nullptr, static_cast<UINT_PTR>(kTree + 1), kExpanding};
  struct Case {
    const char* label;
    std::function<LRESULT()> send;
    LRESULT result;
    std::vector<std::string> journal;
  };
  const std::vector<Case> cases = {
      // The class's own entry runs first and calls its base's handler itself.
      {"WM_SIZE", [&] { dialog.MoveWindow(0, 0, 180, 150); return LRESULT{0}; }, 0,
       {"OnSize 0 180x150", "base OnSize"}},
      {"user message", [&] { return dialog.SendMessage(kRoutineMessage, 3, 4); }, 1139, {"OnRoutine 3 4"}},
      {"base class entry", [&] { return dialog.SendMessage(kBaseMessage); }, 14, {"base message"}},
      {"unmapped message", [&] { return dialog.SendMessage(kUnmapped); }, 0, {}},
      {"BN_CLICKED of a mapped button", [&] { return GetDlgItem(dialog.m_hWnd, kGoButton) ? SendMessageW(GetDlgItem(dialog.m_hWnd, kGoButton), BM_CLICK, 0, 0) : -1; },
       0, {"OnGo"}},
      {"another notification code of the button",
       [&] { return dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kGoButton, BN_SETFOCUS), 0); }, 0, {}},
      {"WM_NOTIFY code and id", [&] { return dialog.SendMessage(WM_NOTIFY, kTree, reinterpret_cast<LPARAM>(&fromTree)); },
       9, {"OnNotify 1013"}},
      {"WM_NOTIFY other code", [&] { return dialog.SendMessage(WM_NOTIFY, kTree, reinterpret_cast<LPARAM>(&otherCode)); },
       0, {}},
      {"WM_NOTIFY other id",
       [&] { return dialog.SendMessage(WM_NOTIFY, kTree + 1, reinterpret_cast<LPARAM>(&otherId)); }, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Journal().clear();
    EXPECT_EQ(c.send(), c.result);
    EXPECT_EQ(Journal(), c.journal);
  }
}

TEST_F(MessageMapTest, TimerReachesOnTimerWithItsIdOnTheTestClock) {
  ASSERT_NE(dialog.SetTimer(5678, 500, nullptr), 0u);
  Advance(499);
  Pump();
  EXPECT_TRUE(Journal().empty());
  Advance(1);
  Pump();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"OnTimer 5678"}));
  EXPECT_TRUE(dialog.KillTimer(5678));
  Advance(1000);
  Pump();
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(MessageMapTest, HandleMapsGiveTheObjectOrATemporaryThatNeverOwnsTheWindow) {
  HWND go = GetDlgItem(dialog.m_hWnd, kGoButton);
  CWnd* temp = CWnd::FromHandle(go);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(go), nullptr);
  EXPECT_EQ(temp, CWnd::FromHandle(go));  // one temporary per window
  EXPECT_EQ(temp->GetParent(), &dialog);
  EXPECT_EQ(dialog.GetDlgItem(kGoButton), temp);
  EXPECT_EQ(dialog.GetDlgItem(4444), nullptr);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  CWnd::DeleteTempMap();
  EXPECT_TRUE(IsWindow(go));
  // A window has one object: a second one cannot take it.
  CWnd other;
  EXPECT_FALSE(other.Attach(dialog.m_hWnd));
  EXPECT_FALSE(other.SubclassWindow(dialog.m_hWnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
}

}  // namespace
