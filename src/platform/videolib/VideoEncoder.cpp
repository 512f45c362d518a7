// Choice of the encoder for the parameters of Encoder_New.
#include "VideoEncoder.h"

#include "H263Encoder.h"
#include "JpegEncoder.h"

namespace videolib {

// The size check runs before the codec choice for every codec. An unknown codec yields a base
// handle whose state names it, for example "unknown codec 2".
std::unique_ptr<VideoEncoder> CreateEncoder(const EncoderParams& params) {
  std::string size = CheckPictureSize(params.width, params.height);
  if (!size.empty()) return std::make_unique<VideoEncoder>(size);
  switch (params.codec) {
    case CODEC_JPEG:
      return std::make_unique<JpegEncoder>(params);
    case CODEC_H263:
      return std::make_unique<H263Encoder>(params);
    default:
      return std::make_unique<VideoEncoder>("unknown codec " + std::to_string(params.codec));
  }
}

}  // namespace videolib
