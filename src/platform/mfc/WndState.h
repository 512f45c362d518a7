// What the framework's sources share: the permanent map's entry points and the thread's
// message and dialog-creation state.
#pragma once

#include <ce/user.h>

class CWnd;
class CDialog;

namespace mfc_detail {

// FALSE when the window is attached to another object already.
bool EnterPermanent(HWND hwnd, CWnd* wnd);
void RemovePermanent(HWND hwnd, CWnd* wnd);

// The message being handled on this thread (innermost); null outside any.
const MSG* CurrentMessage();

// The dialog object whose window the dialog manager is making on this thread: set by
// CDialog::DoModal and CDialog::Create, taken by AfxDlgProc at the window's first message.
CDialog*& PendingDialog();

// Makes the framework's pre-translate chain this thread's message filter (again: a test or
// another loop may have replaced it).
void InstallMessageFilter();

}  // namespace mfc_detail
