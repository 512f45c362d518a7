// CWinApp: the program's one application object and the start routine that runs it.
//
// AfxWinMain: the application's InitInstance; when that returns FALSE, ExitInstance and the end
// (no message loop runs); otherwise Run, the thread's message loop, until WM_QUIT.
#pragma once

#include <ce/mfc/CWnd.h>

class CWinThread : public CCmdTarget {
 public:
  CWinThread() = default;

  virtual BOOL InitInstance() { return FALSE; }
  // Retrieves, pre-translates (the target window's chain, then this object) and dispatches until
  // WM_QUIT; OnIdle runs when the queue is empty. Returns ExitInstance's result.
  virtual int Run();
  // The exit code: WM_QUIT's wParam after Run, 0 otherwise.
  virtual int ExitInstance();
  // Default: CWnd::WalkPreTranslateTree.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Frees the thread's temporary CWnd and CDC objects; FALSE: no more idle work.
  virtual BOOL OnIdle(LONG count);

  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};  // the message Run retrieved last
};

class CWinApp : public CWinThread {
 public:
  // The application object registers itself (AfxGetApp); there is one per program.
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication() { return TRUE; }

  HCURSOR LoadStandardCursor(LPCWSTR name) const { return ::LoadCursorW(nullptr, name); }
  HICON LoadIcon(UINT id) const;

  HINSTANCE m_hInstance = nullptr;
  LPCWSTR m_pszAppName = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The start routine: initialises the application object with the instance, the command line and
// the show command, runs it, and returns the exit code (-1 when there is no application object).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
// What every framework loop (Run, the modal loops of dialogs and message boxes) does with a
// message before it is dispatched: on the application's thread the application's
// PreTranslateMessage, elsewhere CWnd::WalkPreTranslateTree. TRUE when it was handled.
BOOL AfxPreTranslateMessage(MSG* msg);
