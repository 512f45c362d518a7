// CWinApp: the application object, its start routine and the framework's message loop.
#include <ce/kernel.h>
#include <ce/mfc/CWinApp.h>

#include "WndState.h"

#include <atomic>

namespace {
// The application object (set by its constructor, cleared by its destructor) and the thread its
// start routine runs on.
std::atomic<CWinApp*> g_app{nullptr};
// Compared by AfxPreTranslateMessage to choose between the application's filter and a plain
// window-tree walk.
std::atomic<DWORD> g_appThread{0};
}  // namespace

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName) {
  CWinApp* none = nullptr;
  if (!g_app.compare_exchange_strong(none, this)) {
    OutputDebugStringW(L"CWinApp: a second application object is not the application\n");
  }
  g_appThread = GetCurrentThreadId();
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // The slot is cleared only when this object is the registered one, so destroying a second object
  // leaves the first registered.
  g_app.compare_exchange_strong(self, nullptr);
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)); }

BOOL CWinThread::PreTranslateMessage(MSG* msg) { return CWnd::WalkPreTranslateTree(msg); }

// Frees this thread's temporary window and DC objects, then returns FALSE so Run calls it once per
// idle spell.
BOOL CWinThread::OnIdle(LONG) {
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  return FALSE;
}

int CWinThread::Run() {
  mfc_detail::InstallMessageFilter();
  LONG idle = 0;
  for (;;) {
    MSG peek;
    // The queue is peeked without removing anything, so idle work runs only when it is empty; the
    // idle count starts again at 0 after each message.
    if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      while (OnIdle(idle++)) {
      }
    }
    // GetMessageW returns 0 on WM_QUIT, which leaves that message in m_msgCur for ExitInstance.
    if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) break;
    idle = 0;
    if (!PreTranslateMessage(&m_msgCur)) {
      ::TranslateMessage(&m_msgCur);
      ::DispatchMessageW(&m_msgCur);
    }
  }
  return ExitInstance();
}

// Returns the exit code carried in the last message's wParam, which is WM_QUIT's code after Run.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWinApp* AfxGetApp() { return g_app.load(); }

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  // Before AfxWinMain stores the instance, the module's own handle is used instead.
  return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

BOOL AfxPreTranslateMessage(MSG* msg) {
  CWinApp* app = AfxGetApp();
  // On the application's thread its own PreTranslateMessage is used; other threads walk the window
  // tree directly.
  if (app && g_appThread == GetCurrentThreadId()) return app->PreTranslateMessage(msg);
  return CWnd::WalkPreTranslateTree(msg);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // The thread is recorded again here, since the start routine may run on a different thread from
  // the constructor.
  g_appThread = GetCurrentThreadId();
  app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = showCommand;
  int code;
  // InitInstance is not called when InitApplication fails.
  if (!app->InitApplication() || !app->InitInstance()) {
    // No message loop: a main window that is still there goes with the start.
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  // Temporaries created during start-up or the loop are freed for this thread before returning.
  CWnd::DeleteTempMap();
  CDC::DeleteTempMap();
  return code;
}
