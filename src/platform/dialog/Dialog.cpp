// Dialog windows: creation from templates, the dialog class's procedure, EndDialog and the modal
// loop of DialogBox.
#include "DialogState.h"

#include <ce/kernel.h>
#include <ce/shell.h>
#include <ce/device.h>

#include <mutex>
#include <unordered_map>

using ce::dialog::DialogState;

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

// Handed to CreateWindowExW as the creation parameter, so that DefDlgProcW installs the DLGPROC
// at WM_CREATE, before the DLGPROC could miss a message.
struct Creation {
  uint32_t magic = 0x444C4743;  // 'DLGC'
  DLGPROC proc = nullptr;
};

struct States {
  std::mutex lock;  // guards map; dialogs of any thread register here
  std::unordered_map<HWND, std::shared_ptr<DialogState>> map;
};

States& GetStates() {
  static States states;
  return states;
}

// The message filter of each thread's modal loops (set and called on that thread only).
struct Filter {
  ce::MessageFilter filter = nullptr;
  void* context = nullptr;
};
thread_local Filter threadFilter;

// Registered again whenever a dialog is made: a test reset unregisters the program's classes.
void RegisterDialogClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefDlgProcW;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogClass;
  DWORD error = GetLastError();
  if (!RegisterClassW(&wc)) SetLastError(error);
}

// The messages whose result is the DLGPROC's own return value rather than DWLP_MSGRESULT.
bool ReturnsOwnValue(UINT message) {
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

HWND TopLevelOf(HWND window) {
  while (window && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

// The control of the dialog that last had the focus, else the first tab stop.
void RestoreFocus(HWND dialog, DialogState& state) {
  HWND target = state.savedFocus;
  if (!target || !IsWindow(target) || !IsChild(dialog, target) || !IsWindowEnabled(target)) {
    target = ce::dialog::FirstTabItem(dialog);
  }
  if (target) {
    ce::dialog::SetDialogFocus(dialog, target);
  }
}

LRESULT DefaultDialogHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<DialogState> state = ce::dialog::FindState(dialog);
  switch (message) {
    case WM_SETFOCUS:
      if (state) RestoreFocus(dialog, *state);
      return 0;
    case WM_ACTIVATE:
      if (!state) break;
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(dialog, focus)) state->savedFocus = focus;
      } else if (!IsIconic(dialog)) {
        HWND focus = GetFocus();
        if (!focus || !IsChild(dialog, focus)) RestoreFocus(dialog, *state);
      }
      return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      if (!state) return 0;
      if (state->defId) return MAKELRESULT(state->defId, DC_HASDEFID);
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ce::dialog::DialogCode(child) & DLGC_DEFPUSHBUTTON) {
          return MAKELRESULT(GetDlgCtrlID(child), DC_HASDEFID);
        }
      }
      return 0;
    }
    case DM_SETDEFID: {
      if (!state) return FALSE;
      int id = static_cast<int>(LOWORD(wParam));
      LRESULT old = DefaultDialogHandling(dialog, DM_GETDEFID, 0, 0);
      HWND focus = GetFocus();
      bool focusOnButton = focus && IsChild(dialog, focus) && ce::dialog::IsPushButton(ce::dialog::DialogCode(focus));
      state->defId = id;
      // While a push button has the focus it keeps the frame; the new default gets it later.
      if (!focusOnButton) {
        HWND oldButton = HIWORD(old) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(old)) : nullptr;
        HWND newButton = GetDlgItem(dialog, id);
        if (oldButton && oldButton != newButton && (ce::dialog::DialogCode(oldButton) & DLGC_DEFPUSHBUTTON)) {
          SendMessageW(oldButton, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
        if (newButton && (ce::dialog::DialogCode(newButton) & DLGC_UNDEFPUSHBUTTON)) {
          SendMessageW(newButton, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
      }
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      }
      if (target) ce::dialog::SetDialogFocus(dialog, target);
      return 0;
    }
  }
  return DefWindowProcW(dialog, message, wParam, lParam);
}

POINT Placement(const ce::DialogTemplate& t, HWND parent, DWORD style) {
  POINT p{t.x, t.y};
  if (!(t.style & DS_CENTER)) return p;
  RECT area{};
  if ((style & WS_CHILD) && parent) {
    GetClientRect(parent, &area);
  } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  p.x = area.left + (area.right - area.left - t.cx) / 2;
  p.y = area.top + (area.bottom - area.top - t.cy) / 2;
  return p;
}

// Makes the dialog and its controls and runs WM_INITDIALOG. A modal dialog is never shown here.
HWND CreateFromTemplate(HINSTANCE instance, const ce::DialogTemplate& units, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal) {
  const ce::DialogTemplate t = ce::dialog::InPixels(units);
  RegisterDialogClass();
  // A class that cannot be registered shows as the failed creation of its control below.
  static_cast<void>(ce::RegisterStandardControls());
  DWORD style = static_cast<DWORD>(t.style);
  DWORD exStyle = static_cast<DWORD>(t.exStyle);
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  bool show = (style & WS_VISIBLE) != 0;
  style &= ~WS_VISIBLE;
  POINT at = Placement(t, parent, style);
  Creation creation;
  creation.proc = proc;
  LPCWSTR className = t.className.empty() ? kDialogClass : t.className.c_str();

  auto state = std::make_shared<DialogState>();
  state->modal = modal;
  state->fontUnits = (t.style & DS_SETFONT) != 0;
  HWND dialog = CreateWindowExW(exStyle, className, t.caption.c_str(), style, at.x, at.y, t.cx, t.cy, parent,
                                nullptr, instance, &creation);
  if (!dialog) return nullptr;
  ce::dialog::AddState(dialog, state);
  if (GetWindowLongPtrW(dialog, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(proc)) {
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  }

  for (const ce::DialogItem& item : t.items) {
    HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(),
                                   static_cast<DWORD>(item.style) | WS_CHILD, item.x, item.y, item.cx, item.cy,
                                   dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance,
                                   nullptr);
    if (!control && !(t.style & DS_NOFAILCREATE)) {
      DWORD error = GetLastError();
      DestroyWindow(dialog);
      SetLastError(error);
      return nullptr;
    }
  }

  // The template's default button stays the dialog's default while the frame wanders with the
  // focus over other push buttons.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ce::dialog::DialogCode(child) & DLGC_DEFPUSHBUTTON) {
      state->defId = GetDlgCtrlID(child);
      break;
    }
  }
  HWND first = ce::dialog::FirstTabItem(dialog);
  LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dialog)) return nullptr;
  if (setFocus && !state->ended) {
    // The DLGPROC may have moved the focus itself and still returned TRUE; the first tab stop is
    // what it was offered, so that one takes the focus.
    if (first && IsWindow(first)) ce::dialog::SetDialogFocus(dialog, first);
  }
  if (!modal && show && !state->ended) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

HWND CreateByName(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param,
                  bool modal) {
  ce::DialogTemplate t;
  if (!templateName || !IS_INTRESOURCE(templateName) ||
      !ce::FindDialogTemplate(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName)), &t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateFromTemplate(instance, t, parent, proc, param, modal);
}

// The modal loop of a dialog box or message box; returns the dialog's result.
INT_PTR RunModal(HWND dialog, HWND parent, int filterCode) {
  std::shared_ptr<DialogState> state = ce::dialog::FindState(dialog);
  if (!state) return -1;
  if (!state->ended) {
    HWND owner = TopLevelOf(parent);
    if (owner && owner != dialog && IsWindowEnabled(owner)) {
      state->disabledOwner = owner;
      EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOWNORMAL);
  }
  while (!state->ended && IsWindow(dialog)) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The quit belongs to an outer loop; this dialog ends without a result of its own.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (CallMsgFilterW(&msg, filterCode)) continue;
    if (IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  INT_PTR result = state->ended ? state->result : (IsWindow(dialog) ? 0 : -1);
  if (state->disabledOwner) {
    EnableWindow(state->disabledOwner, TRUE);
    state->disabledOwner = nullptr;
  }
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace

namespace ce::dialog {

std::shared_ptr<DialogState> FindState(HWND dialog) {
  States& s = GetStates();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.map.find(dialog);
  return it == s.map.end() ? nullptr : it->second;
}

void AddState(HWND dialog, std::shared_ptr<DialogState> state) {
  States& s = GetStates();
  std::lock_guard<std::mutex> guard(s.lock);
  s.map[dialog] = std::move(state);
}

void RemoveState(HWND dialog) {
  States& s = GetStates();
  std::lock_guard<std::mutex> guard(s.lock);
  s.map.erase(dialog);
}

}  // namespace ce::dialog

namespace ce {

void SetMessageFilter(MessageFilter filter, void* context) {
  threadFilter.filter = filter;
  threadFilter.context = filter ? context : nullptr;
}

}  // namespace ce

BOOL CallMsgFilterW(LPMSG msg, int code) {
  if (!msg || !threadFilter.filter) return FALSE;
  return threadFilter.filter(msg, code, threadFilter.context);
}

LRESULT CALLBACK DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE && lParam) {
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* creation = static_cast<const Creation*>(cs->lpCreateParams);
    if (creation && creation->magic == Creation{}.magic) {
      SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(creation->proc));
    }
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  INT_PTR handled = 0;
  if (proc) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    handled = proc(dialog, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    ce::dialog::RemoveState(dialog);
    return DefWindowProcW(dialog, message, wParam, lParam);
  }
  if (handled) {
    if (ReturnsOwnValue(message)) return handled;
    return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
  }
  if (message == WM_INITDIALOG) return 0;  // a DLGPROC that leaves it sets no focus
  if (!IsWindow(dialog)) return 0;
  return DefaultDialogHandling(dialog, message, wParam, lParam);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateByName(instance, templateName, parent, proc, param, false);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const ce::DialogTemplate* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) {
  if (!dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFromTemplate(instance, *dialogTemplate, parent, proc, param, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dialog = CreateByName(instance, templateName, parent, proc, param, true);
  return dialog ? RunModal(dialog, parent, MSGF_DIALOGBOX) : -1;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const ce::DialogTemplate* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) {
  if (!dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HWND dialog = CreateFromTemplate(instance, *dialogTemplate, parent, proc, param, true);
  return dialog ? RunModal(dialog, parent, MSGF_DIALOGBOX) : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<DialogState> state = ce::dialog::FindState(dialog);
  if (!state || !IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  state->ended = true;
  state->result = result;
  // The owner first, so that hiding the dialog hands the activation back to it.
  if (state->disabledOwner) {
    EnableWindow(state->disabledOwner, TRUE);
    state->disabledOwner = nullptr;
  }
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

namespace ce::dialog {

INT_PTR RunModalLoop(HWND dialog, HWND parent, int filterCode) { return RunModal(dialog, parent, filterCode); }
HWND CreateModal(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(instance, t, parent, proc, param, true);
}

}  // namespace ce::dialog
