// Dialog units: a template with DS_SETFONT is laid out in units of the system font, which grows
// with the screen's metric scale; any other template in pixels.
#include "DialogState.h"

#include <ce/screen.h>

namespace {

// value * numerator / denominator, rounded to the nearest, halves away from zero.
LONG Scale(LONG value, LONG numerator, LONG denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<LONG>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

}  // namespace

namespace ce::dialog {

void MapRect(RECT* rect) {
  const LONG units = GetDialogBaseUnits();
  const LONG x = LOWORD(units);
  const LONG y = HIWORD(units);
  rect->left = Scale(rect->left, x, 4);
  rect->right = Scale(rect->right, x, 4);
  rect->top = Scale(rect->top, y, 8);
  rect->bottom = Scale(rect->bottom, y, 8);
}

DialogTemplate InPixels(const DialogTemplate& t) {
  DialogTemplate mapped = t;
  if (!(t.style & DS_SETFONT)) return mapped;
  // Edges, not sizes: neighbours that meet in units meet in pixels.
  auto map = [](int* x, int* y, int* cx, int* cy) {
    RECT r{*x, *y, *x + *cx, *y + *cy};
    MapRect(&r);
    *x = r.left;
    *y = r.top;
    *cx = r.right - r.left;
    *cy = r.bottom - r.top;
  };
  map(&mapped.x, &mapped.y, &mapped.cx, &mapped.cy);
  for (DialogItem& item : mapped.items) map(&item.x, &item.y, &item.cx, &item.cy);
  return mapped;
}

}  // namespace ce::dialog

LONG GetDialogBaseUnits() {
  const LONG s = ce::screen::GetMetricScale();
  return static_cast<LONG>(MAKELONG(2 * s, 4 * s));
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  std::shared_ptr<ce::dialog::DialogState> state = ce::dialog::FindState(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (state->fontUnits) ce::dialog::MapRect(rect);
  return TRUE;
}
