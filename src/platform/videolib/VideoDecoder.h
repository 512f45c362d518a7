// The decoder handle: H.263 frames in, planar 4:2:0 pictures out.
#pragma once

#include <cstdint>
#include <string>

#include "CodecOptions.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace videolib {

// Decodes the frames of one recording in the order given (any frame may come first: every frame
// is an intra frame). Used by one thread at a time; handles share nothing.
class VideoDecoder {
 public:
  VideoDecoder(int width, int height, int frameTime, int codec, DctChoice dct, IdctChoice idct);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // One frame; trailing zero bytes are harmless. True when a picture of the decoder's size came
  // out; a picture of another size is refused, since callers convert by the size they gave.
  bool Decode(const uint8_t* data, int size);
  // Planes of the last decoded picture (0 Y, 1 Cb, 2 Cr), null and 0 when there is none.
  const uint8_t* Plane(int plane) const;
  int Stride(int plane) const;
  // 0 (planar 4:2:0) while a picture is there, -1 otherwise.
  int Format() const;
  const char* State() const { return m_state.c_str(); }

 private:
  int m_width;
  int m_height;
  std::string m_state;
  AVCodecContext* m_context = nullptr;
  // The input copied into a buffer with the zeroed tail the bit reader may run into.
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  bool m_havePicture = false;
};

}  // namespace videolib
