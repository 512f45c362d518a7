// The owner-drawn push button's window side: style take-over, drawing requests, hover tracking
// and the messages a push button answers.
#include "BitmapButton.h"

#include <ce/dialog.h>

BEGIN_MESSAGE_MAP(BitmapButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, &BitmapButton::OnMouseLeave)
  ON_WM_CANCELMODE()
  ON_WM_KILLFOCUS()
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_GETDLGCODE()
  ON_MESSAGE(BM_SETSTYLE, &BitmapButton::OnSetStyle)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_SETCURSOR()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &BitmapButton::OnClicked)
END_MESSAGE_MAP()

void BitmapButton::PreSubclassWindow() {
  // The control's original style decides check-box mode and the default flag before its type bits
  // are replaced by owner draw.
  const DWORD style = GetStyle();
  m_checkBox = (style & BS_CHECKBOX) != 0;
  m_buttonType = style & 0x1F;
  // Assigned, not only set: the program's button tables are static and take over a new dialog's
  // controls at every run.
  m_defaultButton = m_buttonType == BS_DEFPUSHBUTTON;
  // A default push button is kept as a plain push button; the default marking lives only in
  // m_defaultButton, which OnGetDlgCode and Draw read.
  if (m_defaultButton) m_buttonType = BS_PUSHBUTTON;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>((style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW));
  CButton::PreSubclassWindow();
}

void BitmapButton::Repaint() {
  // The look's setters can run before the control is taken over; with no window there is nothing
  // to invalidate.
  if (m_hWnd) Invalidate(TRUE);
}

void BitmapButton::DrawItem(LPDRAWITEMSTRUCT drawItem) {
  wchar_t text[257] = {};
  // The buffer holds 256 characters and the terminator, so a longer caption is drawn cut at 256.
  GetWindowText(text, 257);
  // The owner's DC comes with the system font; the caption uses the control's own.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? ::SelectObject(drawItem->hDC, font) : nullptr;
  const UINT state = drawItem->itemState;
  Draw(drawItem->hDC, drawItem->rcItem, text, (state & ODS_SELECTED) != 0, (state & ODS_FOCUS) != 0,
       (state & ODS_DISABLED) != 0);
  // The owner's font goes back into the DC only when the control's own font replaced it.
  if (oldFont) ::SelectObject(drawItem->hDC, oldFont);
}

// ---- Hover tracking --------------------------------------------------------------------------

void BitmapButton::OnMouseMove(UINT flags, CPoint point) {
  // Only flat buttons track hover. While the left button is held, the highlight is started only if
  // it is already on.
  if (m_flat && (!(flags & MK_LBUTTON) || m_mouseOver)) {
    POINT screen = point;
    ClientToScreen(&screen);
    const bool active = m_alwaysTrack || ::GetActiveWindow() != nullptr;
    // The window under the pointer must be this button itself, not a window lying over it. The
    // timer starts only on the first entry.
    if (::WindowFromPoint(screen) == m_hWnd && active && !m_mouseOver) {
      m_mouseOver = true;
      Invalidate(TRUE);
      m_hoverTimer = SetTimer(kHoverTimerId, kHoverPeriod, &BitmapButton::HoverTimerProc);
    }
  }
  CButton::OnMouseMove(flags, point);
}

void CALLBACK BitmapButton::HoverTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
  POINT pointer{};
  ::GetCursorPos(&pointer);
  ::ScreenToClient(window, &pointer);
  RECT client{};
  ::GetClientRect(window, &client);
  // The client rectangle's right and bottom edges are outside, as for RECT everywhere. Once the
  // pointer leaves, OnMouseLeave calls CancelHover, which kills this timer.
  const bool inside = pointer.x >= client.left && pointer.x < client.right && pointer.y >= client.top &&
                      pointer.y < client.bottom;
  if (!inside) ::PostMessageW(window, WM_MOUSELEAVE, 0, 0);
}

// Both steps are guarded, so the many callers (leave, cancel mode, focus loss, deactivation,
// disabling) may call it in any order or more than once.
void BitmapButton::CancelHover() {
  if (m_hoverTimer) {
    KillTimer(m_hoverTimer);
    m_hoverTimer = 0;
  }
  if (m_mouseOver) {
    m_mouseOver = false;
    Invalidate(TRUE);
  }
}

LRESULT BitmapButton::OnMouseLeave(WPARAM, LPARAM) {
  CancelHover();
  return 0;
}

void BitmapButton::OnCancelMode() {
  CButton::OnCancelMode();
  CancelHover();
}

void BitmapButton::OnKillFocus(CWnd* newFocus) {
  CButton::OnKillFocus(newFocus);
  CancelHover();
}

void BitmapButton::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CButton::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) CancelHover();
}

void BitmapButton::OnEnable(BOOL enable) {
  // Focus is moved before the base handling disables the control. The next tab stop is used, else
  // the dialog itself when there is none or it is this button.
  if (!enable) {
    // A disabled button keeps no focus: it goes to the next control, or to the dialog.
    HWND parent = ::GetParent(m_hWnd);
    if (parent) {
      HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE);
      ::SetFocus(next && next != m_hWnd ? next : parent);
    }
  }
  CButton::OnEnable(enable);
  if (!enable) CancelHover();
}

void BitmapButton::OnDestroy() {
  if (m_hoverTimer) {
    KillTimer(m_hoverTimer);
    m_hoverTimer = 0;
  }
  CButton::OnDestroy();
}

// ---- Push-button messages --------------------------------------------------------------------

void BitmapButton::OnLButtonDown(UINT flags, CPoint point) {
  // The pushed state is set at once, so the pressed drawing shows before the base handling takes
  // the capture.
  SetState(TRUE);
  CButton::OnLButtonDown(flags, point);
}

void BitmapButton::OnLButtonDblClk(UINT flags, CPoint point) {
  // A double click is resent as a plain button-down, so a quick second tap presses the button just
  // as the first did.
  SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

UINT BitmapButton::OnGetDlgCode() {
  UINT code = CButton::OnGetDlgCode();
  // The dialog manager finds and moves the default button by this code. The style no longer tells
  // it, so the code comes from m_defaultButton.
  code |= m_defaultButton ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
  return code;
}

LRESULT BitmapButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  const UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
  // When the dialog moves the default marking, it sends BM_SETSTYLE with a push type. The flag is
  // kept, and any other type leaves it unchanged.
  if (type == BS_DEFPUSHBUTTON) {
    m_defaultButton = true;
  } else if (type == BS_PUSHBUTTON) {
    m_defaultButton = false;
  }
  // The type bits become owner draw again; otherwise the control would stop sending DrawItem
  // requests.
  const WPARAM style = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
  return DefWindowProc(BM_SETSTYLE, style, lParam);
}

// For the reflected colour request, the hollow stock brush is returned, so no solid brush is
// painted under the owner drawing.
HBRUSH BitmapButton::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH)); }

BOOL BitmapButton::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (m_cursor) {
    ::SetCursor(m_cursor);
    // TRUE stops the default cursor choice; with no cursor of its own, the base handling picks
    // one.
    return TRUE;
  }
  return CButton::OnSetCursor(window, hitTest, message);
}

BOOL BitmapButton::OnClicked() {
  // A check box flips its state on each click and repaints to show it.
  if (m_checkBox) {
    m_checked = !m_checked;
    Invalidate(TRUE);
  }
  // The owner dialog handles the click as well.
  return FALSE;
}
