// libavcodec settings of the H.263 encoder and decoder.
#include "AvCodecOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
}

namespace videolib {

int AvDctAlgorithm(DctChoice choice) {
  switch (choice) {
    case DctChoice::Int:
      return FF_DCT_INT;
    case DctChoice::FastInt:
      return FF_DCT_FASTINT;
    case DctChoice::Auto:
      break;
  }
  // Auto, or any value not listed, maps to FF_DCT_AUTO, which leaves the choice to libavcodec.
  return FF_DCT_AUTO;
}

int AvIdctAlgorithm(IdctChoice choice) {
  switch (choice) {
    case IdctChoice::Simple:
      return FF_IDCT_SIMPLE;
#if defined(__arm__) || defined(__aarch64__)
    case IdctChoice::Arm:
      return FF_IDCT_ARM;
    case IdctChoice::SimpleArm:
      return FF_IDCT_SIMPLEARM;
#else
    // Where ARM code is not compiled in, both ARM choices fall through to FF_IDCT_AUTO, so a text
    // parsed as ARM still gives a valid setting.
    case IdctChoice::Arm:
    case IdctChoice::SimpleArm:
      break;
#endif
    case IdctChoice::Auto:
      break;
  }
  return FF_IDCT_AUTO;
}

std::string AvErrorText(int error) {
  // The buffer is zero-filled and sized to libavutil's maximum error text; av_strerror writes into
  // it, and the result is copied out as a std::string.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  return text;
}

}  // namespace videolib
