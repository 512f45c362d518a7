// CDialog: modal and modeless dialogs on the dialog manager, their first message, OK/Cancel and
// the dialog's pre-translate handling.
#include <ce/kernel.h>
#include <ce/mfc/CDialog.h>
#include <ce/mfc/CWinApp.h>

#include "WndState.h"

#include <cstdio>

namespace {

// The object whose window is being created on this thread; AfxDlgProc takes it on the window's
// first message.
thread_local CDialog* t_pendingDialog = nullptr;

BOOL FrameworkFilter(MSG* msg, int, void*) { return AfxPreTranslateMessage(msg); }

// The formatted text is limited to 159 characters; anything longer is cut before it reaches the
// debug output.
void Trace(const char* text, int value) {
  char line[160];
  std::snprintf(line, sizeof line, text, value);
  wchar_t wide[160];
  std::swprintf(wide, 160, L"%s", line);
  OutputDebugStringW(wide);
}

// Clears the creation note when a dialog was not made (the dialog manager never asked for it).
struct PendingScope {
  // The previous note is restored on exit, so a nested creation gives back the outer dialog's
  // note, and a note the dialog manager never took is cleared.
  explicit PendingScope(CDialog* dialog) : saved(t_pendingDialog) { t_pendingDialog = dialog; }
  ~PendingScope() { t_pendingDialog = saved; }
  CDialog* saved;
};

}  // namespace

namespace mfc_detail {
CDialog*& PendingDialog() { return t_pendingDialog; }

void InstallMessageFilter() { ce::SetMessageFilter(&FrameworkFilter, nullptr); }
}  // namespace mfc_detail

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // A window with no permanent object is still on its first message and has not yet been
  // subclassed.
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) {
    // The window's first message: from now on its messages go through the object.
    CDialog* dialog = t_pendingDialog;
    if (!dialog) return FALSE;
    // The note is cleared before subclassing, so no later window can take the same object.
    t_pendingDialog = nullptr;
    if (!dialog->SubclassWindow(hwnd)) {
      Trace("CDialog: the dialog window cannot be attached to its object (template %d)\n",
            static_cast<int>(dialog->m_nIDHelp));
      return FALSE;
    }
    wnd = dialog;
  }
  // OnInitDialog's return goes back to the dialog manager, where TRUE lets it set the initial
  // focus; every other message returns FALSE and gets the default handling.
  if (message == WM_INITDIALOG) {
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    return dialog ? dialog->OnInitDialog() : TRUE;
  }
  return FALSE;
}

// An explicit parent is used first, then the main window unless that is this dialog; the result is
// its top-level window, or null when it has no window.
HWND CDialog::ParentForModal() const {
  CWnd* parent = m_pParentWnd;
  if (!parent) {
    parent = AfxGetMainWnd();
    if (parent == this) parent = nullptr;
  }
  if (!parent || !parent->m_hWnd) return nullptr;
  CWnd* top = parent->GetTopLevelParent();
  return top ? top->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
  // A dialog that already has a window cannot also run modally, so the call fails with -1.
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  mfc_detail::InstallMessageFilter();
  HWND parent = ParentForModal();
  m_nModalResult = -1;
  // While modal_ is set, EndDialog knows a modal loop is waiting and may need a message to wake
  // it.
  modal_ = true;
  INT_PTR result;
  {
    PendingScope pending(this);
    result = ::DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, parent, &AfxDlgProc,
                               reinterpret_cast<LPARAM>(this));
  }
  modal_ = false;
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The template ID is kept so that traces can name the dialog.
  m_nIDHelp = templateId;
  m_lpszTemplateName = MAKEINTRESOURCEW(templateId);
  m_pParentWnd = parent;
  mfc_detail::InstallMessageFilter();
  HWND hwnd;
  {
    PendingScope pending(this);
    hwnd = ::CreateDialogParamW(AfxGetResourceHandle(), m_lpszTemplateName, parent ? parent->m_hWnd : nullptr,
                                &AfxDlgProc, reinterpret_cast<LPARAM>(this));
  }
  // Success needs both a window and AfxDlgProc having attached it to this object; a window that
  // was made but not subclassed gives FALSE.
  return hwnd && m_hWnd == hwnd ? TRUE : FALSE;
}

void CDialog::EndDialog(int result) {
  // The result is recorded even when there is no window to end.
  m_nModalResult = result;
  if (!m_hWnd) return;
  ::EndDialog(m_hWnd, result);
  // The modal loop looks at the end after each message it dispatched. A call made outside any
  // message (an idle hook, a timer procedure) sends it one, so that it does not sleep on.
  if (modal_ && !mfc_detail::CurrentMessage()) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::OnInitDialog() {
  // A failed transfer into the controls is only traced; the dialog still opens.
  if (!UpdateData(FALSE)) Trace("CDialog: the data exchange failed while dialog %d opened\n", static_cast<int>(m_nIDHelp));
  return TRUE;
}

void CDialog::OnOK() {
  // The dialog stays open when reading the controls fails.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || !m_hWnd) return FALSE;
  // Only keyboard and mouse messages go to IsDialogMessageW; a nonzero result means it consumed
  // the message.
  const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
  if (!key && !mouse) return FALSE;
  return ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  // An lParam of 1 makes wParam the handle of the control that gets focus.
  if (control && control->m_hWnd) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}

void CDialog::NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }

void CDialog::PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }

HWND CDataExchange::PrepareCtrl(int id) {
  // Once the exchange has failed, no further controls are looked up and null is returned.
  if (m_bFailed || !m_pDlgWnd) return nullptr;
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!control) {
    Trace("DDX: the dialog has no control %d\n", id);
    Fail();
  }
  return control;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A control that already has a window is skipped, so a second exchange pass does not subclass it
  // again.
  if (!pDX || pDX->Failed() || rControl.m_hWnd) return;
  HWND control = pDX->PrepareCtrl(nIDC);
  if (!control) return;
  if (!rControl.SubclassWindow(control)) {
    Trace("DDX: control %d cannot be subclassed (another object has it)\n", nIDC);
    pDX->Fail();
  }
}
