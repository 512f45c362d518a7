// Block transfers: PatBlt, BitBlt, StretchBlt and AlphaBlend.
#include <ce/kernel.h>

#include "Objects.h"
#include "Raster.h"

using namespace ce::gdi;

namespace {

// The colour a source-less raster operation fills with; false for an operation that is not one.
bool FillColor(DWORD rop, const DcState& state, COLORREF* color, bool* nothing) {
  *nothing = false;
  // BLACKNESS and WHITENESS fill a fixed colour. PATCOPY uses the brush, and with no brush or a
  // hollow one it succeeds without drawing.
  if (rop == BLACKNESS) {
    *color = RGB(0, 0, 0);
  } else if (rop == WHITENESS) {
    *color = RGB(255, 255, 255);
  } else if (rop == PATCOPY) {
    *nothing = !state.brush || state.brush->hollow;
    *color = state.brush ? state.brush->color : 0;
  } else {
    return false;
  }
  return true;
}

// Any other raster operation is refused here, which is how BitBlt and StretchBlt reject everything
// except SRCCOPY and the three fills.
BOOL FillBlt(const DcState& state, int x, int y, int width, int height, DWORD rop) {
  COLORREF color;
  bool nothing;
  if (!FillColor(rop, state, &color, &nothing)) {
    SetInvalidParameter();
    return FALSE;
  }
  // Negative extents flip the rectangle: x 10 with width -4 becomes x 6 with width 4.
  if (width < 0) x += width, width = -width;
  if (height < 0) y += height, height = -height;
  if (nothing || width == 0 || height == 0) return TRUE;
  const Target& t = state.target;
  // Logical coordinates are moved into surface space by the target's origin; Fill clips the
  // result.
  RECT r{x + t.ox, y + t.oy, x + t.ox + width, y + t.oy + height};
  SurfaceLock lock(*t.surface);
  raster::Fill(*t.surface, t.clip, r, color);
  return TRUE;
}

// Copies (alpha < 0) or blends between two DCs; extents already checked.
BOOL Transfer(const DcState& dst, int x, int y, int w, int h, const DcState& src, int sx, int sy,
              int sw, int sh, int alpha) {
  // Any zero extent succeeds without drawing.
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
  const Target& d = dst.target;
  const Target& s = src.target;
  // Both surfaces stay locked for the whole transfer.
  SurfaceLock lock(*d.surface, *s.surface);
  raster::Stretch(*d.surface, d.clip, x + d.ox, y + d.oy, w, h, *s.surface, sx + s.ox, sy + s.oy, sw,
                  sh, alpha);
  return TRUE;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  DcState state;
  if (!Snapshot(hdc, &state)) return FALSE;
  return FillBlt(state, x, y, width, height, rop);
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  DcState dst;
  if (!Snapshot(hdc, &dst)) return FALSE;
  if (rop != SRCCOPY) return FillBlt(dst, x, y, width, height, rop);
  DcState source;
  if (!Snapshot(src, &source)) return FALSE;
  // A non-positive extent succeeds without drawing, while StretchBlt refuses negative ones.
  if (width <= 0 || height <= 0) return TRUE;
  return Transfer(dst, x, y, width, height, source, srcX, srcY, width, height, -1);
}

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
  DcState dst;
  if (!Snapshot(hdc, &dst)) return FALSE;
  if (rop != SRCCOPY) return FillBlt(dst, x, y, width, height, rop);
  DcState source;
  if (!Snapshot(src, &source)) return FALSE;
  if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {  // no mirroring here
    SetInvalidParameter();
    return FALSE;
  }
  return Transfer(dst, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, -1);
}

BOOL AlphaBlend(HDC hdc, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
  DcState dst, source;
  if (!Snapshot(hdc, &dst) || !Snapshot(src, &source)) return FALSE;
  // Only constant-alpha AC_SRC_OVER without per-pixel alpha is taken.
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat != 0 ||
      width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {
    SetInvalidParameter();
    return FALSE;
  }
  // The source rectangle must lie inside the source surface.
  const Target& s = source.target;
  RECT from{srcX + s.ox, srcY + s.oy, srcX + s.ox + srcWidth, srcY + s.oy + srcHeight};
  if (from.left < 0 || from.top < 0 || from.right > s.surface->width() ||
      from.bottom > s.surface->height()) {
    SetInvalidParameter();
    return FALSE;
  }
  // Overlapping rectangles on one surface are refused.
  const Target& d = dst.target;
  RECT to{x + d.ox, y + d.oy, x + d.ox + width, y + d.oy + height};
  if (d.surface == s.surface && !IsEmpty(Intersect(from, to))) {
    SetInvalidParameter();
    return FALSE;
  }
  // A constant alpha of 0 draws nothing. 255 becomes -1, a plain copy, and any other value blends.
  if (blend.SourceConstantAlpha == 0) return TRUE;
  int alpha = blend.SourceConstantAlpha == 255 ? -1 : blend.SourceConstantAlpha;
  return Transfer(dst, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, alpha);
}
