// Conversion of one video sample into a packed 16-bit RGB picture for a GDI bitmap.
#pragma once

#include <ce/dshow.h>
#include <ce/types.h>

#include <vector>

// Converts the sample into output: 2 × w × h bytes, rows of 2 × w bytes top row first in the
// input's row order, 16-bit little-endian RGB565 or RGB555 words (outputSubtype). Reads RGB565,
// RGB555, YUY2, YVYU, UYVY and YV12. With swap set and the frames transposed (the frame
// transposed query below), width and height are exchanged.
//
// S_OK after a conversion, and for an output subtype that is neither RGB565 nor RGB555 (nothing
// converted, output untouched). E_FAIL for a missing type or format block (logged), for an
// input subtype it does not know (output = white, all 0xFF), and for a sample too short for the
// picture: the rows that fit are converted and the others keep what output held.
//
// Timed in profiler section 9. Keeps no state; output belongs to the caller and is reused when
// its size holds. Called on streaming threads.
[[nodiscard]] HRESULT ConvertData(const AM_MEDIA_TYPE* mediaType, const GUID& outputSubtype, IMediaSample* sample,
                                  std::vector<BYTE>& output, bool swap);

// Tells ConvertData whether frames arrive with width and height exchanged;
// AutoRotator::IsFrameTransposed unless a test installs its own (null restores it).
using FrameTransposedQuery = bool (*)();
void SetFrameTransposedQuery(FrameTransposedQuery query);
