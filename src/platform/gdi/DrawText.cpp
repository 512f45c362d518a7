// DrawTextW: measuring (DT_CALCRECT), alignment, wrapping, tabs, clipping and glyph ink.
#include <ce/kernel.h>

#include "Objects.h"
#include "Raster.h"
#include "TextLayout.h"

#include <algorithm>
#include <cwchar>

using namespace ce::gdi;

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  DcState state;
  if (!Snapshot(hdc, &state)) return 0;
  if (!text || !rect) {
    SetInvalidParameter();
    return 0;
  }
  auto face = state.font->Face();
  if (!face) return 0;
  size_t length = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
  const FontFace::Metrics& m = face->metrics();
  const int lineHeight = m.height;
  const bool single = (format & DT_SINGLELINE) != 0;
  const int rectWidth = rect->right - rect->left;
  const int rectHeight = rect->bottom - rect->top;

  auto advance = [&](wchar_t c) { return face->GlyphLocked(static_cast<uint32_t>(c)).advance; };
  TextLayout layout(advance, m.aveCharWidth * 8);

  if (format & DT_CALCRECT) {
    std::lock_guard<std::mutex> guard(face->lock());
    auto lines = layout.Lines(text, length, format, rectWidth);
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.width);
    int height = static_cast<int>(lines.size()) * lineHeight;
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }

  Target& t = state.target;
  RECT clip = t.clip;
  if (!(format & DT_NOCLIP)) clip = Intersect(clip, Offset(*rect, t.ox, t.oy));
  const bool underline = state.font->log.lfUnderline != 0;

  SurfaceLock surfaceLock(*t.surface);
  std::lock_guard<std::mutex> faceLock(face->lock());
  auto lines = layout.Lines(text, length, format, rectWidth);
  int height = static_cast<int>(lines.size()) * lineHeight;
  int top = rect->top;
  if (single && (format & DT_VCENTER)) {
    top = rect->top + (rectHeight - lineHeight) / 2;
  } else if (single && (format & DT_BOTTOM)) {
    top = rect->bottom - lineHeight;
  }
  Surface& s = *t.surface;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    int left = rect->left;
    if (format & DT_CENTER) {
      left = rect->left + (rectWidth - line.width) / 2;
    } else if (format & DT_RIGHT) {
      left = rect->right - line.width;
    }
    int x0 = left + t.ox;
    int y0 = top + static_cast<int>(i) * lineHeight + t.oy;
    if (state.bkMode == OPAQUE) {
      raster::Fill(s, clip, RECT{x0, y0, x0 + line.width, y0 + lineHeight}, state.bkColor);
    }
    int baseline = y0 + m.ascent;
    int pen = 0;
    for (size_t k = line.begin; k < line.end; ++k) {
      wchar_t c = text[k];
      if (c >= 0x20) {
        const FontFace::Glyph& g = face->GlyphLocked(static_cast<uint32_t>(c));
        if (g.width > 0 && g.height > 0) {
          raster::DrawCoverage(s, clip, x0 + pen + g.left, baseline - g.top, g.coverage.data(),
                               g.width, g.height, g.width, state.textColor);
        }
      }
      pen = layout.Advance(pen, c, format);
    }
    if (underline && line.width > 0) {
      int uy = baseline + m.underlineOffset;
      raster::Fill(s, clip, RECT{x0, uy, x0 + line.width, uy + m.underlineThickness},
                   state.textColor);
    }
  }
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + height;
  return height;
}
