// CButton: the reflected WM_DRAWITEM of an owner-drawn button reaches DrawItem.
#include <ce/kernel.h>
#include <ce/mfc/CButton.h>

void CButton::DrawItem(LPDRAWITEMSTRUCT) {
  OutputDebugStringW(L"CButton::DrawItem: an owner-drawn button whose class does not draw it\n");
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
