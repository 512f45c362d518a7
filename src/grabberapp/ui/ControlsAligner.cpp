// Moving and resizing a dialog's controls by the dialog's size change.
#include "ControlsAligner.h"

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

void ControlsAligner::VerticalSpan(int H, float top, float height, int* t, int* b) {
  const float h = static_cast<float>(H);
  const float first = h * top + 0.5f;
  *t = static_cast<int>(first);
  const float second = h * height + static_cast<float>(*t) + 0.5f;
  *b = static_cast<int>(second);
}
