// The main dialog's layout after a size change: the OK/Cancel row at the bottom, the logo across the
// top, the list and the tree between logo and buttons, the menu buttons spread down the screen, the
// pages over all.
#include "GrabberAppDlg.h"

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

}  // namespace

void CGrabberAppDlg::alignControls() {
  CRect dialog;
  GetWindowRect(&dialog);
  const int W = dialog.Width();
  const int H = dialog.Height();

  CRect ok;
  CRect cancel;
  CRect logo;
  if (ControlRect(this, IDC_BUTTON_OK, &ok)) {
    MoveControl(this, IDC_BUTTON_OK, 3, H - ok.Height() - 3, 3 + ok.Width(), H - 3);
    ControlRect(this, IDC_BUTTON_OK, &ok);
  }
  if (ControlRect(this, IDC_BUTTON_CANCEL, &cancel)) {
    MoveControl(this, IDC_BUTTON_CANCEL, W - cancel.Width() - 3, H - cancel.Height() - 3, W - 3, H - 3);
    ControlRect(this, IDC_BUTTON_CANCEL, &cancel);
  }
  MoveControl(this, IDC_BUTTON_DELETE, ok.right + 3, ok.top, cancel.left - 3, ok.bottom);

  // The logo band runs across the width with the margin it has on the left, drawn for that width.
  if (ControlRect(this, IDC_LOGO, &logo)) {
    MoveControl(this, IDC_LOGO, logo.left, logo.top, W - logo.left, logo.bottom);
    ControlRect(this, IDC_LOGO, &logo);
    FitLogo(logo.Width());
  }
  CRect label;
  if (ControlRect(this, IDC_STATIC_TREE, &label)) {
    MoveControl(this, IDC_STATIC_TREE, 3, logo.bottom + 3, W - 3, logo.bottom + 3 + label.Height());
    ControlRect(this, IDC_STATIC_TREE, &label);
  }
  MoveControl(this, IDC_TREE, 3, label.bottom + 3, W - 3, ok.top - 3);
  MoveControl(this, IDC_LIST_RECORDS, 3, logo.bottom + 3, W - 3, ok.top - 3);

  static constexpr int kMenuButtons[] = {IDC_BUTTON_RECORD, IDC_BUTTON_PLAYBACK, IDC_BUTTON_SETTINGS,
                                         IDC_BUTTON_ABOUT, IDC_BUTTON_EXIT};
  const float f0 = static_cast<float>(logo.bottom + 3) / static_cast<float>(H);
  const float s = (1.0f - f0) / 6.0f;
  for (int i = 0; i < 5; ++i) {
    relayout(kMenuButtons[i], kGrow);
    relayoutVertical(kMenuButtons[i], f0 + static_cast<float>(i) * s, s - 0.01f);
  }

  for (int id : {IDC_STATIC_CONVERT, IDC_PROGRESS_CONVERT, IDC_STATIC_ABOUT}) relayout(id, kGrow | kHalfDown);

  MoveControl(this, IDC_PAGE_PLACEHOLDER, 0, 0, W, H);

  for (const StackedPageEntry& entry : m_pages) {
    if (!entry.m_pDialog || !entry.m_pDialog->m_hWnd) continue;
    if (entry.id == IDD_SETTINGS_MENU) {
      entry.m_pDialog->MoveWindow(0, 0, W, H, TRUE);
    } else if (m_largeScreen && W > 400) {
      const int left = (0 + W) / 2 - 200;
      entry.m_pDialog->MoveWindow(left, 0, 400, ok.top, TRUE);
    } else {
      entry.m_pDialog->MoveWindow(0, 0, W, ok.top, TRUE);
    }
  }
}

void CGrabberAppDlg::FitLogo(int width) {
  CWnd* logo = GetDlgItem(IDC_LOGO);
  if (!CHECK(logo)) return;
  const auto shown = reinterpret_cast<HBITMAP>(logo->SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
  BITMAP bm{};
  if (shown && GetObjectW(shown, sizeof bm, &bm) && bm.bmWidth == width) return;
  HBITMAP fitted = MakeLogoBitmap(width);
  if (!CHECK_API(fitted)) return;
  // What the static showed is ours now: its own picture from the template, or the one fitted before.
  const LRESULT old = logo->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fitted));
  if (old) DeleteObject(reinterpret_cast<HBITMAP>(old));
  m_logoBitmap = fitted;
}
