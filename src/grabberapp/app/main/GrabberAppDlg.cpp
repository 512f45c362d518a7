// The main dialog's construction, set-up, message map, data exchange, pages and destruction.
#include "GrabberAppDlg.h"

#include <ce/commctrl.h>

#include "AutoRotator.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "MainDialogResources.h"
#include "VideoWindow.h"

// Every control's EN_KILLFOCUS, whatever its id from 0 to 0xFFFF, goes to OnEditKillFocus, so edit
// controls added to the pages later need no entry here.
BEGIN_MESSAGE_MAP(CGrabberAppDlg, TStackedDialog)
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
  ON_WM_TIMER()
  ON_MESSAGE(CGrabberAppDlg::WM_TRAYNOTIFY, &CGrabberAppDlg::OnTrayNotify)
  ON_MESSAGE(CGrabberAppDlg::WM_SHOWINSTANCE, &CGrabberAppDlg::OnShowInstance)
  ON_BN_CLICKED(IDC_BUTTON_RECORD, &CGrabberAppDlg::OnBnClickedButtonRecord)
  ON_BN_CLICKED(IDC_BUTTON_PLAYBACK, &CGrabberAppDlg::OnBnClickedButtonPlayback)
  ON_BN_CLICKED(IDC_BUTTON_ABOUT, &CGrabberAppDlg::OnBnClickedButtonAbout)
  ON_BN_CLICKED(IDC_BUTTON_SETTINGS, &CGrabberAppDlg::OnBnClickedButtonSettings)
  ON_BN_CLICKED(IDC_BUTTON_EXIT, &CGrabberAppDlg::OnBnClickedButtonExit)
  ON_BN_CLICKED(IDC_BUTTON_CANCEL, &CGrabberAppDlg::OnBnClickedButtonCancel)
  ON_BN_CLICKED(IDC_BUTTON_OK, &CGrabberAppDlg::OnBnClickedButtonOk)
  ON_BN_CLICKED(IDC_BUTTON_DELETE, &CGrabberAppDlg::OnBnClickedButtonDelete)
  ON_NOTIFY(TVN_ITEMEXPANDING, IDC_TREE, &CGrabberAppDlg::OnTvnItemexpandingTree)
  ON_NOTIFY(TVN_ITEMEXPANDED, IDC_TREE, &CGrabberAppDlg::OnTvnItemexpandedTree)
  ON_CONTROL_RANGE(EN_KILLFOCUS, 0, 0xFFFF, &CGrabberAppDlg::OnEditKillFocus)
END_MESSAGE_MAP()

CGrabberAppDlg::CGrabberAppDlg(CWnd* parent)
    : TStackedDialog(IDD_GRABBERAPP_DIALOG, parent),
      ControlsAligner(this),
      ButtonTable(mainButtonTable, kMainButtonCount) {
  // Registered here as well, since the icon below is loaded by resource id with no module handle.
  RegisterMainDialogResources();
  m_hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME));
}

// The tray icon is removed only if OnInitDialog got as far as filling in its window handle, and
// each GDI or image-list handle is released only if it was created.
CGrabberAppDlg::~CGrabberAppDlg() {
  if (m_trayIcon.hWnd) Shell_NotifyIcon(NIM_DELETE, &m_trayIcon);
  // The framework destroyed and deleted every page with the dialog window: only forget them.
  m_pageMap.clear();
  m_records.clear();
  if (m_treeImages) ImageList_Destroy(m_treeImages);
  if (m_logoBitmap) DeleteObject(m_logoBitmap);
  if (m_hIcon) DestroyIcon(m_hIcon);
}

void CGrabberAppDlg::DoDataExchange(CDataExchange* pDX) {
  TStackedDialog::DoDataExchange(pDX);
  // Binds each of the first m_count button entries to its control by id, so the table must be
  // filled before the window is created.
  for (int i = 0; i < m_count; ++i) DDX_Control(pDX, m_entries[i].id, m_entries[i].button);
}

// The size is taken before full screen or rotation can change the window.
BOOL CGrabberAppDlg::OnInitDialog() {
  CRect window;
  GetWindowRect(&window);
  m_recordedWidth = window.Width();
  m_recordedHeight = window.Height();

  // Runs before the base set-up, so that refusing to shrink the store ends the program before any
  // page or timer exists.
  const int cdsResult = CheckDiskSpace();
  if (cdsResult == CDSR_Cancelled) {
    EndProgram();
    return FALSE;
  }
  // The start timer opens the Storage page in place of the main menu.
  if (cdsResult == CDSR_LocationUnavailable) currMode = IM_StorageSettings;

  TStackedDialog::OnInitDialog();

  BuildSettingsPages();

  // Full screen needs the window handle, which exists only after the base OnInitDialog.
  InitFullScreen(m_hWnd);
  SetFullScreen(true);
  SwitchInterface(IM_Start);
  ShowWindow(SW_SHOWNORMAL);
  Invalidate();
  UpdateWindow();
  AutoRotator::ApplyScreenRotation();

  static const struct {
    int id;
    const char* key;
    const wchar_t* text;
  } captions[] = {
      {IDC_BUTTON_RECORD, "MainMenu/Record", L"Record Video"},
      {IDC_BUTTON_PLAYBACK, "MainMenu/Playback", L"Playback Video"},
      {IDC_BUTTON_SETTINGS, "MainMenu/Settings", L"Settings"},
      {IDC_BUTTON_ABOUT, "MainMenu/About", L"About"},
      {IDC_BUTTON_EXIT, "MainMenu/Exit", L"Exit"},
      {IDC_BUTTON_OK, "MainMenu/Ok", L"OK"},
      {IDC_BUTTON_CANCEL, "MainMenu/Cancel", L"Cancel"},
      {IDC_BUTTON_DELETE, "MainMenu/Delete", L"Delete"},
      {IDC_STATIC_CONVERT, "ConvertMenu/Title", L"Converting..."},
  };
  // Each caption falls back to its English text when the language has no entry for the key.
  for (const auto& caption : captions)
    SetDlgItemText(caption.id, Language::GetInstance()->Translate(caption.key, caption.text).c_str());

  StartStartTimer();

  SetWindowText(L"Trovena");

  // The window handle set here is what the destructor checks before removing the icon.
  m_trayIcon.cbSize = NOTIFYICONDATA_DEVICE_SIZE;
  m_trayIcon.hWnd = m_hWnd;
  m_trayIcon.uID = kTrayIconId;
  m_trayIcon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_trayIcon.uCallbackMessage = WM_TRAYNOTIFY;
  m_trayIcon.hIcon = m_hIcon;
  wcscpy(m_trayIcon.szTip, L"Trovena");
  CHECK_API(Shell_NotifyIcon(NIM_ADD, &m_trayIcon));

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  PrepareRoutines(m_hWnd);

  SendDlgItemMessage(IDC_PROGRESS_CONVERT, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

  // The bitmap is freed right after it is added, since the image list keeps its own copy; the tree
  // gets the list only if both were created.
  m_treeImages = ImageList_Create(16, 16, ILC_COLOR16, 3, 10);
  if (CHECK_API(m_treeImages)) {
    HBITMAP images = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_TREE_IMAGES));
    if (CHECK_API(images)) {
      ImageList_Add(m_treeImages, images, nullptr);
      DeleteObject(images);
    }
    CWnd* tree = GetDlgItem(IDC_TREE);
    if (CHECK(tree)) TreeView_SetImageList(tree->m_hWnd, m_treeImages, TVSIL_NORMAL);
  }

  Layout();
  // Where the template's units are not pixels the layout is fitted to them once, also when the
  // dialog already has the screen's size and no size change will come; where they are, the
  // button row is still fitted to its captions.
  RECT units{0, 0, 4, 8};
  // A 4 by 8 rectangle in dialog units maps to 4 by 8 pixels only where the template's units are
  // pixels; if it maps to, say, 8 by 16, alignControls scales the whole layout.
  if (CHECK_API(::MapDialogRect(m_hWnd, &units)) && (units.right != 4 || units.bottom != 8)) {
    alignControls();
  } else {
    FitButtonRow();
  }
  return TRUE;
}

// Switching pages needs no extra work here.
void CGrabberAppDlg::OnPageChanged(UINT, BOOL) {}

// Returning 0 lets the framework carry on with its default handling after the expansion.
void CGrabberAppDlg::OnTvnItemexpandedTree(NMHDR*, LRESULT* pResult) { *pResult = 0; }
