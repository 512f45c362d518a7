// Re-layout of a dialog's controls after the dialog's size changed: the dialogs are designed for a
// small portrait screen and run full screen on screens of any size and orientation.
#pragma once

#include <ce/types.h>

class CWnd;

class ControlsAligner {
 public:
  // owner: the dialog whose controls are laid out; its window may come later.
  explicit ControlsAligner(CWnd* owner) : m_owner(owner) {}
  virtual ~ControlsAligner() = default;

  // The dialog's own layout; its WM_SIZE handler calls it when the size differs from the
  // recorded one and records the new size afterwards.
  virtual void alignControls() = 0;

  // Moves or resizes the owner's control id by the owner's size change against the recorded size
  // (nothing when the size is unchanged or flags is 0).
  void relayout(int id, DWORD flags);
  // Places the control id at fractions of the owner's height (nothing when the size is unchanged).
  void relayoutVertical(int id, float top, float height);

  // The storage size edit, whose up-down control and unit label follow it to its right.
  static constexpr int kStorageSizeEdit = 14001;
  static constexpr int kStorageSizeSpin = 14002;
  static constexpr int kStorageSizeUnit = 1019;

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

  CWnd* m_owner;
  int m_recordedWidth = -1;   // -1 until recorded
  int m_recordedHeight = -1;
};
