// CDialog: a dialog from a registered template (ce::RegisterDialogTemplate), modal (DoModal) or
// modeless (Create), with data exchange and the dialog's pre-translate handling.
#pragma once

#include <ce/mfc/CWnd.h>

// One run of DoDataExchange: the direction and the dialog whose controls are exchanged. A failed
// exchange is recorded, and the exchanges after it do nothing.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  // The control's window, or null (recorded as a failure) when the dialog has none with the id.
  HWND PrepareCtrl(int id);
  void Fail() { m_bFailed = TRUE; }
  BOOL Failed() const { return m_bFailed; }

  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CWnd* m_pDlgWnd;
  BOOL m_bFailed = FALSE;
};

// Subclasses the dialog's control with the id by the object, once (an object that has a window
// already is left alone), in either direction. A missing control fails the exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr)
      : m_nIDHelp(templateId), m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_pParentWnd(parent) {}

  // Runs the dialog modally under the parent's top-level window (the application's main window
  // when there is no parent): OnInitDialog, the modal loop, EndDialog's result; -1 when the
  // dialog could not be made (unknown template). The window is gone when it returns.
  virtual INT_PTR DoModal();
  // Modeless: creates the dialog window (a child for a WS_CHILD template) and runs OnInitDialog.
  // The caller destroys it (DestroyWindow).
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Ends a modal dialog with the result (also from inside OnInitDialog); hides a modeless one.
  void EndDialog(int result);

  // Default: fills the controls (UpdateData(FALSE), which subclasses the DDX_Control members);
  // TRUE lets the dialog manager give the focus to the first control.
  virtual BOOL OnInitDialog();
  // IDOK: reads the controls back (UpdateData(TRUE)); ends with IDOK when that succeeded.
  virtual void OnOK();
  // IDCANCEL: ends with IDCANCEL.
  virtual void OnCancel();
  // Keyboard and mouse messages go to the dialog manager (IsDialogMessage) of this dialog.
  BOOL PreTranslateMessage(MSG* msg) override;

  void GotoDlgCtrl(CWnd* control);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0)); }

  UINT m_nIDHelp = 0;
  LPCWSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // EndDialog's result while the modal loop runs.
  INT_PTR m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()

 private:
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  HWND ParentForModal() const;

  bool modal_ = false;  // DoModal is running the dialog's loop
};

// The DLGPROC of every CDialog: attaches the dialog window to its object at its first message and
// runs OnInitDialog for WM_INITDIALOG; everything else reaches the object through AfxWndProc.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
