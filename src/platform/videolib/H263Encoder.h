// H.263 mode: every frame is an intra frame that the decoder takes on its own.
#pragma once

#include "VideoEncoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace videolib {

// Baseline H.263 for its five picture sizes, H.263+ (custom picture format) for the others
// whose sides are multiples of 4 up to 2048 x 1152. No frame refers to another one: records are
// written by two encoders in turn and playback may start at any record.
class H263Encoder final : public VideoEncoder {
 public:
  explicit H263Encoder(const EncoderParams& params);
  ~H263Encoder() override;

  int Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) override;
  const uint8_t* Data() const override;

  // "" when H.263 (baseline or H.263+) can code the size, else why not.
  static std::string CheckSize(int width, int height);
  // True for the five sizes of the baseline profile.
  static bool IsBaselineSize(int width, int height);

 private:
  AVCodecContext* m_context = nullptr;
  AVFrame* m_frame = nullptr;
  // The last frame's bytes; kept until the next Encode.
  AVPacket* m_packet = nullptr;
  bool m_packetValid = false;
  int64_t m_pts = 0;
};

}  // namespace videolib
