// The libavcodec settings that the dct and idct texts name.
#pragma once

#include "CodecOptions.h"

namespace videolib {

// FF_DCT_* for the choice.
int AvDctAlgorithm(DctChoice choice);
// FF_IDCT_* for the choice; the ARM variants where this processor has them, else the codec's own.
int AvIdctAlgorithm(IdctChoice choice);
// The text of a libavcodec error code.
std::string AvErrorText(int error);

}  // namespace videolib
