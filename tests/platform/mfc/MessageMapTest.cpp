// Message maps: which handler a message reaches, with what arguments and result, through a
// class and its base; commands, notifications and window messages.
#include "MfcTestSupport.h"

namespace {

// Neither message map has an entry for kUnmapped, so sending it finds no handler in MapDlg or
// BaseDlg, and the test expects a result of 0 with nothing noted.
constexpr UINT kRoutineMessage = WM_USER + 13;
constexpr UINT kBaseMessage = WM_USER + 14;
constexpr UINT kUnmapped = WM_USER + 15;
// No item in the main template has this id, so every notification that carries it is an NMHDR the
// test builds by hand.
constexpr int kTree = 1013;
// Notification codes are negative numbers held in the unsigned NMHDR::code, hence the casts.
// kOtherCode differs from kExpanding by one, so an entry keyed on the code must pass it by.
constexpr UINT kExpanding = static_cast<UINT>(-405);
constexpr UINT kOtherCode = static_cast<UINT>(-406);

class BaseDlg : public CDialog {
 public:
  BaseDlg() : CDialog(kMainTemplate) {}

 protected:
  // Notes before chaining to CDialog, so when MapDlg::OnSize calls this, the journal reads the
  // derived line first and "base OnSize" second.
  afx_msg void OnSize(UINT type, int cx, int cy) {
    Note("base OnSize");
    CDialog::OnSize(type, cx, cy);
  }
  // Reachable from a MapDlg only through the base map, because MapDlg's own map has no
  // kBaseMessage entry. The 14 comes back as SendMessage's result.
  LRESULT OnBase(WPARAM, LPARAM) {
    Note("base message");
    return 14;
  }
  DECLARE_MESSAGE_MAP()
};
// A lookup that misses BaseDlg's entries goes on into CDialog's map.
BEGIN_MESSAGE_MAP(BaseDlg, CDialog)
  ON_WM_SIZE()
  ON_MESSAGE(kBaseMessage, &BaseDlg::OnBase)
END_MESSAGE_MAP()

class MapDlg : public BaseDlg {
 protected:
  // MapDlg's own ON_WM_SIZE entry is found before BaseDlg's. The base handler runs only because
  // this one calls it. For example, MoveWindow(0, 0, 180, 150) notes "OnSize 0 180x150" and then
  // "base OnSize".
  afx_msg void OnSize(UINT type, int cx, int cy) {
    Note("OnSize " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    BaseDlg::OnSize(type, cx, cy);
  }
  afx_msg void OnTimer(UINT_PTR id) { Note("OnTimer " + std::to_string(id)); }
  void OnGo() { Note("OnGo"); }
  // The 9 stored in *result is what SendMessage(WM_NOTIFY, ...) returns to the sender.
  void OnNotifyTree(NMHDR* header, LRESULT* result) {
    Note("OnNotify " + std::to_string(header->idFrom));
    *result = 9;
  }
  // Same code as the tree entry but keyed on kGoButton. Later it runs after the reflected button
  // handler declines with FALSE, and its 9 replaces the button's 4.
  void OnNotifyGo(NMHDR*, LRESULT* result) {
    Note("parent notify");
    *result = 9;
  }
  // The note gets " missing" when either pointer is null. The stock black brush is the value the
  // second test compares against for a parent answer.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    Note("parent CtlColor " + std::to_string(kind) + (dc && control ? "" : " missing"));
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  }
  // wParam and lParam arrive unchanged. A send of (3, 4) notes "OnRoutine 3 4" and returns 1139.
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
  ON_NOTIFY(kExpanding, kGoButton, &MapDlg::OnNotifyGo)
  ON_WM_CTLCOLOR()
  ON_MESSAGE(kRoutineMessage, &MapDlg::OnRoutine)
END_MESSAGE_MAP()

// A control that answers its own colours, notifications and clicks, as the icon buttons do.
class ReflectButton : public CButton {
 public:
  // Left null, the control answers nothing and the parent's OnCtlColor answers instead, as the
  // second case of the reflection test shows.
  HBRUSH brush = nullptr;
  // Returned by the _EX reflect handler. TRUE keeps the notification at the button; FALSE lets the
  // dialog's ON_NOTIFY entry for kGoButton run after it.
  BOOL notifyTaken = TRUE;

 protected:
  // The reflected handler gets no control pointer, because the object is the control. For
  // WM_CTLCOLORBTN the test expects kind 3.
  HBRUSH CtlColor(CDC* dc, UINT kind) {
    Note("CtlColor " + std::to_string(kind) + (dc ? "" : " missing"));
    return brush;
  }
  // *result = 4 becomes the send's result only while notifyTaken is TRUE.
  BOOL OnReflectedNotify(NMHDR*, LRESULT* result) {
    Note("button notify");
    *result = 4;
    return notifyTaken;
  }
  // Plain ON_CONTROL_REFLECT: the test expects only "button click" and no OnGo, so the parent's
  // BN_CLICKED entry does not run while the button is subclassed.
  void OnReflectedClick() { Note("button click"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectButton, CButton)
  ON_WM_CTLCOLOR_REFLECT()
  ON_NOTIFY_REFLECT_EX(kExpanding, &ReflectButton::OnReflectedNotify)
  ON_CONTROL_REFLECT(BN_CLICKED, &ReflectButton::OnReflectedClick)
END_MESSAGE_MAP()

class MessageMapTest : public MfcTest {
 protected:
  // Pump drains the messages that Create queued, and clearing the journal afterwards leaves each
  // test with only what it causes itself.
  void SetUp() override {
    MfcTest::SetUp();
    ASSERT_TRUE(dialog.Create(kMainTemplate));
    Pump();
    Journal().clear();
  }
  // The window is destroyed before the base TearDown unregisters the templates and deletes the
  // temporary maps.
  void TearDown() override {
    dialog.DestroyWindow();
    MfcTest::TearDown();
  }
  MapDlg dialog;
};

TEST_F(MessageMapTest, EachMessageReachesItsHandlerWithItsArgumentsAndResult) {
  // Fields are hwndFrom, idFrom and code. fromTree matches an entry on both keys, otherCode misses
  // on the code, and otherId misses on the id.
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
  // The journal is cleared per case, so each expected list covers that one send only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Journal().clear();
    EXPECT_EQ(c.send(), c.result);
    EXPECT_EQ(Journal(), c.journal);
  }
}

TEST_F(MessageMapTest, ControlMessagesReachTheSubclassedControlBeforeTheParent) {
  ReflectButton button;
  // From here the kGoButton window's messages go first through ReflectButton's map.
  ASSERT_TRUE(button.SubclassDlgItem(kGoButton, &dialog));
  HWND go = button.m_hWnd;
  // The placeholder has no CWnd object subclassing it, so its colour message reaches only the
  // dialog, noted with kind 6.
  HWND placeholder = GetDlgItem(dialog.m_hWnd, kPlaceholder);
  // The device context is only a non-null value to pass along; it is released before the
  // unsubclass.
  HDC dc = GetDC(go);
  HBRUSH own = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH parents = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  NMHDR fromGo{go, static_cast<UINT_PTR>(kGoButton), kExpanding};
  auto colour = [&](UINT message, HWND control) {
    return dialog.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  };
  // fromGo names the subclassed button as sender, both by handle and by id kGoButton.
  auto notify = [&] { return dialog.SendMessage(WM_NOTIFY, kGoButton, reinterpret_cast<LPARAM>(&fromGo)); };
  struct Case {
    const char* label;
    std::function<LRESULT()> send;
    LRESULT result;
    std::vector<std::string> journal;
  };
  const std::vector<Case> cases = {
      {"colour answered by the control", [&] { button.brush = own; return colour(WM_CTLCOLORBTN, go); },
       reinterpret_cast<LRESULT>(own), {"CtlColor 3"}},
      {"no brush from the control: the parent answers",
       [&] { button.brush = nullptr; return colour(WM_CTLCOLORBTN, go); }, reinterpret_cast<LRESULT>(parents),
       {"CtlColor 3", "parent CtlColor 3"}},
      {"colour of a control without an object", [&] { return colour(WM_CTLCOLORSTATIC, placeholder); },
       reinterpret_cast<LRESULT>(parents), {"parent CtlColor 6"}},
      {"notification taken by the control", [&] { button.notifyTaken = TRUE; return notify(); }, 4,
       {"button notify"}},
      {"notification passed on to the parent", [&] { button.notifyTaken = FALSE; return notify(); }, 9,
       {"button notify", "parent notify"}},
      {"click kept by the control", [&] { return button.SendMessage(BM_CLICK); }, 0, {"button click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Journal().clear();
    EXPECT_EQ(c.send(), c.result);
    EXPECT_EQ(Journal(), c.journal);
  }
  // Released before unsubclassing, while go is still valid.
  ReleaseDC(go, dc);
  // Unsubclassed, the control is the parent's business alone again.
  EXPECT_EQ(button.UnsubclassWindow(), go);
  Journal().clear();
  // With the object detached, the click's BN_CLICKED reaches the dialog's OnGo entry.
  SendMessageW(go, BM_CLICK, 0, 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"OnGo"}));
}

TEST_F(MessageMapTest, TimerReachesOnTimerWithItsIdOnTheTestClock) {
  // Advance moves the test clock. After 499 of the 500 ms nothing fires, and the next 1 ms brings
  // exactly one WM_TIMER.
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
  // After KillTimer, another 1000 ms adds nothing, so only the single line noted earlier remains.
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(MessageMapTest, HandleMapsGiveTheObjectOrATemporaryThatNeverOwnsTheWindow) {
  HWND go = GetDlgItem(dialog.m_hWnd, kGoButton);
  // The button has no attached object, so FromHandle makes a temporary while FromHandlePermanent
  // finds none.
  CWnd* temp = CWnd::FromHandle(go);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(go), nullptr);
  EXPECT_EQ(temp, CWnd::FromHandle(go));  // one temporary per window
  EXPECT_EQ(temp->GetParent(), &dialog);
  EXPECT_EQ(dialog.GetDlgItem(kGoButton), temp);
  EXPECT_EQ(dialog.GetDlgItem(4444), nullptr);
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  // A button's temporary is a button object; another control's is a plain window object.
  EXPECT_NE(dynamic_cast<CButton*>(temp), nullptr);
  EXPECT_EQ(dynamic_cast<CButton*>(dialog.GetDlgItem(kPlaceholder)), nullptr);
  // Deleting the temporaries frees only the objects; the window they wrapped stays alive.
  CWnd::DeleteTempMap();
  EXPECT_TRUE(IsWindow(go));
  // A window has one object: a second one cannot take it.
  CWnd other;
  // The dialog's handle already belongs to `dialog`, so both Attach and SubclassWindow refuse it
  // and the permanent map still points at `dialog`.
  EXPECT_FALSE(other.Attach(dialog.m_hWnd));
  EXPECT_FALSE(other.SubclassWindow(dialog.m_hWnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(dialog.m_hWnd), &dialog);
}

}  // namespace
