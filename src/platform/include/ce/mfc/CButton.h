// CButton: a button control as an object; owner-drawn buttons draw in DrawItem, which the parent's
// WM_DRAWITEM reaches by reflection.
#pragma once

#include <ce/mfc/CWnd.h>

class CButton : public CWnd {
 public:
  CButton() = default;

  // BM_GETSTATE / BM_SETSTATE (the pushed highlight).
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE, 0, 0)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight, 0); }
  // BM_GETCHECK / BM_SETCHECK.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0); }
  // The style's low byte; SetButtonStyle sends BM_SETSTYLE.
  UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }

  // Draws an owner-draw button; a class that makes BS_OWNERDRAW buttons overrides it.
  virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

 protected:
  // WM_DRAWITEM goes to DrawItem; other messages to the reflected entries.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
