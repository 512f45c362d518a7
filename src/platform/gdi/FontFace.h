// A FreeType face at one size with its glyph cache: what a GDI font draws with.
#pragma once

#include <ce/gdi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace ce::gdi {

class FontFace {
 public:
  // Finds the face for the font through fontconfig (with Cyrillic coverage) and opens it with
  // FreeType at the font's size. Faces are shared between fonts that ask for the same file, size and
  // rendering. nullptr (last error ERROR_FILE_NOT_FOUND) when no usable face exists.
  static std::shared_ptr<FontFace> Open(const LOGFONTW& font);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  struct Metrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;  // ascent + descent: one text line
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    int underlineOffset = 1;  // pixels below the baseline
    int underlineThickness = 1;
  };
  const Metrics& metrics() const { return metrics_; }
  bool antialiased() const { return antialiased_; }
  const std::string& family() const { return family_; }

  struct Glyph {
    int left = 0;  // bitmap offset from the pen position
    int top = 0;   // bitmap top above the baseline
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;  // width × height, 0..255
  };
  // Guards the FreeType face and the glyph cache; taken while a surface lock may be held, never the
  // other way round.
  std::mutex& lock() { return lock_; }
  const Glyph& GlyphLocked(uint32_t ch);

 private:
  FontFace() = default;

  std::mutex lock_;
  FT_Face face_ = nullptr;
  bool antialiased_ = false;
  bool emboldening_ = false;
  bool slanting_ = false;
  std::string family_;
  Metrics metrics_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
};

}  // namespace ce::gdi
