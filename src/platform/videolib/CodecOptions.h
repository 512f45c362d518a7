// What the texts and numbers given to Encoder_New and Decoder_New ask for.
#pragma once

#include <string>

namespace videolib {

// Codec numbers of the entry points.
enum Codec {
  CODEC_JPEG = 0,
  CODEC_H263 = 1,
};

// The forward DCT named by the dct text.
enum class DctChoice {
  Auto,     // the codec's own choice
  Int,      // accurate integer DCT
  FastInt,  // fast integer DCT
};

// The inverse DCT named by the idct text.
enum class IdctChoice {
  Auto,
  Simple,
  Arm,
  SimpleArm,
};

// "AUTO", "INT", "FASTINT"; null or any other text is Auto.
DctChoice ParseDct(const char* text);
// "AUTO", "SIMPLE", "ARM", "SIMPLEARM"; null or any other text is Auto.
IdctChoice ParseIdct(const char* text);

// Everything Encoder_New receives, with the frame time defaulted when it is not positive.
struct EncoderParams {
  int width = 0;
  int height = 0;
  int frameTime = 1000000;  // microseconds per frame
  int codec = CODEC_JPEG;
  int bitrate = 0;  // bits per second; 0 or less: no rate asked for
  bool fullRangeInput = false;  // JPEG: the planes are full range already (kFullRangeInput)
  DctChoice dct = DctChoice::Auto;
  IdctChoice idct = IdctChoice::Auto;

  // The bytes one picture may take at the asked bit rate; 0 when no rate was asked for.
  double TargetBytesPerFrame() const;
};

// "" when the size is a picture size at all (both sides 2 or more, 65500 at most), else why not.
std::string CheckPictureSize(int width, int height);

}  // namespace videolib
