// What the controls share: their window procedures, the per-window state pointer, notifications
// to the parent, the parent's colours and the control's font.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/gdi.h>
#include <ce/user.h>

#include <string>
#include <type_traits>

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

// ---- The controls' window procedure --------------------------------------------------------

// The state of a control that draws text in a font of its own (WM_SETFONT).
struct ControlState {
  HFONT font = nullptr;
};
// The state of a control of scrolled rows (list box, combo box, tree view): it repaints as its
// focus comes and goes, unless WM_SETREDRAW turned its drawing off.
struct RowsState : ControlState {
  bool focused = false;
  bool redraw = true;
};
void Refresh(HWND hwnd, const RowsState& st);

// The part of the window procedure every control shares: the state made before WM_CREATE and
// freed after WM_NCDESTROY (both reach `handle` too), painting by `paint` inside BeginPaint and no
// background erase; with a ControlState the font (WM_SETFONT reaches `handle` after it is kept);
// with a RowsState WM_SETREDRAW and the focus flag (WM_SETFOCUS and WM_KILLFOCUS reach `handle`
// after it is set, for the control's notifications). Every other message goes to `handle`, which
// ends with DefWindowProcW.
template <class State>
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                    void (*paint)(HWND, const State&, HDC),
                    LRESULT (*handle)(HWND, State&, UINT, WPARAM, LPARAM)) {
  State* st = StateOf<State>(hwnd);
  if (message == WM_CREATE && !st) st = CreateState<State>(hwnd);
  if (!st) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY:
      handle(hwnd, *st, message, wParam, lParam);
      DestroyState<State>(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) {
        paint(hwnd, *st, hdc);
        EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  if constexpr (std::is_base_of_v<ControlState, State>) {
    if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(st->font);
    if (message == WM_SETFONT) {
      st->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      handle(hwnd, *st, message, wParam, lParam);
      return 0;
    }
  }
  if constexpr (std::is_base_of_v<RowsState, State>) {
    if (message == WM_SETREDRAW) {
      st->redraw = wParam != 0;
      Refresh(hwnd, *st);
      return 0;
    }
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
      st->focused = message == WM_SETFOCUS;
      Refresh(hwnd, *st);
      handle(hwnd, *st, message, wParam, lParam);
      return 0;
    }
  }
  return handle(hwnd, *st, message, wParam, lParam);
}

// Copies an item's text with its terminating zero (buffer null: only its length); `error` for a
// missing item.
LRESULT CopyItemText(const std::wstring* text, LPARAM buffer, LRESULT error);

DWORD StyleOf(HWND hwnd);
RECT ClientRectOf(HWND hwnd);
std::wstring TextOf(HWND hwnd);

// WM_COMMAND (MAKEWPARAM(id, code), control) to the parent.
void NotifyCommand(HWND control, UINT code);
// WM_NOTIFY to the parent with the header filled in; returns the parent's answer.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);
// WM_CTLCOLOR* to the parent: its brush (after it set up the DC's colours), or null.
HBRUSH ParentColor(HWND control, UINT message, HDC hdc);

// A size of the controls' look on a 240-pixel screen, in pixels of this screen (times the screen's
// metric scale), so that rows, boxes and arrows stay finger-sized on any screen.
int Scaled(int pixels);

// The control's font (WM_SETFONT), else DEFAULT_GUI_FONT. Selected into hdc; returns the old one.
HGDIOBJ SelectControlFont(HDC hdc, HFONT font);
// Line height of the font.
int FontHeight(HFONT font);
void FillSolid(HDC hdc, const RECT& rect, COLORREF color);
void FrameSolid(HDC hdc, const RECT& rect, COLORREF color);

// Controls draw in these colours (the system colours of the device's flat look).
COLORREF SysColor(int index);

}  // namespace ce::controls
