// What the dialog manager keeps for each dialog window, and the helpers its files share.
#pragma once

#include <ce/controls.h>
#include <ce/dialog.h>
#include <ce/kernel.h>

#include <memory>

namespace ce::dialog {

struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  int defId = 0;  // DM_SETDEFID's id, at first the template's BS_DEFPUSHBUTTON; 0 = none
  HWND savedFocus = nullptr;  // the control that had the focus when the dialog was deactivated
  HWND disabledOwner = nullptr;  // the owner a modal dialog disabled; enabled again by EndDialog
  bool fontUnits = false;  // the template had DS_SETFONT: its units follow the system font
};

// The state of a dialog window, or null for any other window. Entries are made when a dialog is
// created and removed at its WM_NCDESTROY; only the dialog's own thread touches its entry.
std::shared_ptr<DialogState> FindState(HWND dialog);
void AddState(HWND dialog, std::shared_ptr<DialogState> state);
void RemoveState(HWND dialog);

// Dialog units to pixels by the system font's base units (GetDialogBaseUnits).
void MapRect(RECT* rect);
// The template with its dialog's and items' places in pixels: mapped edge by edge from dialog
// units for DS_SETFONT, as it is otherwise.
DialogTemplate InPixels(const DialogTemplate& t);

// The window's WM_GETDLGCODE answer for a key message (msg may be null).
UINT DialogCode(HWND control, const MSG* msg = nullptr);
bool IsPushButton(UINT code);
// Focus to a control of the dialog, moving the default frame: a push button that takes the focus
// becomes the default one, and when the focus goes to another kind of control the dialog's own
// default button gets the frame back. An edit-like control gets its whole text selected.
void SetDialogFocus(HWND dialog, HWND control);
// Makes a dialog that is not shown yet, for RunModalLoop (message boxes).
HWND CreateModal(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param);
// Disables the owner, shows the dialog, runs the modal loop and destroys the dialog.
INT_PTR RunModalLoop(HWND dialog, HWND parent, int filterCode);
// The first visible, enabled tab stop (descending into control parents), or null.
HWND FirstTabItem(HWND dialog);

}  // namespace ce::dialog
