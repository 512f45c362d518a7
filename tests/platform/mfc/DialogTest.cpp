// CDialog on the dialog manager: the modal run with OnInitDialog, data exchange subclassing a
// control into an owner-drawn button, OK and Cancel, the pre-translate chain through a child page,
// and modeless child dialogs.
#include "MfcTestSupport.h"

#include <algorithm>
#include <memory>

namespace {

constexpr UINT kPing = WM_APP + 5;

// A push button taken over as an owner-drawn one, as the program's icon buttons are: the hook
// turns the type into BS_OWNERDRAW before the object gets the window's messages.
class DrawnButton : public CButton {
 public:
  void PreSubclassWindow() override {
    const bool routed = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc;
    Note(std::string("PreSubclassWindow") + (routed ? " routed" : " unrouted"));
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  }
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    Note("DrawItem " + std::to_string(item->CtlID) + (item->hwndItem == m_hWnd ? " own" : " other") +
         (item->hDC ? " dc" : " nodc"));
  }
  BOOL clickTaken = FALSE;  // what the reflected click answers: TRUE keeps it from the parent

 protected:
  LRESULT OnPing(WPARAM wParam, LPARAM) {
    Note("button ping " + std::to_string(wParam));
    return 77;
  }
  BOOL OnReflectedClick() {
    Note("button click");
    return clickTaken;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrawnButton, CButton)
  ON_MESSAGE(kPing, &DrawnButton::OnPing)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &DrawnButton::OnReflectedClick)
END_MESSAGE_MAP()

class MainDlg : public CDialog {
 public:
  MainDlg() : CDialog(kMainTemplate) {}
  DrawnButton button;
  int ddxId = kDrawButton;             // the control the exchange binds (a missing id fails it)
  std::function<void(MainDlg&)> atInit;  // runs at the end of OnInitDialog

  BOOL OnInitDialog() override {
    BOOL focus = CDialog::OnInitDialog();
    Note("OnInitDialog");
    if (atInit) atInit(*this);
    return focus;
  }
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, ddxId, button);
  }
  void OnOK() override {
    Note("OnOK");
    CDialog::OnOK();
  }

 protected:
  void OnGo() { Note("parent click"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainDlg, CDialog)
  ON_BN_CLICKED(kDrawButton, &MainDlg::OnGo)
END_MESSAGE_MAP()

using MfcDialogTest = MfcTest;

TEST_F(MfcDialogTest, ModalDialogEndsWithTheResultOfOkCancelOrEndDialog) {
  // Each case acts from OnInitDialog, or from the modal loop's first idle turn for keys.
  struct Case {
    const char* label;
    std::function<void(MainDlg&)> act;
    bool fromLoop;
    INT_PTR result;
    bool okHandler;
  };
  const std::vector<Case> cases = {
      {"IDOK command", [](MainDlg& d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }, false, IDOK,
       true},
      {"IDCANCEL command", [](MainDlg& d) { d.PostMessage(WM_COMMAND, IDCANCEL, 0); }, false, IDCANCEL, false},
      {"Escape key", [](MainDlg&) { ce::desktop::KeyPress(VK_ESCAPE); }, true, IDCANCEL, false},
      {"Enter on the default button",
       [](MainDlg& d) {
         d.GetDlgItem(IDOK)->SetFocus();
         ce::desktop::KeyPress(VK_RETURN);
       },
       true, IDOK, true},
      {"EndDialog inside OnInitDialog", [](MainDlg& d) { d.EndDialog(7); }, false, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Journal().clear();
    MainDlg dialog;
    HWND seen = nullptr;
    dialog.atInit = [&](MainDlg& d) {
      seen = d.m_hWnd;
      EXPECT_EQ(CWnd::FromHandlePermanent(d.m_hWnd), &d);
      if (!c.fromLoop) {
        c.act(d);
        return;
      }
      RunStepsWhenIdle();
      steps.push_back([&] { c.act(d); });
    };
    EXPECT_EQ(dialog.DoModal(), c.result);
    ce::desktop::SetIdleHook(nullptr, nullptr);
    std::vector<std::string> expected = {"PreSubclassWindow unrouted", "OnInitDialog"};
    if (c.okHandler) expected.push_back("OnOK");
    std::vector<std::string> journal = Journal();
    std::erase_if(journal, [](const std::string& line) { return line.rfind("DrawItem", 0) == 0; });
    EXPECT_EQ(journal, expected);
    // The window went with the run, and the objects let go of their windows.
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.button.m_hWnd, nullptr);
  }
}

TEST_F(MfcDialogTest, UnknownTemplateGivesMinusOneAndNoInit) {
  ce::UnregisterDialogTemplate(kMainTemplate);
  MainDlg dialog;
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(MfcDialogTest, DataExchangeSubclassesTheControlIntoTheOwnerDrawnButton) {
  MainDlg dialog;
  dialog.atInit = [this](MainDlg& d) {
    HWND control = GetDlgItem(d.m_hWnd, kDrawButton);
    EXPECT_EQ(d.button.m_hWnd, control);
    EXPECT_EQ(CWnd::FromHandle(control), &d.button);
    EXPECT_EQ(d.GetDlgItem(kDrawButton), &d.button);
    EXPECT_EQ(d.button.GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_OWNERDRAW));
    // Messages reach the object; the rest still reaches the control's own procedure.
    EXPECT_EQ(d.button.SendMessage(kPing, 5, 0), 77);
    d.button.SetWindowText(L"icon");
    wchar_t text[16] = {};
    d.button.GetWindowText(text, 16);
    EXPECT_STREQ(text, L"icon");
    // A second exchange leaves the subclassed control as it is.
    EXPECT_TRUE(d.UpdateData(FALSE));
    EXPECT_EQ(d.button.m_hWnd, control);
    // Once the dialog shows: painting asks the dialog, which reflects the request to the button;
    // a click reaches the button first, then (not taken) the dialog; taken, only the button.
    RunStepsWhenIdle();
    steps.push_back([&d] {
      Journal().push_back("shown");
      d.button.Invalidate();
      d.button.UpdateWindow();
      d.button.SendMessage(BM_CLICK);
      d.button.clickTaken = TRUE;
      d.button.SendMessage(BM_CLICK);
      d.EndDialog(IDCANCEL);
    });
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ce::desktop::SetIdleHook(nullptr, nullptr);
  std::vector<std::string> journal = Journal();
  journal.erase(journal.begin(), std::find(journal.begin(), journal.end(), "shown"));
  auto count = [&](const std::string& line) { return std::count(journal.begin(), journal.end(), line); };
  EXPECT_GE(count("DrawItem 1000 own dc"), 1);
  EXPECT_EQ(count("DrawItem 1000 other dc") + count("DrawItem 1000 own nodc"), 0);
  EXPECT_EQ(count("button click"), 2);
  EXPECT_EQ(count("parent click"), 1);
  auto first = std::find(journal.begin(), journal.end(), "button click");
  ASSERT_NE(first, journal.end());
  EXPECT_EQ(*(first + 1), "parent click");
}

TEST_F(MfcDialogTest, ExchangeWithAMissingControlFailsAndLeavesTheObjectUnattached) {
  MainDlg dialog;
  dialog.ddxId = 4444;
  bool exchanged = true;
  dialog.atInit = [&](MainDlg& d) {
    exchanged = d.UpdateData(FALSE);
    d.EndDialog(IDCANCEL);
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(exchanged);
  EXPECT_EQ(dialog.button.m_hWnd, nullptr);
}

// ---- The pre-translate chain through a child page ---------------------------------------------

// The edit inside the page, as an object: records the keys that reach it.
class KeyEdit : public CWnd {
 protected:
  afx_msg void OnKeyDown(UINT key, UINT, UINT) {
    Note("edit key " + std::to_string(key));
    Default();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyEdit, CWnd)
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// A page hands keys to its host first, as the stacked settings pages do.
class Page : public CDialog {
 public:
  Page() : CDialog(kChildTemplate) {}
  KeyEdit edit;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kPageEdit, edit); }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CDialog::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN) Note("page " + std::to_string(msg->wParam));
    if (GetParent()->PreTranslateMessage(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  void OnOK() override {}
  void OnCancel() override {}
};

// The host turns the left arrow into the up arrow and swallows F2.
class Host : public CDialog {
 public:
  Host() : CDialog(kMainTemplate) {}
  Page page;
  std::function<void()> script;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    EXPECT_TRUE(page.Create(kChildTemplate, this));
    if (script) script();
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
      if (msg->message == WM_KEYDOWN) Note("host " + std::to_string(msg->wParam));
      if (msg->wParam == VK_F2) return TRUE;
      if (msg->wParam == VK_LEFT) msg->wParam = VK_UP;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

TEST_F(MfcDialogTest, KeysInsideAPageGoThroughPageThenHostOnceAndArriveRewritten) {
  Host host;
  host.script = [&] {
    RunStepsWhenIdle();
    steps.push_back([&] {
      host.page.edit.SetFocus();
      ce::desktop::KeyPress(VK_LEFT);
    });
    steps.push_back([] { ce::desktop::KeyPress(VK_F2); });
    steps.push_back([&] { host.EndDialog(IDCANCEL); });
  };
  EXPECT_EQ(host.DoModal(), IDCANCEL);
  ce::desktop::SetIdleHook(nullptr, nullptr);
  // Left: the page, then the host, whose dialog handling takes it (so the host is not asked a
  // second time on the way up); the edit gets it as Up. F2: swallowed by the host.
  const std::vector<std::string> expected = {
      "page " + std::to_string(VK_LEFT), "host " + std::to_string(VK_LEFT), "edit key " + std::to_string(VK_UP),
      "page " + std::to_string(VK_F2), "host " + std::to_string(VK_F2)};
  EXPECT_EQ(Journal(), expected);
}

// ---- Modeless child dialogs ---------------------------------------------------------------------

class TrackedPage : public Page {
 public:
  bool* destroyed = nullptr;
  void PostNcDestroy() override {
    Note("PostNcDestroy");
    if (destroyed) *destroyed = true;
  }

 protected:
  afx_msg void OnDestroy() {
    Note("OnDestroy");
    CDialog::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TrackedPage, Page)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(MfcDialogTest, ModelessChildDialogIsCreatedUnderItsParentAndLetsGoWhenDestroyed) {
  HWND parent = TopLevel(0, 0, 240, 300);
  CWnd host;
  ASSERT_TRUE(host.Attach(parent));

  TrackedPage page;
  ASSERT_TRUE(page.Create(kChildTemplate, &host));
  HWND window = page.m_hWnd;
  EXPECT_EQ(GetParent(window), parent);
  EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(page.edit.m_hWnd, GetDlgItem(window, kPageEdit));
  // A second Create of an object that has its window is refused.
  EXPECT_FALSE(page.Create(kChildTemplate, &host));

  EXPECT_TRUE(page.DestroyWindow());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(page.m_hWnd, nullptr);
  EXPECT_EQ(page.edit.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"OnDestroy", "PostNcDestroy"}));

  // Destroying the parent takes the page with it; an object deleted with a live window takes
  // the window along.
  Journal().clear();
  bool destroyed = false;
  {
    TrackedPage second;
    second.destroyed = &destroyed;
    ASSERT_TRUE(second.Create(kChildTemplate, &host));
    auto third = std::make_unique<Page>();
    ASSERT_TRUE(third->Create(kChildTemplate, &host));
    HWND thirdWindow = third->m_hWnd;
    third.reset();
    EXPECT_FALSE(IsWindow(thirdWindow));
    EXPECT_EQ(CWnd::FromHandlePermanent(thirdWindow), nullptr);
    host.DestroyWindow();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(second.m_hWnd, nullptr);
  }
  EXPECT_EQ(host.m_hWnd, nullptr);
}

}  // namespace
