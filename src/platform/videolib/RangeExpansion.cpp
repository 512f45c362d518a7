// Limited-range to full-range sample expansion.
//
// Written in 16-bit fixed point with the clamp first, so that the compiler turns each loop into
// plain vector multiplies: this pass runs over every sample of every picture.
#include "RangeExpansion.h"

// Wider vectors where the processor has them, picked when the library is loaded.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VIDEOLIB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VIDEOLIB_VECTOR_CLONES
#endif

namespace videolib {

VIDEOLIB_VECTOR_CLONES void ExpandLuma(const uint8_t* src, uint8_t* dst, int count) {
  // 255 / 219 = 149 / 128 within 0.03 %; (219 * 149 + 64) fits in 16 bits.
  for (int i = 0; i < count; ++i) {
    int16_t v = src[i];
    v = v < 16 ? 16 : (v > 235 ? 235 : v);
    dst[i] = static_cast<uint8_t>(static_cast<uint16_t>((v - 16) * 149 + 64) >> 7);
  }
}

VIDEOLIB_VECTOR_CLONES void ExpandChroma(const uint8_t* src, uint8_t* dst, int count) {
  // 255 / 224 = 291 / 256 within 0.03 %; |112 * 291| + 128 fits in 16 signed bits.
  for (int i = 0; i < count; ++i) {
    int16_t v = src[i];
    v = v < 16 ? 16 : (v > 240 ? 240 : v);
    int16_t d = static_cast<int16_t>(static_cast<int16_t>((v - 128) * 291 + 128) >> 8);
    dst[i] = static_cast<uint8_t>(128 + d);
  }
}

}  // namespace videolib
