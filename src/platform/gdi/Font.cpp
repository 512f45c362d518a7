// Fonts: creation from LOGFONT, text metrics and extents.
#include <ce/kernel.h>

#include "Objects.h"
#include "TextLayout.h"

#include <cwchar>

using namespace ce::gdi;

// The LOGFONT is copied and its face name forcibly terminated, so a name filling the whole array
// stays bounded.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetInvalidParameter();
    return nullptr;
  }
  auto f = std::make_shared<Font>();
  f->log = *font;
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  // The face is opened now, so a font that cannot be matched is never registered.
  if (!f->Face()) return nullptr;  // last error set by the face lookup
  return reinterpret_cast<HFONT>(Registry::Get().Add(f));
}

namespace {
// The face of the DC's font; nullptr with the last error set.
std::shared_ptr<FontFace> DcFace(HDC hdc, DcState* state) {
  if (!Snapshot(hdc, state)) return nullptr;
  return state->font->Face();
}
}  // namespace

// The DC is checked before the output pointer, so a bad handle reports first.
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
  DcState state;
  auto face = DcFace(hdc, &state);
  if (!face) return FALSE;
  if (!metrics) {
    SetInvalidParameter();
    return FALSE;
  }
  const FontFace::Metrics& m = face->metrics();
  TEXTMETRICW tm{};
  tm.tmHeight = m.height;
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  tm.tmInternalLeading = m.internalLeading;
  tm.tmExternalLeading = 0;
  tm.tmAveCharWidth = m.aveCharWidth;
  tm.tmMaxCharWidth = m.maxCharWidth;
  tm.tmWeight = m.weight;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = L'?';
  tm.tmBreakChar = L' ';
  tm.tmItalic = m.italic ? 1 : 0;
  tm.tmUnderlined = state.font->log.lfUnderline ? 1 : 0;
  tm.tmCharSet = state.font->log.lfCharSet;
  *metrics = tm;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  DcState state;
  auto face = DcFace(hdc, &state);
  if (!face) return FALSE;
  // A zero count with null text is allowed and measures a width of 0; a negative count is refused
  // rather than read as nul-terminated.
  if (!size || count < 0 || (!text && count > 0)) {
    SetInvalidParameter();
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(face->lock());
  TextLayout layout([&](wchar_t c) { return face->GlyphLocked(static_cast<uint32_t>(c)).advance; },
                    face->metrics().aveCharWidth * 8);
  size->cx = layout.Width(text, 0, static_cast<size_t>(count), 0);
  size->cy = face->metrics().height;
  return TRUE;
}
