// What the controls share: their window procedures, the per-window state pointer, notifications
// to the parent, the parent's colours and the control's font.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/gdi.h>
#include <ce/user.h>

#include <string>

namespace ce::controls {

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Every control class keeps a pointer to its state in the first window extra bytes.
inline constexpr int kStateBytes = sizeof(void*);

template <class T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}
template <class T>
void SetState(HWND hwnd, T* state) {
  SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
}

// The state is made at WM_CREATE and deleted at WM_NCDESTROY, the only two places that touch it.
template <class T>
T* CreateState(HWND hwnd) {
  T* state = new T();
  SetState(hwnd, state);
  return state;
}
template <class T>
void DestroyState(HWND hwnd) {
  delete StateOf<T>(hwnd);
  SetState<T>(hwnd, nullptr);
}

DWORD StyleOf(HWND hwnd);
RECT ClientRectOf(HWND hwnd);
std::wstring TextOf(HWND hwnd);

// WM_COMMAND (MAKEWPARAM(id, code), control) to the parent.
void NotifyCommand(HWND control, UINT code);
// WM_NOTIFY to the parent with the header filled in; returns the parent's answer.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);
// WM_CTLCOLOR* to the parent: its brush (after it set up the DC's colours), or null.
HBRUSH ParentColor(HWND control, UINT message, HDC hdc);

// The control's font (WM_SETFONT), else DEFAULT_GUI_FONT. Selected into hdc; returns the old one.
HGDIOBJ SelectControlFont(HDC hdc, HFONT font);
// Line height of the font.
int FontHeight(HFONT font);
// Handles WM_SETFONT/WM_GETFONT for a state with an `HFONT font` member; true when handled.
template <class T>
bool HandleFont(HWND hwnd, T* state, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_SETFONT) {
    if (state) state->font = reinterpret_cast<HFONT>(wParam);
    if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
    *result = 0;
    return true;
  }
  if (message == WM_GETFONT) {
    *result = reinterpret_cast<LRESULT>(state ? state->font : nullptr);
    return true;
  }
  return false;
}

void FillSolid(HDC hdc, const RECT& rect, COLORREF color);
void FrameSolid(HDC hdc, const RECT& rect, COLORREF color);

// Controls draw in these colours (the system colours of the device's flat look).
COLORREF SysColor(int index);

}  // namespace ce::controls
