// Limited-range to full-range sample expansion.
//
// The formulas are in 16-bit fixed point with the clamp first, so that the compiler turns each
// loop into plain vector multiplies: this pass runs over every sample of every picture.
#include "RangeExpansion.h"

#include <FullRange.h>

// Wider vectors where the processor has them, picked when the library is loaded. Not under
// ThreadSanitizer: the loader runs the clones' resolver before the sanitizer is set up, and the
// resolver is instrumented like any other function.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VIDEOLIB_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VIDEOLIB_VECTOR_CLONES
#endif

namespace videolib {

VIDEOLIB_VECTOR_CLONES void ExpandLuma(const uint8_t* src, uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = FullRange::Luma(src[i]);
}

VIDEOLIB_VECTOR_CLONES void ExpandChroma(const uint8_t* src, uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = FullRange::Chroma(src[i]);
}

}  // namespace videolib
