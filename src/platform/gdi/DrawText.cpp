// DrawTextW: measuring (DT_CALCRECT), alignment, wrapping, end ellipsis, tabs, clipping and glyph ink.
#include <ce/kernel.h>

#include "Objects.h"
#include "Raster.h"
#include "TextLayout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>

using namespace ce::gdi;

namespace {

// Text positions are worked out in 64 bits: a huge font, rectangle or text cannot wrap them. What
// reaches the raster is cut to the clip first, so it always fits an int.
struct Span {
  // Half-open box: right and bottom lie just outside it.
  int64_t left, top, right, bottom;
};

// Strict comparisons make empty spans and spans only touching a clip edge invisible, so Cut never
// gets an empty or inverted result.
bool Visible(const Span& s, const RECT& clip) {
  return s.left < clip.right && s.right > clip.left && s.top < clip.bottom && s.bottom > clip.top;
}

// Use only after Visible: every edge then lies within the clip, so each narrowing cast fits.
RECT Cut(const Span& s, const RECT& clip) {
  return RECT{static_cast<LONG>(std::max<int64_t>(s.left, clip.left)),
              static_cast<LONG>(std::max<int64_t>(s.top, clip.top)),
              static_cast<LONG>(std::min<int64_t>(s.right, clip.right)),
              static_cast<LONG>(std::min<int64_t>(s.bottom, clip.bottom))};
}

// Saturates rather than wraps, e.g. 3000000000 becomes INT_MAX.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// The DC is checked before text and rect, so a bad handle reports first; the result is the height
// of the text drawn or measured.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  DcState state;
  if (!Snapshot(hdc, &state)) return 0;
  if (!text || !rect) {
    SetInvalidParameter();
    return 0;
  }
  auto face = state.font->Face();
  if (!face) return 0;
  // A negative count means the text ends at its first nul.
  size_t length = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
  const FontFace::Metrics& m = face->metrics();
  const int64_t lineHeight = m.height;
  const bool single = (format & DT_SINGLELINE) != 0;
  const int64_t rectWidth = int64_t{rect->right} - rect->left;
  const int64_t rectHeight = int64_t{rect->bottom} - rect->top;

  auto advance = [&](wchar_t c) { return face->GlyphLocked(static_cast<uint32_t>(c)).advance; };
  TextLayout layout(advance, m.aveCharWidth * 8);

  // The lines as drawn: with DT_END_ELLIPSIS fitted to the rectangle (wrapped ones to its height).
  auto layOut = [&] {
    auto lines = layout.Lines(text, length, format, ToInt(rectWidth));
    if (format & DT_END_ELLIPSIS) {
      const bool wrap = (format & DT_WORDBREAK) && !single;
      size_t maxLines = lines.size();
      // Wrapped text is cut to the lines that fit: a 50-pixel rectangle with 16-pixel lines keeps
      // 3; one shorter than a line still keeps 1.
      if (wrap && rectHeight > 0 && lineHeight > 0)
        maxLines = static_cast<size_t>(std::max<int64_t>(1, rectHeight / lineHeight));
      layout.EndEllipsis(text, &lines, format, ToInt(rectWidth), maxLines);
    }
    return lines;
  };

  // Measuring keeps left and top and moves right and bottom; the face lock is needed because
  // advance calls GlyphLocked.
  if (format & DT_CALCRECT) {
    std::lock_guard<std::mutex> guard(face->lock());
    auto lines = layOut();
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, l.width);
    const int height = ToInt(static_cast<int64_t>(lines.size()) * lineHeight);
    rect->right = ToInt(int64_t{rect->left} + widest);
    rect->bottom = ToInt(int64_t{rect->top} + height);
    return height;
  }

  Target& t = state.target;
  RECT clip = t.clip;
  // The rectangle is moved into surface coordinates before it narrows the DC's clip; DT_NOCLIP
  // keeps the DC clip alone.
  if (!(format & DT_NOCLIP)) clip = Intersect(clip, Offset(*rect, t.ox, t.oy));
  const bool underline = state.font->log.lfUnderline != 0;

  // The surface is locked before the face, and both stay held while lines are laid out and drawn.
  SurfaceLock surfaceLock(*t.surface);
  std::lock_guard<std::mutex> faceLock(face->lock());
  auto lines = layOut();
  const int64_t height = static_cast<int64_t>(lines.size()) * lineHeight;
  int64_t top = rect->top;
  if (single && (format & DT_VCENTER)) {
    // Vertical placement applies only to single lines: a 40-pixel rectangle with a 16-pixel line
    // starts 12 pixels down.
    top = rect->top + (rectHeight - lineHeight) / 2;
  } else if (single && (format & DT_BOTTOM)) {
    top = rect->bottom - lineHeight;
  }
  Surface& s = *t.surface;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    int64_t left = rect->left;
    if (format & DT_CENTER) {
      // Centring halves the spare width: 100 wide with a 60-pixel line starts 20 in; a line wider
      // than the rectangle starts left of it.
      left = rect->left + (rectWidth - line.width) / 2;
    } else if (format & DT_RIGHT) {
      left = int64_t{rect->right} - line.width;
    }
    const int64_t x0 = left + t.ox;
    const int64_t y0 = top + static_cast<int64_t>(i) * lineHeight + t.oy;
    const Span lineSpan{x0, y0, x0 + line.width, y0 + lineHeight};
    // An opaque background covers the whole line box, not just the glyphs.
    if (state.bkMode == OPAQUE && Visible(lineSpan, clip))
      raster::Fill(s, clip, Cut(lineSpan, clip), state.bkColor);
    const int64_t baseline = y0 + m.ascent;
    int pen = 0;
    auto draw = [&](wchar_t c) {
      // Characters below 0x20 draw nothing but still move the pen through layout.Advance, so tabs
      // keep their spacing.
      if (c >= 0x20) {
        const FontFace::Glyph& g = face->GlyphLocked(static_cast<uint32_t>(c));
        const int64_t gx = x0 + pen + g.left;
        const int64_t gy = baseline - g.top;
        if (g.width > 0 && g.height > 0 && Visible(Span{gx, gy, gx + g.width, gy + g.height}, clip)) {
          raster::DrawCoverage(s, clip, static_cast<int>(gx), static_cast<int>(gy), g.coverage.data(),
                               g.width, g.height, g.width, state.textColor);
        }
      }
      pen = layout.Advance(pen, c, format);
    };
    for (size_t k = line.begin; k < line.end; ++k) draw(text[k]);
    if (line.ellipsis)
      for (const wchar_t* e = TextLayout::kEllipsis; *e; ++e) draw(*e);
    if (underline && line.width > 0) {
      const int64_t uy = baseline + m.underlineOffset;
      const Span bar{x0, uy, x0 + line.width, uy + m.underlineThickness};
      if (Visible(bar, clip)) raster::Fill(s, clip, Cut(bar, clip), state.textColor);
    }
  }
  // With vertical placement the returned height includes the offset: 12 + 16 = 28 in the example
  // above.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return ToInt(top - rect->top + height);
  return ToInt(height);
}
