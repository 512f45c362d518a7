// What every encoder handle of the library is: a picture in, the bytes of one frame out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CodecOptions.h"

namespace videolib {

// One encoder handle. A handle is used by one thread at a time; handles share nothing, so two
// of them may encode on two threads at once.
//
// The base class itself is the handle of a request that could not be met: it encodes nothing and
// its state says why.
class VideoEncoder {
 public:
  explicit VideoEncoder(std::string state = "") : m_state(std::move(state)) {}
  virtual ~VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Planar 4:2:0 planes; the bytes produced, 0 on failure.
  virtual int Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) { return 0; }
  // The bytes of the last successful Encode, null after a failed one.
  virtual const uint8_t* Data() const { return nullptr; }
  // "" while usable.
  const char* State() const { return m_state.c_str(); }

 protected:
  void SetState(std::string state) { m_state = std::move(state); }

 private:
  std::string m_state;
};

// The encoder for the parameters; never null (a request that cannot be met gives a handle whose
// state says why).
std::unique_ptr<VideoEncoder> CreateEncoder(const EncoderParams& params);

}  // namespace videolib
