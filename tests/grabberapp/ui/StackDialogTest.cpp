// The stacked dialog framework on a real host dialog: page creation and placement, the hook
// order of every switch, hiding, destruction with the host window, the page's key hand-over to
// the host, and the assertions of the framework's checks.
#include "UiTestSupport.h"

#include "StackDialog.h"

#include <map>

namespace {

constexpr UINT kHostTemplate = 9701;
constexpr UINT kBareHostTemplate = 9702;  // without the placeholder
constexpr UINT kPageA = 9711;
constexpr UINT kPageB = 9712;
constexpr UINT kPageC = 9713;
constexpr UINT kBadPage = 9719;    // styled against the rules
constexpr UINT kNoTemplate = 9799; // no template registered
constexpr int kPageEdit = 2000;
constexpr DWORD kPageStyle = 0x48080040;  // WS_CHILD | WS_DISABLED | WS_SYSMENU | DS_SETFONT

std::string Name(UINT id) {
  switch (id) {
    case kPageA: return "A";
    case kPageB: return "B";
    case kPageC: return "C";
    default: return std::to_string(id);
  }
}

class TestPage : public TStackedPage {
 public:
  TestPage(UINT id, CWnd* parent) : TStackedPage(id, parent), id_(id) {}
  ~TestPage() override { Note(Name(id_) + " deleted"); }
  void OnSetActive() override { Note(Name(id_) + " SetActive"); }
  void OnKillActive() override { Note(Name(id_) + " KillActive"); }
  void OnPageCreated() override {
    Note(Name(id_) + " Created enabled=" + std::to_string(IsWindowEnabled() != 0) +
         " visible=" + std::to_string(IsWindowVisible() != 0));
  }
  void OnPageDestroy() override { Note(Name(id_) + " Destroy window=" + std::to_string(::IsWindow(m_hWnd) != 0)); }
  // Public for the key tests.
  using TStackedPage::PreTranslateMessage;
  bool ok = false, cancel = false;

 protected:
  afx_msg void OnShowWindow(BOOL show, UINT status) {
    Note(Name(id_) + (show ? " shown" : " hidden"));
    TStackedPage::OnShowWindow(show, status);
  }
  afx_msg void OnPaint() {
    Note(Name(id_) + " painted");
    TStackedPage::OnPaint();
  }
  DECLARE_MESSAGE_MAP()

 private:
  UINT id_;
};

BEGIN_MESSAGE_MAP(TestPage, TStackedPage)
  ON_WM_SHOWWINDOW()
  ON_WM_PAINT()
END_MESSAGE_MAP()

class TestHost : public TStackedDialog {
 public:
  explicit TestHost(UINT templateId = kHostTemplate) : TStackedDialog(templateId, nullptr) {}
  bool nullPage = false;   // CreatePage hands out nothing
  bool consumeKeys = false;  // take key presses and releases
  int calls = 0;             // PreTranslateMessage calls
  int keys = 0;              // of them with a key press or release

  using TStackedDialog::activatePage;
  using TStackedDialog::deactivatePage;
  using TStackedDialog::destroyPageDialog;
  std::list<StackedPageEntry>& Pages() { return m_pages; }

  BOOL PreTranslateMessage(MSG* msg) override {
    ++calls;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP;
    keys += key;
    return key && consumeKeys;
  }

 protected:
  TStackedPage* CreatePage(UINT id) override { return nullPage ? nullptr : new TestPage(id, this); }
  void OnPageChanged(UINT id, BOOL active) override { Note("host " + Name(id) + (active ? " on" : " off")); }
};

class StackDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    auto placeholder = Item(WC_STATICW, 1042, WS_DISABLED, 7, 25, 141, 133);
    auto ok = Item(WC_BUTTONW, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 250, 60, 25, L"OK");
    ce::RegisterDialogTemplate(kHostTemplate, Template({placeholder, ok}, WS_POPUP | WS_VISIBLE, 0, 30, 240, 290));
    ce::RegisterDialogTemplate(kBareHostTemplate, Template({ok}, WS_POPUP | WS_VISIBLE, 0, 30, 240, 290));
    auto edit = Item(WC_EDITW, kPageEdit, WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20);
    for (UINT id : {kPageA, kPageB, kPageC}) {
      ce::RegisterDialogTemplate(id, Template({edit}, kPageStyle, 0, 0, 180 + static_cast<int>(id - kPageA), 150));
    }
    ce::RegisterDialogTemplate(kBadPage, Template({edit}, WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 100, 100));
  }
  void TearDown() override {
    for (UINT id : {kHostTemplate, kBareHostTemplate, kPageA, kPageB, kPageC, kBadPage})
      ce::UnregisterDialogTemplate(id);
    UiTest::TearDown();
  }
  // A host with pages A, B and C added.
  void Open(TestHost& host) {
    ASSERT_TRUE(host.Create(host.m_nIDHelp, nullptr));
    for (UINT id : {kPageA, kPageB, kPageC}) host.AddPage(id);
    Pump();
    Journal().clear();
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> got = Journal();
    Journal().clear();
    return got;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

// A page is created hidden, placed at the placeholder's top-left with its template's size, then
// enabled and told; the host lets the keyboard navigation into its pages.
TEST_F(StackDialogTest, AddPagePlacesAnEnabledHiddenPage) {
  TestHost host;
  ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
  EXPECT_NE(host.GetExStyle() & WS_EX_CONTROLPARENT, 0u);
  StackedPageEntry* entry = host.AddPage(kPageB);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Take(), (Lines{"B Created enabled=1 visible=0"}));
  EXPECT_TRUE(entry->m_bCreated);
  EXPECT_FALSE(entry->m_bActive);
  EXPECT_EQ(entry->id, kPageB);
  EXPECT_EQ(entry->owner, &host);
  ASSERT_NE(entry->m_pDialog, nullptr);
  const RECT page = WindowRect(entry->m_pDialog->m_hWnd);
  const RECT placeholder = WindowRect(::GetDlgItem(host.m_hWnd, 1042));
  EXPECT_EQ(page.left, placeholder.left);
  EXPECT_EQ(page.top, placeholder.top);
  // The page's template has DS_SETFONT: its size is in dialog units.
  RECT size{0, 0, 181, 150};
  ASSERT_TRUE(::MapDialogRect(entry->m_pDialog->m_hWnd, &size));
  EXPECT_EQ(page.right - page.left, size.right);
  EXPECT_EQ(page.bottom - page.top, size.bottom);
  EXPECT_EQ(::GetParent(entry->m_pDialog->m_hWnd), host.m_hWnd);
  EXPECT_EQ(host.GetActivePage(), nullptr);
  EXPECT_TRUE(Asserts().empty());
  host.DestroyWindow();
}

// The hook order of each way of showing and hiding pages.
TEST_F(StackDialogTest, SwitchAndHideRunTheHooksInOrder) {
  struct Case {
    const char* label;
    std::vector<UINT> before;  // pages switched to first
    std::function<void(TestHost&)> act;
    Lines want;
    int active;  // the shown page afterwards, 0 for none
  };
  const Case cases[] = {
      {"first page", {}, [](TestHost& h) { h.SwitchToPage(kPageA); },
       {"A shown", "A painted", "A SetActive", "host A on"}, kPageA},
      {"A to B", {kPageA}, [](TestHost& h) { h.SwitchToPage(kPageB); },
       {"A KillActive", "A hidden", "host A off", "B shown", "B painted", "B SetActive", "host B on"}, kPageB},
      {"A to A again", {kPageA}, [](TestHost& h) { h.SwitchToPage(kPageA); },
       {"A KillActive", "A hidden", "host A off", "A shown", "A painted", "A SetActive", "host A on"}, kPageA},
      {"to an id no page has", {kPageC}, [](TestHost& h) { h.SwitchToPage(kNoTemplate); },
       {"C KillActive", "C hidden", "host C off"}, 0},
      {"hide the shown page", {kPageB}, [](TestHost& h) { h.HideAllPages(); },
       {"B KillActive", "B hidden", "host B off"}, 0},
      {"hide with none shown", {}, [](TestHost& h) { h.HideAllPages(); }, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestHost host;
    Open(host);
    for (UINT id : c.before) host.SwitchToPage(id);
    Take();
    c.act(host);
    EXPECT_EQ(Take(), c.want);
    StackedPageEntry* active = host.GetActivePage();
    EXPECT_EQ(active ? active->id : 0u, static_cast<UINT>(c.active));
    int shown = 0;
    for (StackedPageEntry& e : host.Pages()) {
      shown += e.m_bActive;
      EXPECT_EQ(e.m_pDialog->IsWindowVisible() != 0, e.m_bActive != 0) << Name(e.id);
    }
    EXPECT_LE(shown, 1);
    host.DestroyWindow();
    Take();
  }
  EXPECT_TRUE(Asserts().empty());
}

// Destroying the host destroys every created page in list order, shown or not, each told before
// its window goes and deleted after; DestroyAllPages does the same while the host lives.
TEST_F(StackDialogTest, PagesGoWithTheHost) {
  const Lines goodbye{"A KillActive", "A Destroy window=1", "A deleted", "B KillActive", "B Destroy window=1",
                      "B deleted", "C KillActive", "C Destroy window=1", "C deleted"};
  {
    TestHost host;
    Open(host);
    host.SwitchToPage(kPageB);
    Take();
    host.DestroyWindow();
    EXPECT_EQ(Take(), goodbye);
    EXPECT_TRUE(host.Pages().empty());
  }
  {
    TestHost host;
    Open(host);
    HWND pageWindow = host.Pages().front().m_pDialog->m_hWnd;
    host.DestroyAllPages();
    EXPECT_EQ(Take(), goodbye);
    EXPECT_TRUE(host.Pages().empty());
    EXPECT_FALSE(::IsWindow(pageWindow));
    EXPECT_EQ(host.GetActivePage(), nullptr);
    EXPECT_TRUE(::IsWindow(host.m_hWnd));
    host.DestroyWindow();
    EXPECT_TRUE(Take().empty());
  }
  EXPECT_TRUE(Asserts().empty());
}

// Keys reach the host's PreTranslateMessage first and stop there when it takes them; other
// messages go straight to the page's own dialog handling.
TEST_F(StackDialogTest, PageHandsKeysToTheHostFirst) {
  struct Case {
    const char* label;
    UINT message;
    WPARAM key;
    bool consume;
    bool hostSees;
  };
  const Case cases[] = {
      {"key down, taken by the host", WM_KEYDOWN, VK_F1, true, true},
      {"key up, taken by the host", WM_KEYUP, VK_F1, true, true},
      {"key down, left to the page", WM_KEYDOWN, 'A', false, true},
      {"character", WM_CHAR, 'a', true, false},
      {"tap", WM_LBUTTONDOWN, 0, true, false},
  };
  TestHost host;
  Open(host);
  host.SwitchToPage(kPageA);
  auto* page = static_cast<TestPage*>(host.GetActivePage()->m_pDialog);
  HWND edit = ::GetDlgItem(page->m_hWnd, kPageEdit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host.consumeKeys = c.consume;
    host.calls = 0;
    MSG msg{edit, c.message, c.key, 1, 0, {}};
    BOOL handled = page->PreTranslateMessage(&msg);
    EXPECT_EQ(host.calls, c.hostSees ? 1 : 0);
    if (c.hostSees && c.consume) {
      EXPECT_TRUE(handled);
    }
  }

  // Enter and Escape inside a page close neither the page nor the host.
  host.consumeKeys = false;
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    MSG msg{edit, WM_KEYDOWN, key, 1, 0, {}};
    page->PreTranslateMessage(&msg);
    Pump();
    EXPECT_TRUE(page->IsWindowVisible()) << key;
    EXPECT_TRUE(host.IsWindowVisible()) << key;
  }
  host.DestroyWindow();
}

// Through the framework's message filter, as the modal loops run it: a key typed into a page's
// edit reaches the host once; what the host takes never reaches the edit.
TEST_F(StackDialogTest, KeysFromThePageLoopReachTheHostOnce) {
  TestHost host;
  Open(host);
  host.SwitchToPage(kPageA);
  HWND edit = ::GetDlgItem(host.GetActivePage()->m_pDialog->m_hWnd, kPageEdit);
  ::SetFocus(edit);
  auto typeA = [&] {
    host.keys = 0;
    ce::desktop::KeyPress('A');
    MSG msg;
    for (int limit = 50; limit-- > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);) {
      if (CallMsgFilterW(&msg, MSGF_DIALOGBOX)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    return std::wstring(text);
  };
  host.consumeKeys = true;
  EXPECT_EQ(typeA(), L"");
  EXPECT_EQ(host.keys, 2) << "key down and key up, once each";
  host.consumeKeys = false;
  EXPECT_EQ(typeA(), L"a");
  EXPECT_EQ(host.keys, 2);
  host.DestroyWindow();
}

// The framework's checks, each with its condition as written.
TEST_F(StackDialogTest, FailedChecksAreReported) {
  struct Case {
    const char* label;
    std::function<void(StackDialogTest&)> act;
    Lines want;
  };
  const Case cases[] = {
      {"CreatePage gives nothing",
       [](StackDialogTest&) {
         TestHost host;
         ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
         host.nullPage = true;
         StackedPageEntry* e = host.AddPage(kPageA);
         EXPECT_FALSE(e->m_bCreated);
         host.SwitchToPage(kPageA);
         host.DestroyWindow();
       },
       {"Assert failed. Condition: pPage->m_pDialog != NULL", "Assert failed. Condition: pPage->m_pDialog != NULL"}},
      {"the page has no template",
       [](StackDialogTest&) {
         TestHost host;
         ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
         StackedPageEntry* e = host.AddPage(kNoTemplate);
         EXPECT_EQ(e->m_pDialog, nullptr);
         EXPECT_FALSE(e->m_bCreated);
         host.DestroyWindow();
       },
       {"Assert failed. Condition: IsWindow(pPage->m_pDialog->m_hWnd) != FALSE"}},
      {"the host has no placeholder",
       [](StackDialogTest&) {
         TestHost host(kBareHostTemplate);
         ASSERT_TRUE(host.Create(kBareHostTemplate, nullptr));
         StackedPageEntry* e = host.AddPage(kPageA);
         EXPECT_TRUE(e->m_bCreated) << "still usable where its template puts it";
         host.SwitchToPage(kPageA);
         EXPECT_TRUE(e->m_pDialog->IsWindowVisible());
         host.DestroyWindow();
       },
       {"Assert failed. Condition: pWnd != NULL"}},
      {"a page styled against the rules",
       [](StackDialogTest&) {
         TestHost host;
         ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
         host.AddPage(kBadPage);
         host.DestroyWindow();
       },
       {"Assert failed. Condition: (style & WS_CHILD) != 0", "Assert failed. Condition: (style & WS_BORDER) == 0",
        "Assert failed. Condition: (style & WS_DISABLED) != 0"}},
      {"entries that are gone or missing",
       [](StackDialogTest&) {
         TestHost host;
         ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
         StackedPageEntry* e = host.AddPage(kPageA);
         host.destroyPageDialog(e);
         host.destroyPageDialog(e);
         host.activatePage(nullptr);
         host.deactivatePage(e);
         StackedPageEntry unmade{FALSE, FALSE, kPageB, nullptr, &host};
         TestPage stray(kPageB, &host);
         unmade.m_pDialog = &stray;
         host.activatePage(&unmade);
         host.DestroyWindow();
       },
       {"Assert failed. Condition: pPage->m_pDialog != NULL", "Assert failed. Condition: pPage != NULL",
        "Assert failed. Condition: pPage->m_pDialog != NULL", "Assert failed. Condition: pPage->m_bCreated != FALSE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    logs.reset();  // one logger at a time
    logs = std::make_unique<LogCapture>(true);
    c.act(*this);
    EXPECT_EQ(Asserts(), c.want);
  }
}
