// Brushes, pens and the simple drawing calls: rectangles, lines, the focus rectangle, pixels,
// system colours.
#include <ce/kernel.h>

#include "Objects.h"
#include "Raster.h"

#include <cstdlib>

using namespace ce::gdi;

namespace {

// Indexed by the COLOR_ value, so a colour's position in this table is its index.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(192, 192, 192),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(192, 192, 192),  // COLOR_STATIC
    RGB(0, 0, 0),        // COLOR_STATICTEXT
    RGB(16, 132, 208),   // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181),  // COLOR_GRADIENTINACTIVECAPTION
};
constexpr int kSysColorCount = sizeof(kSysColors) / sizeof(kSysColors[0]);

// A brush argument: a brush handle or a system colour index + 1. false when it is neither.
bool ResolveBrush(HBRUSH brush, bool* hollow, COLORREF* color) {
  // The flag bits are masked off first; the remaining values 1 to kSysColorCount pick a system
  // colour, so a value of 6 reads kSysColors[5].
  uintptr_t value = reinterpret_cast<uintptr_t>(brush) & ~uintptr_t(SYS_COLOR_INDEX_FLAG);
  if (value >= 1 && value <= static_cast<uintptr_t>(kSysColorCount)) {
    *hollow = false;
    *color = kSysColors[value - 1];
    return true;
  }
  // Anything else must be a live brush handle, read under the registry lock.
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto b = reg.FindLocked<Brush>(brush, Kind::Brush);
  if (!b) return false;
  *hollow = b->hollow;
  *color = b->color;
  return true;
}

// The logical rectangle in surface coordinates.
RECT ToSurface(const Target& t, const RECT& r) { return Offset(r, t.ox, t.oy); }

}  // namespace

// The flag bits are ignored; an out-of-range index returns 0 with no error set.
DWORD GetSysColor(int index) {
  int i = index & ~SYS_COLOR_INDEX_FLAG;
  if (i < 0 || i >= kSysColorCount) return 0;
  return kSysColors[i];
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<Brush>();
  // Only the low 24 bits of the colour are kept.
  b->color = color & 0xFFFFFF;
  return reinterpret_cast<HBRUSH>(Registry::Get().Add(b));
}

// Only solid, dashed and null styles are accepted; widths below 1, zero included, become 1.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
    SetInvalidParameter();
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->width = width < 1 ? 1 : width;
  p->color = color & 0xFFFFFF;
  return reinterpret_cast<HPEN>(Registry::Get().Add(p));
}

// The rectangle is moved into surface coordinates and cut to the DC clip by Fill; a hollow brush
// succeeds without drawing.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcState state;
  if (!Snapshot(hdc, &state)) return 0;
  bool hollow;
  COLORREF color;
  if (!rect || !ResolveBrush(brush, &hollow, &color)) {
    SetInvalidHandle();
    return 0;
  }
  if (hollow) return 1;
  Target& t = state.target;
  SurfaceLock lock(*t.surface);
  raster::Fill(*t.surface, t.clip, ToSurface(t, *rect), color);
  return 1;
}

// The frame is four one-pixel strips; corners are filled twice, which is harmless for a solid
// colour, and a one-pixel-high rectangle fills one row twice.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DcState state;
  if (!Snapshot(hdc, &state)) return 0;
  bool hollow;
  COLORREF color;
  if (!rect || !ResolveBrush(brush, &hollow, &color)) {
    SetInvalidHandle();
    return 0;
  }
  Target& t = state.target;
  RECT r = ToSurface(t, *rect);
  if (hollow || IsEmpty(r)) return 1;
  SurfaceLock lock(*t.surface);
  raster::Fill(*t.surface, t.clip, RECT{r.left, r.top, r.right, r.top + 1}, color);
  raster::Fill(*t.surface, t.clip, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  raster::Fill(*t.surface, t.clip, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  raster::Fill(*t.surface, t.clip, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
  return 1;
}

// A dotted frame drawn by inverting every other pixel, so that drawing it again removes it. Each
// pixel of the frame is visited once (corners included), starting with an inverted corner.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  DcState state;
  if (!Snapshot(hdc, &state)) return FALSE;
  if (!rect) {
    SetInvalidParameter();
    return FALSE;
  }
  Target& t = state.target;
  RECT r = ToSurface(t, *rect);
  if (IsEmpty(r)) return TRUE;
  SurfaceLock lock(*t.surface);
  Surface& s = *t.surface;
  // Parity counts from the rectangle's top-left, so the pattern follows the rectangle rather than
  // the surface, and the top-left pixel is always inverted.
  auto dot = [&](int x, int y) {
    if (((x - r.left) + (y - r.top)) % 2 == 0) raster::Invert(s, t.clip, x, y);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // For a one-row rectangle the bottom row is the top row; skipping it stops the second
    // inversion from undoing the first.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  // The side loops skip the top and bottom rows, already done above, so no pixel is inverted
  // twice.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

// The current position moves to the end point even when nothing is drawn, so the next LineTo
// starts from there.
BOOL LineTo(HDC hdc, int x1, int y1) {
  POINT from;
  std::shared_ptr<Pen> pen;
  Target t;
  {
    auto& reg = Registry::Get();
    std::lock_guard<std::mutex> guard(reg.mutex());
    auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
    if (!dc) {
      SetInvalidHandle();
      return FALSE;
    }
    from = dc->position;
    dc->position = POINT{x1, y1};
    pen = dc->pen;
    t = TargetLocked(*dc);
  }
  // A missing surface, no pen or a null pen succeeds without drawing.
  if (!t.surface || !pen || pen->style == PS_NULL) return TRUE;
  // Bresenham from the current position up to, not including, the end point.
  int x = from.x + t.ox, y = from.y + t.oy;
  int ex = x1 + t.ox, ey = y1 + t.oy;
  int dx = std::abs(ex - x), dy = -std::abs(ey - y);
  int stepX = x < ex ? 1 : -1, stepY = y < ey ? 1 : -1;
  int err = dx + dy;
  // Each step fills a width-by-width square; width 3 gives half 1, a 3x3 square centred on the
  // point, while width 4 gives half 1 and the square reaches two pixels right and down.
  int half = (pen->width - 1) / 2;
  SurfaceLock lock(*t.surface);
  // The end point is never filled, so a zero-length line draws nothing and joined lines don't fill
  // their shared point twice.
  for (int n = 0; x != ex || y != ey; ++n) {
    // n starts at 0 on every call, so the dash pattern restarts at each segment.
    bool on = pen->style != PS_DASH || n % 24 < 18;  // dashes of 18 pixels, gaps of 6
    if (on) {
      RECT dotRect{x - half, y - half, x - half + pen->width, y - half + pen->width};
      raster::Fill(*t.surface, t.clip, dotRect, pen->color);
    }
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += stepX;
    if (e2 <= dx) err += dx, y += stepY;
  }
  return TRUE;
}

// Coordinates are moved by the DC origin; points outside the DC clip return CLR_INVALID without
// reading the surface.
COLORREF GetPixel(HDC hdc, int x, int y) {
  DcState state;
  if (!Snapshot(hdc, &state)) return CLR_INVALID;
  Target& t = state.target;
  int sx = x + t.ox, sy = y + t.oy;
  if (sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom) {
    return CLR_INVALID;
  }
  SurfaceLock lock(*t.surface);
  return raster::ReadPixel(*t.surface, sx, sy);
}
