// CWnd: subclassing, the window procedure of attached windows and message dispatch with
// reflection to the controls.
#include <ce/kernel.h>
#include <ce/mfc/CDialog.h>
#include <ce/mfc/CWinApp.h>
#include <ce/mfc/CWnd.h>

#include "WndState.h"

#include <deque>

namespace {

// The messages being handled on this thread, innermost last; AfxWndProc pushes and pops. A
// deque, so that GetCurrentMessage's answer stays valid while nested messages come and go.
thread_local std::deque<MSG> t_messages;

// Covers the whole block of control-colour messages, from WM_CTLCOLORMSGBOX through
// WM_CTLCOLORSTATIC. OnWndMsg and ReflectChildNotify route every one of them to a single
// WM_CTLCOLOR map entry and pass the real message along with it.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Clears the application's main-window pointer only when it names this object, so the pointer does
// not outlive the object's window. It does nothing when there is no application object.
void ForgetMainWindow(CWnd* wnd) {
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == wnd) app->m_pMainWnd = nullptr;
}

}  // namespace

namespace mfc_detail {
// The back of the deque is the innermost message. The answer is null when no AfxWndProc call is
// running on this thread.
const MSG* CurrentMessage() { return t_messages.empty() ? nullptr : &t_messages.back(); }
}  // namespace mfc_detail

// This is the procedure that SubclassWindow installs. A window with no object in the permanent map
// is handled by the system default procedure alone.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // The message is pushed before the handlers run, so Default and GetCurrentMessage inside them
  // see it, and it is popped once WindowProc returns.
  t_messages.push_back(msg);
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_messages.pop_back();
  // The window's last message: the object lets go of it (the handlers may have deleted the
  // object already, in which case the map no longer names it).
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    // The order matters. Unsubclassing restores the old procedure and drops the map entry, then
    // the main-window pointer is cleared, and PostNcDestroy comes last because it may delete the
    // object.
    wnd->UnsubclassWindow();
    ForgetMainWindow(wnd);
    wnd->PostNcDestroy();
  }
  return result;
}

// Only the object the map names destroys the window, and only on the window's own thread. Its
// WM_NCDESTROY then detaches the object through AfxWndProc.
CWnd::~CWnd() {
  ForgetMainWindow(this);
  if (!m_hWnd || FromHandlePermanent(m_hWnd) != this) return;
  if (::IsWindow(m_hWnd) && ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId()) {
    ::DestroyWindow(m_hWnd);  // WM_NCDESTROY detaches
  }
  // This line still detaches when the window was already gone or belongs to another thread.
  if (m_hWnd) UnsubclassWindow();
}

// Attach comes first, so the map names the object before AfxWndProc can receive a message for the
// window.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  WNDPROC old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // A null old procedure means the swap failed, so the object lets go of the window again.
  if (!old) {
    Detach();
    return FALSE;
  }
  // A window already routed through AfxWndProc keeps a null m_pfnSuper, so DefWindowProc falls
  // back to DefWindowProcW and never calls itself.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  if (!control) return FALSE;
  return SubclassWindow(control);
}

// The saved procedure is put back only while AfxWndProc is still installed, so a procedure
// installed over it later is left as it is.
HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper && ::IsWindow(m_hWnd)) {
    WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    if (current == &AfxWndProc) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Replays the current message with this object's window and default procedure. Outside any message
// it returns 0.
LRESULT CWnd::Default() {
  const MSG* msg = mfc_detail::CurrentMessage();
  if (!msg) return 0;
  const MSG copy = *msg;
  return DefWindowProc(copy.message, copy.wParam, copy.lParam);
}

const MSG* CWnd::GetCurrentMessage() { return mfc_detail::CurrentMessage(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // When the command is handled, the result is 0. When it is not, the message goes on to
  // DefWindowProc.
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT answer = 0;
    if (!OnNotify(wParam, lParam, &answer)) return FALSE;
    *result = answer;
    return TRUE;
  }
  if (message == WM_DRAWITEM) {
    // The item draws itself when it is an object of ours (an owner-drawn CButton).
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Menu items have no control window, so only control items are offered to their own object.
    // The control must differ from this window so a window never reflects to itself.
    if (item && item->CtlType != ODT_MENU) {
      CWnd* control = FromHandlePermanent(item->hwndItem);
      if (control && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    }
    return DispatchMapEntry(message, 0, 0, message, wParam, lParam, result);
  }
  if (IsCtlColor(message)) {
    HWND controlWindow = reinterpret_cast<HWND>(lParam);
    // lParam is the control's window. When that equals this window, there is nothing to reflect.
    CWnd* control = controlWindow != m_hWnd ? FromHandlePermanent(controlWindow) : nullptr;
    if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
    return DispatchMapEntry(WM_CTLCOLOR, 0, 0, message, wParam, lParam, result);
  }
  return DispatchMapEntry(message, 0, 0, message, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // For example, wParam = MAKEWPARAM(1001, BN_CLICKED) gives id 1001 and code BN_CLICKED. lParam
  // is null for menu and accelerator commands, so those skip reflection.
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  HWND controlWindow = reinterpret_cast<HWND>(lParam);
  if (controlWindow) {
    CWnd* control = FromHandlePermanent(controlWindow);
    if (control && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  }
  return DispatchMapEntry(WM_COMMAND, code, id, WM_COMMAND, wParam, lParam, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return FALSE;
  if (header->hwndFrom) {
    CWnd* control = FromHandlePermanent(header->hwndFrom);
    if (control && control != this && control->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  }
  // The map is keyed by the notification code and the sender's id, taken from the NMHDR header.
  return DispatchMapEntry(WM_NOTIFY, static_cast<UINT>(header->code), static_cast<UINT>(header->idFrom),
                          WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Reflected entries are keyed at WM_REFLECT_BASE plus the message, with id 0, because the control
// answers for itself. For example, NM_CLICK arrives as WM_REFLECT_BASE+WM_NOTIFY with code
// NM_CLICK.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    return DispatchMapEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, message, wParam, lParam, result);
  }
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return FALSE;
    return DispatchMapEntry(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(header->code), 0, message, wParam,
                            lParam, result);
  }
  if (IsCtlColor(message)) {
    return DispatchMapEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, message, wParam, lParam, result);
  }
  return DispatchMapEntry(WM_REFLECT_BASE + message, 0, 0, message, wParam, lParam, result);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND hwnd = m_hWnd;
  // Whether the object is permanent is read before destroying, because WM_NCDESTROY may detach the
  // object or delete it.
  const bool permanent = FromHandlePermanent(hwnd) == this;
  BOOL destroyed = ::DestroyWindow(hwnd);
  // A routed object was detached by WM_NCDESTROY (and may be gone: only the map is asked); an
  // object attached without routing, or a temporary one, lets go here.
  if (!permanent) {
    m_hWnd = nullptr;
  } else if (destroyed && FromHandlePermanent(hwnd) == this) {
    Detach();
  }
  return destroyed;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  // The result is FALSE when any exchange step marked the exchange as failed.
  return exchange.Failed() ? FALSE : TRUE;
}

BOOL CWnd::WalkPreTranslateTree(MSG* msg) {
  if (!msg) return FALSE;
  // The walk starts at the message's window and climbs parents while the window has WS_CHILD, so
  // it ends at the first top-level window. The first PreTranslateMessage that returns TRUE ends
  // the walk.
  for (HWND hwnd = msg->hwnd; hwnd;) {
    // Read the way up before the handler runs: it may destroy the window.
    const bool child = (static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
    HWND parent = child ? ::GetParent(hwnd) : nullptr;
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
    hwnd = parent;
  }
  return FALSE;
}
