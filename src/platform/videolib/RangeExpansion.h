// Limited-range (studio swing) BT.601 samples to the full range that JFIF pictures carry.
#pragma once

#include <cstdint>

namespace videolib {

// Y 16..235 -> 0..255 and C 16..240 -> 0..255 around 128 (FullRange::Luma, FullRange::Chroma).
void ExpandLuma(const uint8_t* src, uint8_t* dst, int count);
void ExpandChroma(const uint8_t* src, uint8_t* dst, int count);

}  // namespace videolib
