// The up-down control (msctls_updown32): two arrows that ask the parent (UDN_DELTAPOS) before
// they move a position within a range.
#include "ControlSupport.h"

#include <algorithm>
#include <cstdint>

namespace ce::controls {
namespace {

// Which arrow is held: set on button down, cleared on button up or lost capture, and shaded by
// Paint.
enum class Part { None, Up, Down };

// The defaults make the range run backwards, so Up steps toward 0 with delta -1 and Down steps
// toward 100 with +1.
struct UpDownState {
  int lower = 100;  // the bottom (left) arrow's end
  int upper = 0;    // the top (right) arrow's end
  int pos = 0;
  Part pressed = Part::None;
};

// Either order of bounds works: with lower 100 and upper 0, a position of 150 becomes 100 and -5
// becomes 0.
int Clamp(const UpDownState& st, int pos) {
  return std::clamp(pos, std::min(st.lower, st.upper), std::max(st.lower, st.upper));
}

// Horizontally the right half, midpoint column included, is Up; vertically the top half is Up and
// the midpoint row is Down.
Part PartAt(HWND hwnd, int x, int y) {
  RECT rc = ClientRectOf(hwnd);
  if (StyleOf(hwnd) & UDS_HORZ) return x >= (rc.left + rc.right) / 2 ? Part::Up : Part::Down;
  return y < (rc.top + rc.bottom) / 2 ? Part::Up : Part::Down;
}

// One tap on an arrow: the parent hears of it even at the end of the range, and may refuse it.
void Step(HWND hwnd, UpDownState& st, Part part) {
  int towardsUpper = st.upper >= st.lower ? 1 : -1;
  int delta = part == Part::Up ? towardsUpper : -towardsUpper;
  NMUPDOWN nm{};
  nm.iPos = st.pos;
  nm.iDelta = delta;
  // A nonzero answer refuses the step; otherwise the parent's possibly changed iDelta is applied,
  // not the delta computed above.
  if (NotifyParent(hwnd, UDN_DELTAPOS, &nm.hdr)) return;
  // The parent's step may be any int: the sum is taken wide, so that it cannot wrap around.
  const int64_t next = int64_t{st.pos} + nm.iDelta;
  const int lo = std::min(st.lower, st.upper), hi = std::max(st.lower, st.upper);
  // Past an end the position wraps to the other end or stops: range 0..10 at 10 with delta 1 gives
  // 0 with UDS_WRAP and 10 without.
  if (next < lo || next > hi)
    st.pos = (StyleOf(hwnd) & UDS_WRAP) ? (next < lo ? hi : lo) : (next < lo ? lo : hi);
  else
    st.pos = static_cast<int>(next);
}

void PaintArrow(HDC hdc, const RECT& r, bool up, bool horizontal, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(hdc, pen);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Row i is 2i+1 pixels wide; lift centres the triangle, and the row order puts the apex in the
  // arrow's direction.
  const int rows = Scaled(4), lift = rows / 2;
  for (int i = 0; i < rows; ++i) {
    if (horizontal) {  // pointing right (up) or left (down)
      int x = up ? cx + lift - i : cx - lift + i;
      MoveToEx(hdc, x, cy - i, nullptr);
      LineTo(hdc, x, cy + i + 1);
    } else {
      int y = up ? cy - lift + i : cy + lift - 1 - i;
      MoveToEx(hdc, cx - i, y, nullptr);
      LineTo(hdc, cx + i + 1, y);
    }
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void Paint(HWND hwnd, const UpDownState& st, HDC hdc) {
  RECT rc = ClientRectOf(hwnd);
  bool horizontal = (StyleOf(hwnd) & UDS_HORZ) != 0;
  RECT up = rc, down = rc;
  // Split at the same midpoint as PartAt, so the shaded half is the one that was hit.
  if (horizontal)
    up.left = down.right = (rc.left + rc.right) / 2;
  else
    up.bottom = down.top = (rc.top + rc.bottom) / 2;
  COLORREF ink = SysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i < 2; ++i) {
    const RECT& r = i == 0 ? up : down;
    bool pressed = st.pressed == (i == 0 ? Part::Up : Part::Down);
    FillSolid(hdc, r, SysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    FrameSolid(hdc, r, SysColor(COLOR_WINDOWFRAME));
    PaintArrow(hdc, r, i == 0, horizontal, ink);
  }
}

LRESULT Handle(HWND hwnd, UpDownState& st, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      // Capture keeps button-up coming here if the mouse leaves; each down or double-click message
      // makes exactly one Step.
      st.pressed = PartAt(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      Step(hwnd, st, st.pressed);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      st.pressed = Part::None;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    // Lost capture ends the press, so the arrow is not left drawn pressed.
    case WM_CAPTURECHANGED:
      if (st.pressed != Part::None) {
        st.pressed = Part::None;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case UDM_SETRANGE:
      // Upper is the low word and lower the high word, each sign-extended, so a word of 0xFFFF
      // gives -1.
      st.upper = static_cast<short>(LOWORD(lParam));
      st.lower = static_cast<short>(HIWORD(lParam));
      st.pos = Clamp(st, st.pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(st.upper, st.lower);
    case UDM_SETRANGE32:
      st.lower = static_cast<int>(wParam);
      st.upper = static_cast<int>(lParam);
      st.pos = Clamp(st, st.pos);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = st.lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = st.upper;
      return 0;
    case UDM_SETPOS: {
      int old = st.pos;
      // Low word only, sign-extended and clamped; the parent is not told, and the old position is
      // returned.
      st.pos = Clamp(st, static_cast<short>(LOWORD(lParam)));
      return old;
    }
    case UDM_GETPOS:
      return MAKELONG(st.pos, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<UpDownState>(hwnd, message, wParam, lParam, &Paint, &Handle);
}

}  // namespace ce::controls
