// The application object and its start routine: InitInstance returning FALSE ends the start
// without a message loop; TRUE runs the loop until WM_QUIT; the main window's pointer does not
// outlive its window.
#include "MfcTestSupport.h"

namespace {

// Each override notes its name, so the journal records which stages of AfxWinMain ran and in what
// order.
class TestApp : public CWinApp {
 public:
  // Defaults to FALSE, which makes AfxWinMain skip Run and go straight to ExitInstance.
  BOOL initResult = FALSE;
  std::function<void(TestApp&)> atInit;
  BOOL InitInstance() override {
    Note("InitInstance");
    // atInit runs inside InitInstance, before its result goes back, so a test can post WM_QUIT or
    // run a modal dialog there.
    if (atInit) atInit(*this);
    return initResult;
  }
  int Run() override {
    Note("Run");
    // CWinApp::Run's return value is what AfxWinMain returns; in the second test that is the 3
    // given to PostQuitMessage.
    return CWinApp::Run();
  }
  int ExitInstance() override {
    Note("ExitInstance");
    return CWinApp::ExitInstance();
  }
  DECLARE_MESSAGE_MAP()
};
// The application's map is empty, as the program's is.
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
END_MESSAGE_MAP()

using WinAppTest = MfcTest;

TEST_F(WinAppTest, InitInstanceFalseEndsTheStartWithoutALoop) {
  TestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  // A message waiting in the queue would be taken by a loop; none runs.
  PostMessageW(nullptr, WM_QUIT, 5, 0);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"InitInstance", "ExitInstance"}));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WinAppTest, InitInstanceTrueRunsTheLoopUntilQuitAndGivesItsCode) {
  TestApp app;
  app.initResult = TRUE;
  // The quit is posted before Run starts, so the loop's first message ends it with code 3.
  app.atInit = [](TestApp&) { PostQuitMessage(3); };
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 3);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"InitInstance", "Run", "ExitInstance"}));
}

TEST_F(WinAppTest, TheMainDialogRunsModallyInsideInitInstanceAndTheMainWindowGoesWithIt) {
  TestApp app;
  CWnd* mainDuringRun = nullptr;
  app.atInit = [&](TestApp& a) {
    CDialog dialog(kMainTemplate);
    // Making the modal dialog the main window lets AfxGetMainWnd return it while DoModal runs.
    // Once the dialog's window is gone, the pointer is expected to be null.
    a.m_pMainWnd = &dialog;
    RunStepsWhenIdle();
    steps.push_back([&] {
      mainDuringRun = AfxGetMainWnd();
      dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Clears the idle hook before the dialog, which the queued step refers to, leaves scope.
    ce::desktop::SetIdleHook(nullptr, nullptr);
    EXPECT_EQ(a.m_pMainWnd, nullptr);
  };
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_NE(mainDuringRun, nullptr);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST_F(WinAppTest, ModalDialogIsOwnedByItsParentsTopLevelWindowOrTheMainWindow) {
  TestApp app;
  CDialog main(kMainTemplate);
  ASSERT_TRUE(main.Create(kMainTemplate));
  app.m_pMainWnd = &main;
  CWnd* goButton = main.GetDlgItem(kGoButton);
  struct Case {
    const char* label;
    CWnd* parent;
  };
  // A null parent is expected to give the main window as owner. The go button as parent is
  // expected to give its top-level dialog, which is the same window.
  const Case cases[] = {{"no parent: the main window", nullptr}, {"a control as parent: its dialog", goButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CDialog dialog(kMainTemplate, c.parent);
    HWND owner = nullptr;
    BOOL ownerEnabled = TRUE;
    RunStepsWhenIdle();
    steps.push_back([&] {
      owner = GetParent(dialog.m_hWnd);
      ownerEnabled = IsWindowEnabled(main.m_hWnd);
      dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ce::desktop::SetIdleHook(nullptr, nullptr);
    EXPECT_EQ(owner, main.m_hWnd);
    // The owner is disabled while the modal dialog runs and enabled again after DoModal returns.
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(main.m_hWnd));
  }
  main.DestroyWindow();
  // Destroying the main window clears the application's pointer to it.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
