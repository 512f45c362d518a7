// The main dialog's layout after a size change: the OK/Cancel row at the bottom, the logo across the
// top, the list and the tree between logo and buttons, the menu buttons spread down the screen, the
// pages over all.
#include "GrabberAppDlg.h"

#include <ce/dialog.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "BitmapButtonLook.h"
#include "Log.h"
#include "MainDialogResources.h"
#include "WindowText.h"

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

// The dialog's size and the template's margin of 3 units, in pixels.
struct DialogFrame {
  int width, height, marginX, marginY;
};
DialogFrame Frame(CWnd* dialog) {
  CRect window;
  dialog->GetWindowRect(&window);
  const CRect margin = Units(dialog, 0, 0, 3, 3);
  return {window.Width(), window.Height(), margin.right, margin.bottom};
}

// What an icon button of the row needs across: its icon 3 pixels in, its caption 3 after it,
// clear of the frames on either side.
int IconButtonWidth(CWnd* dialog, int id, int icon) {
  CWnd* wnd = dialog->GetDlgItem(id);
  if (!CHECK(wnd)) return 0;
  const std::wstring caption = WholeWindowText(wnd->m_hWnd);
  HDC dc = ::GetDC(wnd->m_hWnd);
  if (!dc) return 0;
  auto font = reinterpret_cast<HGDIOBJ>(wnd->SendMessage(WM_GETFONT));
  const HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE text{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  ::SelectObject(dc, old);
  ::ReleaseDC(wnd->m_hWnd, dc);
  return 3 + icon + 3 + 2 + static_cast<int>(text.cx) + BitmapButtonLook::kCaptionRightInset;
}

// Widths for buttons that want `want` each out of `room`: a button that wants no more than an even
// share of what is left gets what it wants, the others share the rest evenly, so that a long
// caption takes no room from a short one. What nobody wants stays in `room`.
std::vector<int> ShareRow(int* room, const std::vector<int>& want) {
  std::vector<size_t> order(want.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return want[a] < want[b]; });
  std::vector<int> width(want.size(), 0);
  for (size_t k = 0; k < order.size(); ++k) {
    const int share = std::max(0, *room) / static_cast<int>(order.size() - k);
    width[order[k]] = std::min(want[order[k]], share);
    *room -= width[order[k]];
  }
  return width;
}

}  // namespace

void CGrabberAppDlg::alignControls() {
  // The template's margin of 3 and its logo band, 80 high below it.
  const auto [W, H, mx, my] = Frame(this);

  FitButtonRow();
  CRect ok;
  CRect logo;
  ControlRect(this, IDC_BUTTON_OK, &ok);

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
    // Across the dialog with its margin on both sides: grown from the template by the width change
    // the right one would be a unit's rounding off the left one.
    CRect button;
    if (ControlRect(this, kMenuButtons[i], &button)) MoveControl(this, kMenuButtons[i], mx, button.top, W - mx, button.bottom);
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

void CGrabberAppDlg::FitButtonRow() {
  const auto [W, H, mx, my] = Frame(this);
  // As high as the template's buttons and their icons with a frame of two pixels. Delete keeps
  // what its icon and caption need (up to half the row); OK and Cancel are as wide as the
  // template's and as their icon and caption need, sharing what is left when it is too little;
  // Delete takes what they leave over. So none covers another, and a caption that does not fit is
  // cut inside its button.
  const int icon = m_largeScreen ? 48 : 24;
  const CRect least = Units(this, 0, 0, kRowButtonWidth, kRowButtonHeight);
  const int height = std::max<int>(least.Height(), icon + 4);
  int room = std::max(0, W - 4 * mx);
  const int remove = std::min(IconButtonWidth(this, IDC_BUTTON_DELETE, icon), room / 2);
  room -= remove;
  const std::vector<int> width =
      ShareRow(&room, {std::max<int>(least.Width(), IconButtonWidth(this, IDC_BUTTON_OK, icon)),
                       std::max<int>(least.Width(), IconButtonWidth(this, IDC_BUTTON_CANCEL, icon))});
  const int top = H - height - my;
  const int deleteLeft = mx + width[0] + mx;
  MoveControl(this, IDC_BUTTON_OK, mx, top, mx + width[0], H - my);
  MoveControl(this, IDC_BUTTON_DELETE, deleteLeft, top, deleteLeft + remove + room, H - my);
  MoveControl(this, IDC_BUTTON_CANCEL, W - mx - width[1], top, W - mx, H - my);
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
