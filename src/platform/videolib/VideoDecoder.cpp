// H.263 decoding on libavcodec.
#include "VideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "AvCodecOptions.h"

namespace videolib {

// The size is checked first, then the codec; either failure leaves the state set and the
// libavcodec objects null.
VideoDecoder::VideoDecoder(int width, int height, int frameTime, int codec, DctChoice dct,
                           IdctChoice idct)
    : m_width(width), m_height(height) {
  m_state = CheckPictureSize(width, height);
  if (!m_state.empty()) return;
  // Only CODEC_H263 is accepted, so JPEG recordings are refused here.
  if (codec != CODEC_H263) {
    m_state = "the decoder takes H.263 frames (codec 1), not codec " + std::to_string(codec);
    return;
  }
  // The H.263 decoder reads baseline and H.263+ pictures alike.
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H263);
  if (!decoder) {
    m_state = "libavcodec has no H.263 decoder";
    return;
  }
  m_context = avcodec_alloc_context3(decoder);
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
  if (!m_context || !m_packet || !m_frame) {
    m_state = "H.263 decoder: no memory";
    return;
  }
  m_context->width = width;
  m_context->height = height;
  m_context->thread_count = 1;  // a picture for each frame, at once
  m_context->dct_algo = AvDctAlgorithm(dct);
  m_context->idct_algo = AvIdctAlgorithm(idct);
  // For example, 40000 µs gives a packet time base of 40000/1000000; a frame time of 0 or less
  // leaves it unset.
  if (frameTime > 0) m_context->pkt_timebase = AVRational{frameTime, 1000000};
  int error = avcodec_open2(m_context, decoder, nullptr);
  if (error < 0) m_state = "cannot open the H.263 decoder: " + AvErrorText(error);
}

VideoDecoder::~VideoDecoder() {
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_context);
}

// Clearing the flag first makes Plane, Stride and Format report no picture after any failure.
bool VideoDecoder::Decode(const uint8_t* data, int size) {
  m_havePicture = false;
  if (!m_state.empty() || !data || size <= 0) return false;
  // Releasing the previous frame invalidates the plane pointers handed out for the last picture.
  av_frame_unref(m_frame);
  av_packet_unref(m_packet);
  if (av_new_packet(m_packet, size) < 0) return false;  // zeroed padding after the bytes
  std::memcpy(m_packet->data, data, static_cast<size_t>(size));

  if (avcodec_send_packet(m_context, m_packet) < 0) return false;
  // One packet in and one frame out. A frame the decoder does not return at once counts as a
  // failure.
  if (avcodec_receive_frame(m_context, m_frame) < 0) return false;
  // Both YUV420P and YUVJ420P are accepted, since both are planar 4:2:0.
  if (m_frame->width != m_width || m_frame->height != m_height ||
      (m_frame->format != AV_PIX_FMT_YUV420P && m_frame->format != AV_PIX_FMT_YUVJ420P)) {
    av_frame_unref(m_frame);
    return false;
  }
  m_havePicture = true;
  return true;
}

const uint8_t* VideoDecoder::Plane(int plane) const {
  if (!m_havePicture || plane < 0 || plane > 2) return nullptr;
  return m_frame->data[plane];
}

int VideoDecoder::Stride(int plane) const {
  if (!m_havePicture || plane < 0 || plane > 2) return 0;
  return m_frame->linesize[plane];
}

int VideoDecoder::Format() const { return m_havePicture ? 0 : -1; }

}  // namespace videolib
