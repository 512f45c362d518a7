// Parsing of the codec texts and the common checks of Encoder_New and Decoder_New.
#include "CodecOptions.h"

#include <cstring>

namespace videolib {

DctChoice ParseDct(const char* text) {
  if (!text) return DctChoice::Auto;
  // Only exact, case-sensitive matches count; a null text or any other text, such as "int", gives
  // Auto.
  if (std::strcmp(text, "INT") == 0) return DctChoice::Int;
  if (std::strcmp(text, "FASTINT") == 0) return DctChoice::FastInt;
  return DctChoice::Auto;
}

IdctChoice ParseIdct(const char* text) {
  if (!text) return IdctChoice::Auto;
  if (std::strcmp(text, "SIMPLE") == 0) return IdctChoice::Simple;
  if (std::strcmp(text, "ARM") == 0) return IdctChoice::Arm;
  if (std::strcmp(text, "SIMPLEARM") == 0) return IdctChoice::SimpleArm;
  return IdctChoice::Auto;
}

double EncoderParams::TargetBytesPerFrame() const {
  if (bitrate <= 0) return 0;
  // Bits per second over 8 gives bytes per second, times frameTime read as microseconds: 64000
  // bit/s at frameTime 40000 gives 8000 × 0.04 = 320 bytes.
  return static_cast<double>(bitrate) / 8.0 * static_cast<double>(frameTime) / 1e6;
}

std::string CheckPictureSize(int width, int height) {
  // An empty return means the size is accepted; each side must lie within 2..65500, so 1x480
  // returns "picture size 1x480 is not supported".
  if (width < 2 || height < 2 || width > 65500 || height > 65500)
    return "picture size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not supported";
  return "";
}

}  // namespace videolib
