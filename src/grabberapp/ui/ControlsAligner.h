// Re-layout of a dialog's controls after the dialog's size changed: the dialogs are designed for a
// small portrait screen and run full screen on screens of any size and orientation.
#pragma once

#include <ce/types.h>

class ControlsAligner {
 public:
  // relayout flags.
  enum : DWORD {
    kFollowRight = 0x1,  // the right edge keeps its distance to the owner's right edge
    kKeepCentre = 0x2,   // the control keeps its horizontal centre (overrides kFollowRight)
    kHalfDown = 0x4,     // move down by half the height change
    kDown = 0x8,         // move down by the height change
    kGrow = 0x10,        // grow by the width change
    kGrowDown = 0x20,    // grow by the height change
    kHalfGrow = 0x40,    // grow by half the width change
  };

  // A control's place relative to its owner's top-left corner.
  struct Place {
    int x;
    int y;
    int w;
    int h;
  };
  // The place of a control after a size change of dW, dH by the flags.
  static Place ApplyFlags(const Place& place, int dW, int dH, DWORD flags);
  // Top and bottom at fractions of an owner height, in single precision.
  static void VerticalSpan(int H, float top, float height, int* t, int* b);
};
