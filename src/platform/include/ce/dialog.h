// Dialogs of the window system: dialog templates kept as C++ data, the dialog manager (creation,
// WM_INITDIALOG, modal loops, keyboard navigation, the default button) and message boxes.
//
// A dialog is a window of the dialog class "#32770" (or of a template's own class, whose procedure
// hands what it leaves to DefDlgProcW and whose cbWndExtra is at least DLGWINDOWEXTRA). Its
// procedure is DefDlgProcW, which calls the DLGPROC first and does the dialog's default handling
// for what the DLGPROC leaves (returns FALSE for).
//
// Modal loops (DialogBoxParamW, MessageBoxW) retrieve and dispatch every message of the thread, so
// they nest: a dialog opened from a button handler of another one, a routine's own loop inside a
// handler, a message box on top. Each message first goes to the thread's message filter (see
// ce::SetMessageFilter), then to IsDialogMessageW of the loop's dialog, then to TranslateMessage and
// DispatchMessageW. A loop that retrieves WM_QUIT puts it back (PostQuitMessage) and ends; its
// dialog is then destroyed with the result 0.
#pragma once

#include <ce/controls.h>
#include <ce/types.h>
#include <ce/user.h>

#include <functional>
#include <string>
#include <vector>

// ---- Types ---------------------------------------------------------------------------------
typedef INT_PTR(CALLBACK* DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Dialog styles -------------------------------------------------------------------------
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L

// ---- Window extra bytes of a dialog --------------------------------------------------------
#define DLGWINDOWEXTRA 30
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + sizeof(DLGPROC))
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER

// ---- Dialog messages -----------------------------------------------------------------------
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B


// ---- Dialog and message-box results --------------------------------------------------------
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
#ifndef IDCLOSE
#define IDCLOSE 8
#endif
#ifndef IDHELP
#define IDHELP 9
#endif

// ---- Message boxes -------------------------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL

#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L

#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L

#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L

// The button states the dialog helpers take and give (BST_*) come with <ce/controls.h>.

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

// Message filter codes (the modal loop a message was retrieved in).
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1

namespace ce {

// ---- Dialog templates ----------------------------------------------------------------------
// One control of a template. Positions are in the dialog's client area, in dialog units when the
// template's style has DS_SETFONT (see MapDialogRect), in pixels otherwise. WS_CHILD is
// implied; WS_VISIBLE, WS_TABSTOP and WS_GROUP are as written. Template order = tab order.
struct DialogItem {
  std::wstring className;  // "BUTTON", "STATIC", "EDIT", ... or any registered class
  std::wstring text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

// A dialog: its window's style (WS_VISIBLE makes CreateDialog show it; DialogBox always shows it),
// the position (in the units of the items) (relative to the owner's client area for WS_CHILD, the screen otherwise;
// DS_CENTER centres it in the work area or the parent), the caption and the controls.
// DS_CONTROL makes the dialog a child that the parent's keyboard navigation enters
// (WS_EX_CONTROLPARENT); WS_CAPTION and WS_SYSMENU are dropped from it.
struct DialogTemplate {
  DWORD style = WS_POPUP | WS_VISIBLE;
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::wstring caption;
  std::wstring className;  // empty = the dialog class
  std::vector<DialogItem> items;
};

// Makes a template known under a resource id (MAKEINTRESOURCE(id) in DialogBoxParamW and
// CreateDialogParamW). A later registration under the same id replaces the earlier one; the
// template is copied. Callable from any thread.
void RegisterDialogTemplate(UINT id, const DialogTemplate& dialogTemplate);
// Removes a registration (tests); FALSE when none was there.
BOOL UnregisterDialogTemplate(UINT id);
// A copy of the registered template, or FALSE when there is none.
[[nodiscard]] BOOL FindDialogTemplate(UINT id, DialogTemplate* out);

// ---- Message filter ------------------------------------------------------------------------
// Runs on the calling thread for every message the modal loops of that thread retrieve
// (code MSGF_DIALOGBOX or MSGF_MESSAGEBOX), before the dialog manager sees it. The filter may
// rewrite the message (a key turned into another); returning TRUE means it handled the message,
// which then goes no further. One filter per thread; null removes it. The framework's
// pre-translate chain is built on it.
typedef BOOL (*MessageFilter)(MSG* msg, int code, void* context);
void SetMessageFilter(MessageFilter filter, void* context);

// ---- Message boxes answered by script ------------------------------------------------------
struct MessageBoxCall {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
};
// Called by MessageBoxW (on its thread, before any window is made). A result other than 0 is
// returned as the box's answer at once and no box is shown; 0 shows the box. Null removes the
// hook. One hook for the process.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace ce

// ---- Creating dialogs ----------------------------------------------------------------------
// Modeless: creates the dialog and its controls, sends WM_INITDIALOG (wParam = the first control
// that takes the tab stop, lParam = param; TRUE from the DLGPROC gives that control the focus)
// and shows the dialog when its template has WS_VISIBLE. NULL when the template is unknown
// (ERROR_RESOURCE_NAME_NOT_FOUND), a class is not registered (ERROR_CANNOT_FIND_WND_CLASS) or a
// window cannot be made.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
#define CreateDialogParam CreateDialogParamW
#define CreateDialogW(inst, name, parent, proc) CreateDialogParamW(inst, name, parent, proc, 0)
#define CreateDialog CreateDialogW
HWND CreateDialogIndirectParamW(HINSTANCE instance, const ce::DialogTemplate* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param);
#define CreateDialogIndirectParam CreateDialogIndirectParamW

// Modal: creates the dialog as CreateDialogParamW does (never shown before WM_INITDIALOG
// returns), disables the owner's top-level window, shows the dialog and runs the modal loop until
// EndDialog. Then the owner is enabled again (before the dialog goes, so the activation returns to
// it) and the dialog is destroyed. Returns EndDialog's result; -1 when the dialog could not be made.
// EndDialog inside WM_INITDIALOG ends the dialog before it is shown or its loop runs.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
#define DialogBoxParam DialogBoxParamW
#define DialogBoxW(inst, name, parent, proc) DialogBoxParamW(inst, name, parent, proc, 0)
#define DialogBox DialogBoxW
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const ce::DialogTemplate* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param);
#define DialogBoxIndirectParam DialogBoxIndirectParamW

// Ends a modal dialog with a result: the owner is enabled and the dialog hidden at once, the loop
// ends when the current message is done. For a modeless dialog only the result is kept and the
// dialog hidden (the caller destroys it). FALSE for a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog class's window procedure: calls the DLGPROC, then the default handling of what the
// DLGPROC left: WM_SETFOCUS and activation restore the focus to the control that last had it (or
// the first tab stop), WM_CLOSE posts WM_COMMAND IDCANCEL, DM_GETDEFID/DM_SETDEFID,
// WM_NEXTDLGCTL, everything else DefWindowProcW. For a message the DLGPROC handled the result is
// DWLP_MSGRESULT (the DLGPROC's own result for WM_INITDIALOG and WM_CTLCOLOR*).
LRESULT CALLBACK DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#define DefDlgProc DefDlgProcW

// ---- Keyboard ------------------------------------------------------------------------------
// TRUE when msg belongs to the dialog (its window or a descendant); the message has then been
// handled: Tab/Shift+Tab move the focus among the WS_TABSTOP controls, arrows within the group
// (WS_GROUP starts one; an automatic radio button reached by an arrow is clicked), both entering
// WS_EX_CONTROLPARENT children; Enter sends WM_COMMAND with
// the default button's id (the focused push button, else DM_GETDEFID, else IDOK) and BN_CLICKED;
// Escape sends WM_COMMAND IDCANCEL; a control's WM_GETDLGCODE keeps keys away from this handling;
// every other message is translated and dispatched.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
#define IsDialogMessage IsDialogMessageW
// The next (previous) visible, enabled WS_TABSTOP control after `control` in tab order, descending
// into WS_EX_CONTROLPARENT children and wrapping around; `control` null = the first (last).
// `control` itself when it is the only one; NULL when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (previous) visible, enabled control of the group that holds `control`, wrapping
// within the group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// The filter of the calling thread's modal loops: TRUE when it handled the message.
BOOL CallMsgFilterW(LPMSG msg, int code);
#define CallMsgFilter CallMsgFilterW

// ---- Dialog units --------------------------------------------------------------------------
// The system font's base units: LOWORD the width, HIWORD the height of its average character,
// 2s x 4s pixels for the screen's metric scale s (ce::screen::GetMetricScale). A dialog unit is a
// quarter of the width and an eighth of the height: one pixel at s = 2, the screens of 480 to 719
// pixels across that the templates are drawn for, and growing with s as the font does.
LONG GetDialogBaseUnits();
// Dialog units of the dialog to pixels, each edge rounded to the nearest: x * width / 4 and
// y * height / 8. A dialog made from a template without DS_SETFONT is laid out in pixels: its
// rectangle stays as it is. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a window that is not a dialog.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

// ---- Controls by id ------------------------------------------------------------------------
// GetDlgItem and GetDlgCtrlID are in <ce/user.h>.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
#define SendDlgItemMessage SendDlgItemMessageW
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
#define SetDlgItemText SetDlgItemTextW
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count);
#define GetDlgItemText GetDlgItemTextW
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Leading blanks, an optional '-' when signed, then decimal digits up to the end of the text;
// *translated (when given) is FALSE and the result 0 for anything else or an overflow.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// BM_SETCHECK / BM_GETCHECK to the button with the id.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other button with an id from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- Message boxes -------------------------------------------------------------------------
// A modal dialog owned by `owner` with the text, the caption and the buttons of the type
// (MB_DEFBUTTONn the default one); Enter answers with the default button, Escape with IDCANCEL
// when there is a Cancel button, IDOK for an MB_OK box, nothing otherwise. Returns the answer
// (IDOK, IDCANCEL, ...), 0 when the box could not be shown. A quit that reaches the box's loop
// ends the box with Escape's answer (0 where Escape gives none) and is posted again.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#define MessageBox MessageBoxW
