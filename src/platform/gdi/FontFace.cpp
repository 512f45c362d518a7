// Font matching (fontconfig) and glyph rendering (FreeType) for GDI fonts.
#include "FontFace.h"

#include <ce/kernel.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cwctype>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses a few bytes while it parses its configuration in FcInit, and libdbus while SDL
// looks for a display that is not there; neither is ours to report. Weak, so that another
// library's list may take its place.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  // Read by the leak sanitizer as its default suppression list.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

namespace ce::gdi {
namespace {

// Guards the FreeType library (opening and closing faces), fontconfig and the face cache.
std::mutex g_libraryLock;
// Created on the first Open; if setup fails it stays null so a later Open tries again.
FT_Library g_library = nullptr;
// Weak pointers: the cache never keeps a face alive, and expired entries are pruned each time a
// new face is added.
std::unordered_map<std::string, std::weak_ptr<FontFace>> g_faces;

constexpr const char* kSans = "DejaVu Sans";
// The device's system font is a narrow sans face: a records row (two dates and times) fits one
// line of a list as wide as a 480-pixel screen beside its scroll bar.
constexpr const char* kSystem = "DejaVu Sans Condensed";
constexpr const char* kMono = "DejaVu Sans Mono";

// Each WCHAR is encoded on its own, e.g. 0xE9 gives the bytes 0xC3 0xA9; values at or above
// 0x110000 are dropped.
std::string ToUtf8(const WCHAR* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The device's face names map to installed faces that cover Cyrillic; others go to fontconfig as named.
std::string FamilyFor(const LOGFONTW& font) {
  // The length stops at LF_FACESIZE even when no terminator is present.
  size_t n = 0;
  while (n < LF_FACESIZE && font.lfFaceName[n] != 0) ++n;
  std::wstring name(font.lfFaceName, n);
  // Lowercasing makes the lookup case-insensitive; an empty name matches the first entry.
  for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
  static const struct {
    const wchar_t* face;
    const char* family;
  } kMap[] = {
      {L"", kSans},          {L"verdana", kSans},        {L"tahoma", kSans},
      {L"arial", kSans},     {L"ms sans serif", kSans},  {L"system", kSystem},
      {L"segoe ui", kSans},  {L"courier", kMono},        {L"courier new", kMono},
      {L"lucida console", kMono},
  };
  for (const auto& m : kMap) {
    if (name == m.face) return m.family;
  }
  // Unmapped names reach fontconfig lowercased.
  return ToUtf8(name.c_str(), name.size());
}

struct Match {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  std::string family;
};

// Lock held.
bool MatchFamily(const std::string& family, bool bold, bool italic, Match* match) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (FcLangSet* langs = FcLangSetCreate()) {
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ru"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  // FcFontMatch leaves the pattern to the caller, so it is destroyed here whatever the result.
  FcPatternDestroy(pattern);
  if (!found) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  FcCharSet* chars = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(found, FC_CHARSET, 0, &chars) == FcResultMatch &&
      FcCharSetHasChar(chars, 0x0416) && FcCharSetHasChar(chars, 'A')) {
    match->file = reinterpret_cast<const char*>(file);
    // Index, weight and slant keep their defaults when the match lacks them.
    FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &match->weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &match->slant);
    FcChar8* name = nullptr;
    if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch) {
      match->family = reinterpret_cast<const char*>(name);
    }
    ok = true;
  }
  FcPatternDestroy(found);
  return ok;
}

// Rounds to nearest: 1900 font units at 16 pixels per em with 2048 units per em is 14.84, so 15.
long Scale(long units, double ppem, int unitsPerEm) {
  return std::lround(static_cast<double>(units) * ppem / unitsPerEm);
}

}  // namespace

std::shared_ptr<FontFace> FontFace::Open(const LOGFONTW& font) {
  // Weight 600 and above counts as bold.
  bool bold = font.lfWeight >= 600;
  bool italic = font.lfItalic != 0;
  bool antialiased = font.lfQuality == ANTIALIASED_QUALITY || font.lfQuality == CLEARTYPE_QUALITY ||
                     font.lfQuality == CLEARTYPE_COMPAT_QUALITY;

  std::lock_guard<std::mutex> guard(g_libraryLock);
  if (!g_library) {
    if (!FcInit() || FT_Init_FreeType(&g_library) != 0) {
      g_library = nullptr;
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  Match match;
  // When the requested family fails the check, the sans family is tried before giving up.
  if (!MatchFamily(FamilyFor(font), bold, italic, &match) &&
      !MatchFamily(kSans, bold, italic, &match)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Bold and italic are only synthesised when the matched face lacks them, so a real bold face is
  // not thickened again.
  bool embolden = bold && match.weight < FC_WEIGHT_DEMIBOLD;
  bool slant = italic && match.slant == FC_SLANT_ROMAN;

  // The key holds the requested lfHeight rather than the computed size, so equal requests share
  // one FontFace and its glyph cache.
  std::string key = match.file + "|" + std::to_string(match.index) + "|" +
                    std::to_string(font.lfHeight) + "|" + (embolden ? "b" : "") +
                    (slant ? "i" : "") + (antialiased ? "a" : "") + (bold ? "B" : "") +
                    (italic ? "I" : "");
  auto cached = g_faces.find(key);
  if (cached != g_faces.end()) {
    if (auto face = cached->second.lock()) return face;
  }

  std::shared_ptr<FontFace> self(new FontFace());
  if (FT_New_Face(g_library, match.file.c_str(), match.index, &self->face_) != 0) {
    self->face_ = nullptr;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  FT_Face face = self->face_;
  // A face reporting zero units per em is treated as 2048.
  int upem = face->units_per_EM ? face->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  long winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  // The descent comes from the OS/2 table only when its ascent is nonzero, so both values come
  // from the same source.
  long winDescent = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
  // A non-positive total falls back to one em of ascent so the size division below stays positive.
  if (winAscent + winDescent <= 0) winAscent = upem, winDescent = 0;

  // A positive height is the cell (ascent + descent), a negative one the em size.
  double ppem = 12.0;
  if (font.lfHeight > 0) {
    // Example: lfHeight 16 with 2048 units per em and a win total of 2384 gives 13.74 pixels per
    // em; lfHeight 0 keeps 12.
    ppem = static_cast<double>(font.lfHeight) * upem / static_cast<double>(winAscent + winDescent);
  } else if (font.lfHeight < 0) {
    ppem = -static_cast<double>(font.lfHeight);
  }
  const double wanted = ppem;
  ppem = std::clamp(ppem, 1.0, 1000.0);
  // Size is 26.6 fixed point at 72 dpi, so points equal pixels.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);

  Metrics& m = self->metrics_;
  m.ascent = static_cast<int>(Scale(winAscent, ppem, upem));
  // A cell height is kept exactly, unless the size was cut to the largest one drawn: then the
  // metrics are those of the glyphs as drawn.
  const bool exactCell = font.lfHeight > 0 && ppem == wanted;
  // An exact cell takes the rest of lfHeight as descent: height 16 with ascent 13 gives descent 3,
  // so height is exactly 16.
  m.descent = exactCell ? font.lfHeight - m.ascent : static_cast<int>(Scale(winDescent, ppem, upem));
  m.height = m.ascent + m.descent;
  // Leading is the cell height above the em size, never negative.
  m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(ppem)));
  m.maxCharWidth = std::max(1, static_cast<int>(Scale(face->max_advance_width, ppem, upem)));
  m.weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(font.lfWeight);
  m.italic = italic;
  // FreeType gives the underline position as negative below the baseline; negating gives a
  // downward offset of at least one pixel.
  m.underlineOffset = std::max(1, static_cast<int>(Scale(-face->underline_position, ppem, upem)));
  m.underlineThickness =
      std::max(1, static_cast<int>(Scale(face->underline_thickness, ppem, upem)));
  self->antialiased_ = antialiased;
  self->emboldening_ = embolden;
  self->slanting_ = slant;
  self->family_ = match.family;
  if (os2 && os2->xAvgCharWidth > 0) {
    m.aveCharWidth = static_cast<int>(Scale(os2->xAvgCharWidth, ppem, upem));
  } else {
    // GlyphLocked reads the rendering flags, so they must be set before this fallback runs.
    m.aveCharWidth = self->GlyphLocked('x').advance;
  }
  m.aveCharWidth = std::max(1, m.aveCharWidth);
  for (auto it = g_faces.begin(); it != g_faces.end();) {
    it = it->second.expired() ? g_faces.erase(it) : std::next(it);
  }
  g_faces[key] = self;
  return self;
}

// Closing a face takes the library lock so it cannot overlap opening another face in Open.
FontFace::~FontFace() {
  if (!face_) return;  // a face that failed to open is dropped while Open holds the lock
  std::lock_guard<std::mutex> guard(g_libraryLock);
  FT_Done_Face(face_);
}

// The caller must hold the face lock; each code point is cached on first use, including failures,
// which stay as zero glyphs and are not retried.
const FontFace::Glyph& FontFace::GlyphLocked(uint32_t ch) {
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return it->second;
  Glyph& g = glyphs_[ch];
  FT_UInt index = FT_Get_Char_Index(face_, ch);
  FT_Int32 load = FT_LOAD_NO_BITMAP | (antialiased_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (FT_Load_Glyph(face_, index, load) != 0) return g;
  FT_GlyphSlot slot = face_->glyph;
  if (slanting_) FT_GlyphSlot_Oblique(slot);
  if (emboldening_) FT_GlyphSlot_Embolden(slot);
  // The advance is 26.6 fixed point rounded to nearest: 600 becomes 632 >> 6, which is 9.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    return g;
  }
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    // Rows are stepped by pitch, since it can exceed the width or be negative.
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* out = g.coverage.data() + static_cast<size_t>(y) * g.width;
    for (int x = 0; x < g.width; ++x) {
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Monochrome bitmaps pack eight pixels per byte, leftmost in the high bit; expanding them
        // to 0 or 255 gives DrawCoverage one format.
        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        out[x] = row[x];
      }
    }
  }
  return g;
}

}  // namespace ce::gdi
