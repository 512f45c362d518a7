// The progress bar (msctls_progress32): a range, a position held within it, and a bar filled in
// proportion.
#include "ControlSupport.h"

#include <algorithm>

namespace ce::controls {
namespace {

// State for one bar; until a range message arrives, the range is 0..100, the position is 0 and
// each PBM_STEPIT advances by 10.
struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

int Clamp(const ProgressState& st, int pos) {
  return st.high > st.low ? std::clamp(pos, st.low, st.high) : st.low;
}

// Returns the old position; repaints on a change.
LRESULT SetPos(HWND hwnd, ProgressState& st, int pos) {
  // The old value is saved before clamping, so the caller gets the position it replaced even when
  // the new request clamps to the same value and no repaint happens.
  int old = st.pos;
  st.pos = Clamp(st, pos);
  if (st.pos != old) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

LRESULT SetRange(HWND hwnd, ProgressState& st, int low, int high) {
  // MAKELONG keeps only 16 bits of each bound, so after PBM_SETRANGE32 with bounds beyond 16 bits
  // the returned old range is truncated.
  LRESULT old = MAKELONG(st.low, st.high);
  st.low = low;
  st.high = high;
  // The current position is clamped into the new range, so shrinking 0..100 to 0..40 moves a
  // position of 70 down to 40.
  st.pos = Clamp(st, st.pos);
  InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

void Paint(HWND hwnd, const ProgressState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  FillSolid(hdc, rc, SysColor(COLOR_WINDOW));
  FrameSolid(hdc, rc, SysColor(COLOR_WINDOWFRAME));
  RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  if (st.high <= st.low || inner.right <= inner.left || inner.bottom <= inner.top) return;
  // The arithmetic is 64-bit so width times done cannot overflow with wide 32-bit ranges; for
  // example, range 0..200, position 50 and an inner width of 100 give a bar 25 pixels wide.
  int64_t done = st.pos - st.low, span = st.high - st.low;
  RECT bar = inner;
  // A vertical bar fills upward from the bottom edge, and a horizontal bar fills rightward from
  // the left edge.
  if (StyleOf(hwnd) & PBS_VERTICAL)
    bar.top = inner.bottom - static_cast<LONG>((inner.bottom - inner.top) * done / span);
  else
    bar.right = inner.left + static_cast<LONG>((inner.right - inner.left) * done / span);
  if (bar.right > bar.left && bar.bottom > bar.top) FillSolid(hdc, bar, SysColor(COLOR_HIGHLIGHT));
}

LRESULT Handle(HWND hwnd, ProgressState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PBM_SETRANGE:
      // LOWORD and HIWORD give unsigned 16-bit values, so this form cannot set negative bounds.
      return SetRange(hwnd, st, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32:
      return SetRange(hwnd, st, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{st.low, st.high};
      // A nonzero wParam asks for the low bound and zero asks for the high bound; the optional
      // PBRANGE receives both.
      return wParam ? st.low : st.high;
    case PBM_SETPOS:
      return SetPos(hwnd, st, static_cast<int>(wParam));
    case PBM_DELTAPOS:
      return SetPos(hwnd, st, st.pos + static_cast<int>(wParam));
    case PBM_GETPOS:
      return st.pos;
    case PBM_SETSTEP: {
      int old = st.step;
      st.step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts over from the beginning.
      int next = st.pos + st.step;
      int span = st.high - st.low;
      // Overshoot wraps past the start: with range 0..100, step 10 and position 95, next is 105,
      // which becomes 0 + 5 % 100 = 5.
      if (span > 0 && next > st.high) next = st.low + (next - st.high) % span;
      // A negative step wraps from the top: with position 5 and step -10, next is -5, which
      // becomes 100 - 5 % 100 = 95.
      if (span > 0 && next < st.low) next = st.high - (st.low - next) % span;
      return SetPos(hwnd, st, next);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ProgressState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
