// The program's owner-drawn push button: takes over a dialog's button control (data exchange
// subclasses it), draws it with BitmapButtonLook and tracks the pointer for the hover highlight.
#pragma once

#include <ce/mfc.h>

#include "BitmapButtonLook.h"

#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif

class BitmapButton : public CButton, public BitmapButtonLook {
 public:
  BitmapButton() = default;
  ~BitmapButton() override = default;

  void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

  // The hover timer's id on the button and its period.
  static constexpr UINT_PTR kHoverTimerId = 1;
  static constexpr UINT kHoverPeriod = 50;

 protected:
  // The control's style decides check-box mode and the default flag; its type becomes owner draw.
  void PreSubclassWindow() override;
  void Repaint() override;

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  afx_msg void OnCancelMode();
  afx_msg void OnKillFocus(CWnd* newFocus);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg UINT OnGetDlgCode();
  afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg BOOL OnClicked();

  DECLARE_MESSAGE_MAP()

 private:
  // Kills the hover timer and drops the highlight.
  void CancelHover();
  // Runs every kHoverPeriod ms while hovered: posts WM_MOUSELEAVE once the pointer is outside.
  static void CALLBACK HoverTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
};
