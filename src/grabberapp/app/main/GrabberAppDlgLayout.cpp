// The main dialog's layout after a size change: the OK/Cancel row at the bottom, the logo across the
// top, the list and the tree between logo and buttons, the menu buttons spread down the screen, the
// pages over all.
#include "GrabberAppDlg.h"

#include <ce/dialog.h>

#include <algorithm>
#include <cwchar>

#include "Log.h"
#include "MainDialogResources.h"

namespace {

// The control's rectangle in the dialog's coordinates (the dialog lies at the screen's corner).
bool ControlRect(CWnd* dialog, int id, CRect* rect) {
  CWnd* wnd = dialog->GetDlgItem(id);
  if (!CHECK(wnd)) return false;
  CRect owner;
  dialog->GetWindowRect(&owner);
  wnd->GetWindowRect(rect);
  rect->OffsetRect(-owner.left, -owner.top);
  return true;
}

void MoveControl(CWnd* dialog, int id, int left, int top, int right, int bottom) {
  CWnd* wnd = dialog->GetDlgItem(id);
  if (!CHECK(wnd)) return;
  wnd->MoveWindow(left, top, right - left, bottom - top, TRUE);
}

// Dialog units of the dialog in pixels: a rectangle of the template mapped edge by edge.
CRect Units(CWnd* dialog, int left, int top, int right, int bottom) {
  RECT r{left, top, right, bottom};
  CHECK_API(::MapDialogRect(dialog->m_hWnd, &r));
  return CRect(r);
}

// What an icon button of the row needs across: its icon 3 pixels in, its caption 3 after it
// and centred in what is left, clear of the frames on either side.
int IconButtonWidth(CWnd* dialog, int id, int icon) {
  CWnd* wnd = dialog->GetDlgItem(id);
  if (!CHECK(wnd)) return 0;
  wchar_t caption[64] = {};
  ::GetWindowTextW(wnd->m_hWnd, caption, 64);
  HDC dc = ::GetDC(wnd->m_hWnd);
  if (!dc) return 0;
  auto font = reinterpret_cast<HGDIOBJ>(wnd->SendMessage(WM_GETFONT));
  const HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE text{};
  ::GetTextExtentPoint32W(dc, caption, static_cast<int>(std::wcslen(caption)), &text);
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd->m_hWnd, dc);
  return 3 + icon + 3 + 2 + static_cast<int>(text.cx) + 2;
}

}  // namespace

void CGrabberAppDlg::alignControls() {
  CRect dialog;
  GetWindowRect(&dialog);
  const int W = dialog.Width();
  const int H = dialog.Height();
  // The template's margin of 3 and its logo band, 80 high below it.
  const CRect margin = Units(this, 0, 0, 3, 3);
  const int mx = margin.right;
  const int my = margin.bottom;

  // The button row keeps its buttons' size from the template, as high as their icons with a frame
  // of two pixels and as wide as icon and caption need; Delete takes the room between OK and Cancel.
  const int icon = m_largeScreen ? 48 : 24;
  CRect ok;
  CRect cancel;
  CRect logo;
  if (ControlRect(this, IDC_BUTTON_OK, &ok)) {
    const int height = std::max(ok.Height(), icon + 4);
    const int width = std::max(ok.Width(), IconButtonWidth(this, IDC_BUTTON_OK, icon));
    MoveControl(this, IDC_BUTTON_OK, mx, H - height - my, mx + width, H - my);
    ControlRect(this, IDC_BUTTON_OK, &ok);
  }
  if (ControlRect(this, IDC_BUTTON_CANCEL, &cancel)) {
    const int height = std::max(cancel.Height(), icon + 4);
    const int width = std::max(cancel.Width(), IconButtonWidth(this, IDC_BUTTON_CANCEL, icon));
    MoveControl(this, IDC_BUTTON_CANCEL, W - width - mx, H - height - my, W - mx, H - my);
    ControlRect(this, IDC_BUTTON_CANCEL, &cancel);
  }
  MoveControl(this, IDC_BUTTON_DELETE, ok.right + mx, ok.top, cancel.left - mx, ok.bottom);

  // The logo band runs across the width with the margin it has on the left, drawn for that size.
  if (ControlRect(this, IDC_LOGO, &logo)) {
    const CRect band = Units(this, 3, 3, 3, 83);
    MoveControl(this, IDC_LOGO, band.left, band.top, W - band.left, band.bottom);
    ControlRect(this, IDC_LOGO, &logo);
    FitLogo(logo.Width(), logo.Height());
  }
  CRect label;
  if (ControlRect(this, IDC_STATIC_TREE, &label)) {
    MoveControl(this, IDC_STATIC_TREE, mx, logo.bottom + my, W - mx, logo.bottom + my + label.Height());
    ControlRect(this, IDC_STATIC_TREE, &label);
  }
  MoveControl(this, IDC_TREE, mx, label.bottom + my, W - mx, ok.top - my);
  MoveControl(this, IDC_LIST_RECORDS, mx, logo.bottom + my, W - mx, ok.top - my);

  static constexpr int kMenuButtons[] = {IDC_BUTTON_RECORD, IDC_BUTTON_PLAYBACK, IDC_BUTTON_SETTINGS,
                                         IDC_BUTTON_ABOUT, IDC_BUTTON_EXIT};
  const float f0 = static_cast<float>(logo.bottom + my) / static_cast<float>(H);
  const float s = (1.0f - f0) / 6.0f;
  for (int i = 0; i < 5; ++i) {
    relayout(kMenuButtons[i], kGrow);
    relayoutVertical(kMenuButtons[i], f0 + static_cast<float>(i) * s, s - 0.01f);
  }

  for (int id : {IDC_STATIC_CONVERT, IDC_PROGRESS_CONVERT, IDC_STATIC_ABOUT}) relayout(id, kGrow | kHalfDown);

  MoveControl(this, IDC_PAGE_PLACEHOLDER, 0, 0, W, H);

  // On a large screen the pages keep a column of the template's 400 units in the middle.
  const int column = Units(this, 0, 0, 400, 0).Width();
  for (const StackedPageEntry& entry : m_pages) {
    if (!entry.m_pDialog || !entry.m_pDialog->m_hWnd) continue;
    if (entry.id == IDD_SETTINGS_MENU) {
      entry.m_pDialog->MoveWindow(0, 0, W, H, TRUE);
    } else if (m_largeScreen && W > column) {
      const int left = (0 + W) / 2 - column / 2;
      entry.m_pDialog->MoveWindow(left, 0, column, ok.top, TRUE);
    } else {
      entry.m_pDialog->MoveWindow(0, 0, W, ok.top, TRUE);
    }
  }
}

void CGrabberAppDlg::FitLogo(int width, int height) {
  CWnd* logo = GetDlgItem(IDC_LOGO);
  if (!CHECK(logo)) return;
  const auto shown = reinterpret_cast<HBITMAP>(logo->SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
  BITMAP bm{};
  if (shown && GetObjectW(shown, sizeof bm, &bm) && bm.bmWidth == width && bm.bmHeight == height) return;
  HBITMAP fitted = MakeLogoBitmap(width, height);
  if (!CHECK_API(fitted)) return;
  // What the static showed is ours now: its own picture from the template, or the one fitted before.
  const LRESULT old = logo->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fitted));
  if (old) DeleteObject(reinterpret_cast<HBITMAP>(old));
  m_logoBitmap = fitted;
}
