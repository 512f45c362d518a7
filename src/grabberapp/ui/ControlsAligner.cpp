// Moving and resizing a dialog's controls by the dialog's size change.
#include "ControlsAligner.h"

#include <ce/dialog.h>
#include <ce/mfc.h>

#include "Log.h"

// Width flags apply before the horizontal ones, so kFollowRight and kKeepCentre place the new
// width. Example: x=10, w=50, so right=60, with dW=40 and kFollowRight alone gives x=60+40-50=50,
// and the right edge moves from 60 to 100. kKeepCentre runs last and uses the old centre, so it
// wins over kFollowRight. Halves truncate toward zero: dW=-5 gives -2.
ControlsAligner::Place ControlsAligner::ApplyFlags(const Place& place, int dW, int dH, DWORD flags) {
  Place p = place;
  const int right = place.x + place.w;
  if (flags & kGrow) p.w += dW;
  if (flags & kHalfGrow) p.w += dW / 2;
  if (flags & kGrowDown) p.h += dH;
  if (flags & kFollowRight) p.x = right + dW - p.w;
  if (flags & kKeepCentre) p.x = (place.x + right) / 2 - p.w / 2;
  if (flags & kDown) p.y += dH;
  if (flags & kHalfDown) p.y += dH / 2;
  return p;
}

// Each end is rounded by adding 0.5 and truncating, and the bottom is built on the rounded top.
// Example: H=320, top=0.25, height=0.5 gives t=int(80.5)=80 and b=int(160+80+0.5)=240.
void ControlsAligner::VerticalSpan(int H, float top, float height, int* t, int* b) {
  const float h = static_cast<float>(H);
  const float first = h * top + 0.5f;
  *t = static_cast<int>(first);
  const float second = h * height + static_cast<float>(*t) + 0.5f;
  *b = static_cast<int>(second);
}

void ControlsAligner::relayout(int id, DWORD flags) {
  CRect owner;
  m_owner->GetWindowRect(&owner);
  const int W = owner.Width();
  const int H = owner.Height();
  if ((W == m_recordedWidth && H == m_recordedHeight) || flags == 0) return;
  CWnd* wnd = m_owner->GetDlgItem(id);
  if (!CHECK(wnd)) return;
  CRect rect;
  wnd->GetWindowRect(&rect);
  // Offsets are taken from the owner's window rectangle, not its client area.
  const Place start{rect.left - owner.left, rect.top - owner.top, rect.Width(), rect.Height()};
  const Place p = ApplyFlags(start, W - m_recordedWidth, H - m_recordedHeight, flags);
  wnd->SetWindowPos(nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER);

  // Only the storage size edit carries neighbours, and they are placed from its new place p.
  if (id != kStorageSizeEdit) return;
  // The up-down control is 30 units wide; the unit after it sits 2 units lower, level with the text.
  RECT units{0, 0, 30, 2};
  // MapDialogRect turns the dialog units into pixels for the owner's font: right becomes the spin
  // width and bottom the label's downward offset.
  CHECK_API(::MapDialogRect(m_owner->m_hWnd, &units));
  CWnd* wndSpin = m_owner->GetDlgItem(kStorageSizeSpin);
  if (CHECK(wndSpin)) wndSpin->SetWindowPos(nullptr, p.x + p.w, p.y, units.right, p.h, SWP_NOZORDER);
  CWnd* wndStatic = m_owner->GetDlgItem(kStorageSizeUnit);
  if (CHECK(wndStatic)) {
    CRect unit;
    wndStatic->GetWindowRect(&unit);
    wndStatic->SetWindowPos(nullptr, p.x + p.w + units.right, p.y + units.bottom, unit.Width(), p.h, SWP_NOZORDER);
  }
}

void ControlsAligner::relayoutVertical(int id, float top, float height) {
  CRect owner;
  m_owner->GetWindowRect(&owner);
  // No flags here: x and width stay as they are, and only the top and height follow the owner's
  // height.
  if (owner.Width() == m_recordedWidth && owner.Height() == m_recordedHeight) return;
  CWnd* wnd = m_owner->GetDlgItem(id);
  if (!CHECK(wnd)) return;
  int t = 0;
  int b = 0;
  VerticalSpan(owner.Height(), top, height, &t, &b);
  CRect rect;
  wnd->GetWindowRect(&rect);
  wnd->SetWindowPos(nullptr, rect.left - owner.left, t, rect.Width(), b - t, SWP_NOZORDER);
}
