// The main dialog's interface modes, keys, buttons, start timer, notification icon, size changes
// and the soft input panel around edit fields.
#include "GrabberAppDlg.h"

#include "Config.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace {

// Enter goes on to the dialog manager only for a push button or a control that wants the key.
bool TakesEnter(HWND focus, MSG* msg) {
  if (!focus) return false;
  const auto code = static_cast<UINT>(::SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
}

// A control group and the mode bits that show it.
struct ControlGroup {
  int id;
  unsigned mask;
};

// Each control is shown when (mode & mask) == mask.
constexpr ControlGroup kGroups[] = {
    {IDC_LOGO, IM_Logo},
    {IDC_BUTTON_RECORD, IM_MainMenu},
    {IDC_BUTTON_PLAYBACK, IM_MainMenu},
    {IDC_BUTTON_SETTINGS, IM_MainMenu},
    {IDC_BUTTON_ABOUT, IM_MainMenu},
    {IDC_BUTTON_EXIT, IM_MainMenu},
    {IDC_STATIC_ABOUT, IM_About},
    {IDC_LIST_RECORDS, IM_RecordList},
    {IDC_BUTTON_DELETE, IM_RecordList},
    {IDC_STATIC_TREE, IM_FolderSelect},
    {IDC_TREE, IM_FolderSelect},
    {IDC_STATIC_CONVERT, IM_Converting},
    {IDC_PROGRESS_CONVERT, IM_Converting},
    {IDC_BUTTON_OK, IM_OkButton},
    {IDC_BUTTON_CANCEL, IM_CancelButton},
};

// The first page whose bits the mode holds.
constexpr struct {
  unsigned mask;
  UINT page;
} kPages[] = {
    {IM_SettingsMenu, IDD_SETTINGS_MENU},       {IM_CommonSettings, IDD_SETTINGS_COMMON},
    {IM_CameraSettings, IDD_SETTINGS_CAMERA},   {IM_VideoSettings, IDD_SETTINGS_VIDEO},
    {IM_StorageSettings, IDD_SETTINGS_STORAGE}, {IM_GpsSettings, IDD_SETTINGS_GPS},
};

}  // namespace

UINT CGrabberAppDlg::PageOfMode(unsigned mode) {
  for (const auto& entry : kPages)
    if ((mode & entry.mask) == entry.mask) return entry.page;
  return 0;
}

int CGrabberAppDlg::FocusControlOfMode(unsigned mode) {
  switch (mode) {
    case IM_MainMenu:
      return IDC_BUTTON_RECORD;
    case IM_RecordList:
      return IDC_LIST_RECORDS;
    case IM_FolderSelect:
      return IDC_TREE;
    case IM_About:
      return IDC_BUTTON_OK;
    default:
      return IDC_BUTTON_CANCEL;
  }
}

void CGrabberAppDlg::SwitchInterface(unsigned mode) {
  if (currMode == IM_MainMenu && mode != IM_MainMenu) {
    // Only a control of the menu as the user saw it: the first switch comes before the dialog is
    // shown, when the focus may sit in a page that was just made.
    HWND focus = ::GetFocus();
    m_lastFocus = focus && ::GetParent(focus) == m_hWnd && ::IsWindowVisible(focus) ? focus : nullptr;
  }
  if (!(currMode & IM_Transient)) savedMode = currMode;
  if (!CHECK(currMode != mode)) return;

  for (const ControlGroup& group : kGroups) {
    CWnd* wnd = GetDlgItem(group.id);
    if (CHECK(wnd)) wnd->ShowWindow((mode & group.mask) == group.mask ? SW_SHOW : SW_HIDE);
  }
  if (const UINT page = PageOfMode(mode))
    SwitchToPage(page);
  else
    HideAllPages();

  UpdateWindow();
  SetFullScreen(true);

  StackedPageEntry* active = GetActivePage();
  if (mode == IM_MainMenu && currMode != IM_MainMenu && m_lastFocus) {
    ::SetFocus(m_lastFocus);
  } else if (active && active->m_pDialog) {
    active->m_pDialog->SetFocus();
  } else {
    SetFocusSafe(FocusControlOfMode(mode));
  }

  currMode = mode;
  ::SetCursor(nullptr);
}

void CGrabberAppDlg::SetFocusSafe(int id) {
  CWnd* wnd = GetDlgItem(id);
  if (!CHECK(wnd)) {
    SetFocus();
    return;
  }
  wnd->SetFocus();
}

void CGrabberAppDlg::StartStartTimer() {
  if (!m_startTimer) m_startTimer = SetTimer(kStartTimerId, kStartTimerPeriod, nullptr);
}

// ---- keys ----------------------------------------------------------------------------------

BOOL CGrabberAppDlg::PreTranslateMessage(MSG* pMsg) {
  if (!CHECK(pMsg)) return FALSE;
  if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP) return TStackedDialog::PreTranslateMessage(pMsg);
  const bool up = pMsg->message == WM_KEYUP;

  if (pMsg->wParam == VK_APP4) {
    if (currMode == IM_MainMenu) Exit();
    return TRUE;
  }

  // Arrows turn with the screen so that they point where the user sees them.
  if (pMsg->wParam >= VK_LEFT && pMsg->wParam <= VK_DOWN) {
    const int deg = GetConfigValue("USR/Application/Rotation.keys", 0);
    pMsg->wParam = ((pMsg->wParam + deg / 90 - 1) & 3) + VK_LEFT;
  }

  if (pMsg->wParam == VK_F1 && (currMode & IM_OkButton)) {
    if (up) OnBnClickedButtonOk();
    return TRUE;
  }
  if (pMsg->wParam == VK_F2 && (currMode & (IM_OkButton | IM_CancelButton))) {
    if (up) OnBnClickedButtonCancel();
    return TRUE;
  }
  // Enter goes on to the dialog manager only for a focused push button (one of this dialog's it
  // presses, as a tap would) or a control that takes it itself (an open list); anywhere else the
  // dialog manager would make it a click of the default button OK, which saves a page or accepts a
  // selection the driver never chose.
  if (pMsg->wParam == VK_RETURN && !TakesEnter(::GetFocus(), pMsg)) return TRUE;
  if ((pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) && currMode == IM_RecordList) {
    if (up) {
      CWnd* list = GetDlgItem(IDC_LIST_RECORDS);
      if (CHECK(list)) {
        const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
        const int current = static_cast<int>(list->SendMessage(LB_GETCURSEL));
        if (count > 0) {
          int next = current + (pMsg->wParam == VK_UP ? -1 : 1);
          next = std::max(0, std::min(next, count - 1));
          list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(next));
        }
      }
    }
    return TRUE;
  }
  return TStackedDialog::PreTranslateMessage(pMsg);
}

// ---- buttons -------------------------------------------------------------------------------

void CGrabberAppDlg::Exit() {
  if (currMode != IM_MainMenu) return;
  EndProgram();
}

void CGrabberAppDlg::EndProgram() {
  if (m_ending) return;
  m_ending = true;
  if (currMode != IM_Start) SwitchInterface(IM_Start);
  Invalidate();
  UpdateWindow();
  EndDialog(1);
  PostMessage(WM_CLOSE);
}

void CGrabberAppDlg::OnClose() {
  // The window closed from outside (the presenter's window on a desktop): the program ends from
  // whatever mode is shown, nothing of a page saved. A routine's loop dispatches this: a quit ends
  // the routine (its file closed and named, the time-outs restored) and then the loops around it.
  // The WM_CLOSE that EndProgram posts comes back here and finds the end under way.
  if (currMode == IM_Capture) {
    PostQuitMessage(0);
    return;
  }
  EndProgram();
}

void CGrabberAppDlg::OnBnClickedButtonExit() { Exit(); }

void CGrabberAppDlg::OnBnClickedButtonRecord() {
  const int cdsResult = CheckDiskSpace();
  if (cdsResult == CDSR_Cancelled) return;
  if (cdsResult == CDSR_LocationUnavailable) {
    SwitchInterface(IM_StorageSettings);
    return;
  }
  if (!CHECK(cdsResult == CDSR_Ok)) return;
  SwitchInterface(IM_Capture);
  const HRESULT ended = RecordVideo();
  SwitchInterface(IM_MainMenu);
  // The graph ended the recording (camera lost, writing failed), or it did not start: the file is
  // closed and named by now; the driver is told why.
  if (FAILED(ended)) {
    MessageBox(RecordingEndText(ended, recordingStarted).c_str(),
               Language::GetInstance()->Translate("MsgBox/Error", L"Error").c_str(), MB_OK | MB_ICONHAND);
    SetFullScreen(true);
  }
}

void CGrabberAppDlg::OnBnClickedButtonSettings() {
  SelectionPurpose = SP_None;
  SwitchInterface(IM_SettingsMenu);
}

void CGrabberAppDlg::OnBnClickedButtonAbout() {
  Language* language = Language::GetInstance();
  const std::wstring text = language->Translate("AboutMenu/AppTitle", L"Trovena") + L" " +
                            Util::LoadResourceString(IDS_VERSION) + L"\r\n" +
                            language->Translate("AboutMenu/Text", L"");
  SetDlgItemText(IDC_STATIC_ABOUT, text.c_str());
  SelectionPurpose = SP_None;
  SwitchInterface(IM_About);
}

void CGrabberAppDlg::OnBnClickedButtonOk() {
  switch (currMode) {
    case IM_FolderSelect:
      FinishFolderSelection(true);
      break;
    case IM_RecordList:
      FinishRecordSelection(true);
      break;
    case IM_About:
      SwitchInterface(IM_MainMenu);
      break;
    default:
      ActivePageOk();
      break;
  }
}

void CGrabberAppDlg::OnBnClickedButtonCancel() {
  switch (currMode) {
    case IM_FolderSelect:
      FinishFolderSelection(false);
      break;
    case IM_RecordList:
      FinishRecordSelection(false);
      break;
    default:
      ActivePageCancel();
      break;
  }
}

// ---- timer, notification icon, size --------------------------------------------------------

void CGrabberAppDlg::OnTimer(UINT_PTR) {
  if (!routineHidden) SetFullScreen(true);
  if (currMode == IM_Start) {
    SwitchInterface(savedMode);
    UpdateWindow();
    ::SetCursor(nullptr);
    // Only from the main menu: a start-up check that found the folder unusable shows the Storage
    // page, over which nothing is recorded.
    if (currMode == IM_MainMenu && GetConfigValue("USR/Application/Auto.startCapture", false))
      OnBnClickedButtonRecord();
  }
  KillTimer(m_startTimer);
  m_startTimer = 0;
}

void CGrabberAppDlg::RestoreHiddenRoutine() { ShowRoutineWindow(); }

LRESULT CGrabberAppDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
  if (lParam == WM_LBUTTONUP && routineHidden) RestoreHiddenRoutine();
  return 0;
}

LRESULT CGrabberAppDlg::OnShowInstance(WPARAM, LPARAM) {
  // As a second start does it on the device: the dialog shown normally (which brings a hidden
  // recording back through OnSize) and full screen again.
  ShowWindow(SW_SHOWNORMAL);
  SetFullScreen(true);
  return 0;
}

void CGrabberAppDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  if (nState == WA_INACTIVE || bMinimized) {
    TStackedDialog::OnActivate(nState, pWndOther, bMinimized);
    return;
  }
  // Brought to the front under a box of its own (a second start, the notification icon, a restore
  // by the shell): the box stays in front with the keys, as a tap on this disabled dialog would.
  if (HWND box = OpenBoxOver(m_hWnd)) {
    ::SetActiveWindow(box);
    return;
  }
  TStackedDialog::OnActivate(nState, pWndOther, bMinimized);
  // A shown routine has the keys, also once a box over it was answered.
  if (mainWindow && ::IsWindowVisible(mainWindow) && !routineHidden) ::SetFocus(mainWindow);
}

void CGrabberAppDlg::OnSize(UINT nType, int cx, int cy) {
  TStackedDialog::OnSize(nType, cx, cy);
  if (nType == SIZE_MINIMIZED) return;
  if (routineHidden) RestoreHiddenRoutine();
  SetFullScreen(true);
  CRect window;
  GetWindowRect(&window);
  if (m_recordedWidth != -1 && (window.Width() != m_recordedWidth || window.Height() != m_recordedHeight))
    alignControls();
  m_recordedWidth = window.Width();
  m_recordedHeight = window.Height();
}

// ---- soft input panel ----------------------------------------------------------------------

void CGrabberAppDlg::OnEnSetfocusEdit(CWnd* wnd) {
  if (!CHECK(wnd)) return;
  CRect parent;
  CRect edit;
  CWnd* parentWnd = wnd->GetParent();
  if (parentWnd) parentWnd->GetWindowRect(&parent);
  wnd->GetWindowRect(&edit);
  const int gap = parent.bottom - edit.bottom - 1;
  ShowSip(true, gap);
}

void CGrabberAppDlg::OnEditKillFocus(UINT) {
  ShowSip(false, 0);
  StartStartTimer();
}
