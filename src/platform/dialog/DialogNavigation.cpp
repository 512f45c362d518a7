// The dialog manager's keyboard handling: tab and group order, the default button, Enter and
// Escape.
#include "DialogState.h"

#include <vector>

namespace {

// Shift as the key messages handled by IsDialogMessageW on this thread last left it: the Tab
// that follows a Shift press travels backwards.
thread_local bool shiftDown = false;

DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)); }
DWORD ExStyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)); }

bool Usable(HWND w) { return (StyleOf(w) & WS_VISIBLE) && !(StyleOf(w) & WS_DISABLED); }

// Every usable window under `parent` in tab order, a control parent listed before its own
// controls; `stops` gets true for the tab stops (never for a control parent itself).
void Collect(HWND parent, std::vector<HWND>* order, std::vector<bool>* stops) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!Usable(child)) continue;
    bool container = (ExStyleOf(child) & WS_EX_CONTROLPARENT) != 0;
    order->push_back(child);
    stops->push_back(!container && (StyleOf(child) & WS_TABSTOP));
    if (container) Collect(child, order, stops);
  }
}

// The outermost dialog that keyboard navigation from `dialog` covers: a control-parent child
// inside a control parent belongs to its parent's order.
HWND NavigationRoot(HWND dialog) {
  HWND root = dialog;
  while ((StyleOf(root) & WS_CHILD) && (ExStyleOf(root) & WS_EX_CONTROLPARENT)) {
    HWND parent = GetParent(root);
    if (!parent || !(ExStyleOf(parent) & WS_EX_CONTROLPARENT)) break;
    root = parent;
  }
  return root;
}

int IndexOf(const std::vector<HWND>& order, HWND dialog, HWND control) {
  // A window inside a control (an edit of a combo box) stands for that control.
  for (HWND w = control; w && w != dialog; w = GetParent(w)) {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == w) return static_cast<int>(i);
    }
  }
  return -1;
}

// Enter and Escape reach the dialog as a click of the button with the id.
void SendCommand(HWND dialog, int id, HWND control) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

bool HandleEnter(HWND dialog, HWND focus, UINT code) {
  int id = IDOK;
  HWND button = nullptr;
  if (focus && ce::dialog::IsPushButton(code)) {
    id = GetDlgCtrlID(focus);
    button = focus;
  } else {
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
    button = GetDlgItem(dialog, id);
  }
  if (button && !IsWindowEnabled(button)) return true;  // a disabled default does nothing
  SendCommand(dialog, id, button);
  return true;
}

}  // namespace

namespace ce::dialog {

UINT DialogCode(HWND control, const MSG* msg) {
  if (!control) return 0;
  return static_cast<UINT>(SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0,
                                        reinterpret_cast<LPARAM>(msg)));
}

bool IsPushButton(UINT code) { return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

HWND FirstTabItem(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

void SetDialogFocus(HWND dialog, HWND control) {
  if (!control) return;
  HWND old = GetFocus();
  UINT newCode = DialogCode(control);
  UINT oldCode = (old && old != control && IsChild(dialog, old)) ? DialogCode(old) : 0;
  LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  HWND defButton = HIWORD(def) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(def)) : nullptr;
  if (IsPushButton(newCode)) {
    // The frame leaves whichever button holds it (the old focus or the dialog's default).
    HWND holder = (oldCode & DLGC_DEFPUSHBUTTON) ? old : defButton;
    if (holder && holder != control && (DialogCode(holder) & DLGC_DEFPUSHBUTTON)) {
      SendMessageW(holder, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    if (newCode & DLGC_UNDEFPUSHBUTTON) SendMessageW(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if (oldCode & DLGC_DEFPUSHBUTTON) {
    // Leaving a push button for another kind of control: the dialog's default gets the frame back.
    if (old != defButton) SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (defButton && (DialogCode(defButton) & DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(defButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
  }
  if (newCode & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

}  // namespace ce::dialog

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> order;
  std::vector<bool> stops;
  Collect(dialog, &order, &stops);
  int n = static_cast<int>(order.size());
  if (n == 0) return nullptr;
  int at = control ? IndexOf(order, dialog, control) : -1;
  if (at < 0) at = previous ? n : -1;  // from before the first (after the last)
  int step = previous ? -1 : 1;
  for (int k = 1; k <= n; ++k) {
    int i = ((at + step * k) % n + n) % n;
    if (stops[i]) return order[i];
  }
  return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!control || !IsChild(dialog, control)) return GetNextDlgTabItem(dialog, nullptr, previous);
  HWND parent = GetParent(control);
  // The group: back to the sibling with WS_GROUP (or the first), forward to before the next one.
  std::vector<HWND> siblings;
  for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) siblings.push_back(w);
  int at = -1;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] == control) at = static_cast<int>(i);
  }
  if (at < 0) return control;
  int first = at;
  while (first > 0 && !(StyleOf(siblings[first]) & WS_GROUP)) --first;
  int last = at;
  while (last + 1 < static_cast<int>(siblings.size()) && !(StyleOf(siblings[last + 1]) & WS_GROUP)) ++last;
  int size = last - first + 1;
  int step = previous ? -1 : 1;
  for (int k = 1; k < size; ++k) {
    int i = first + (((at - first) + step * k) % size + size) % size;
    if (Usable(siblings[i])) return siblings[i];
  }
  return control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_SHIFT) {
    shiftDown = msg->message == WM_KEYDOWN;
  }
  if (msg->message == WM_KEYDOWN) {
    UINT code = ce::dialog::DialogCode(msg->hwnd, msg);
    if (!(code & DLGC_WANTMESSAGE)) {
      HWND focus = GetFocus();
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          {
            HWND root = NavigationRoot(dialog);
            HWND next = GetNextDlgTabItem(root, focus, shiftDown);
            if (next) ce::dialog::SetDialogFocus(root, next);
          }
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & DLGC_WANTARROWS) break;
          {
            HWND root = NavigationRoot(dialog);
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = focus && IsChild(root, focus) ? GetNextDlgGroupItem(root, focus, back)
                                                      : GetNextDlgTabItem(root, nullptr, back);
            if (next && next != focus) {
              ce::dialog::SetDialogFocus(root, next);
              // An automatic radio button the arrows reach is chosen as well.
              if ((ce::dialog::DialogCode(next) & DLGC_RADIOBUTTON) &&
                  (StyleOf(next) & 0xF) == BS_AUTORADIOBUTTON &&
                  SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
                SendMessageW(next, BM_CLICK, 0, 0);
              }
            }
          }
          return TRUE;
        case VK_RETURN:
          HandleEnter(dialog, focus && IsChild(dialog, focus) ? focus : nullptr, code);
          return TRUE;
        case VK_ESCAPE:
          SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
          return TRUE;
        default:
          break;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
