// Studio-range BT.601 samples (Y 16..235, Cb and Cr 16..240) in the full range that JFIF pictures
// carry (0..255). The codec library's JPEG mode expands its input with these formulas; a picture
// made full range beforehand with the same formulas (VideoAPI::kFullRangeInput) gives the same
// JPEG bytes.
#pragma once

#include <cstdint>

namespace FullRange {

// round((Y - 16) * 255 / 219), clamped; 255 / 219 = 149 / 128 within 0.03 %. 16-bit arithmetic,
// so that loops of it become vector code.
inline uint8_t Luma(int16_t y) {
  y = y < 16 ? 16 : (y > 235 ? 235 : y);
  return static_cast<uint8_t>(static_cast<uint16_t>((y - 16) * 149 + 64) >> 7);
}

// 128 + round((C - 128) * 255 / 224), clamped; 255 / 224 = 291 / 256 within 0.03 %.
inline uint8_t Chroma(int16_t c) {
  c = c < 16 ? 16 : (c > 240 ? 240 : c);
  return static_cast<uint8_t>(128 + static_cast<int16_t>(static_cast<int16_t>((c - 128) * 291 + 128) >> 8));
}

}  // namespace FullRange
