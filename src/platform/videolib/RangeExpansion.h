// Limited-range (studio swing) BT.601 samples to the full range that JFIF pictures carry.
#pragma once

#include <cstdint>

namespace videolib {

// Y 16..235 -> 0..255: round((Y - 16) * 255 / 219), clamped.
void ExpandLuma(const uint8_t* src, uint8_t* dst, int count);
// C 16..240 -> 0..255 around 128: 128 + round((C - 128) * 255 / 224), clamped.
void ExpandChroma(const uint8_t* src, uint8_t* dst, int count);

}  // namespace videolib
