// H.263 mode of the encoder on libavcodec.
#include "H263Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>

#include "AvCodecOptions.h"

namespace videolib {

namespace {

constexpr int kMaxPlusWidth = 2048;
constexpr int kMaxPlusHeight = 1152;
// Quantiser of the pictures when no bit rate was asked for.
constexpr int kFixedQuantiser = 4;

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Matches the exact width and height pairs, so 176 x 144 is baseline but 144 x 176 is not.
bool H263Encoder::IsBaselineSize(int width, int height) {
  static const int kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  for (const auto& size : kSizes)
    if (width == size[0] && height == size[1]) return true;
  return false;
}

// Baseline sizes pass first. Any other size must have both sides divisible by 4 and fit within
// 2048 x 1152. For example, 1920 x 1080 passes, while 1410 x 1152 fails because 1410 % 4 is 2.
std::string H263Encoder::CheckSize(int width, int height) {
  if (IsBaselineSize(width, height)) return "";
  if (width % 4 != 0 || height % 4 != 0 || width > kMaxPlusWidth || height > kMaxPlusHeight)
    return "H.263 cannot code a " + SizeText(width, height) +
           " picture: width and height must be multiples of 4, at most " +
           SizeText(kMaxPlusWidth, kMaxPlusHeight);
  return "";
}

// Each failure sets the state and returns at once, leaving later members null. Encode then refuses
// to run, and the destructor frees what was allocated.
H263Encoder::H263Encoder(const EncoderParams& params) {
  std::string size = CheckSize(params.width, params.height);
  if (!size.empty()) {
    SetState(size);
    return;
  }
  bool baseline = IsBaselineSize(params.width, params.height);
  // Baseline sizes get the plain H.263 encoder and all others the H.263+ one, so CheckSize must
  // have passed before this choice.
  const AVCodec* codec = avcodec_find_encoder(baseline ? AV_CODEC_ID_H263 : AV_CODEC_ID_H263P);
  if (!codec) {
    SetState(baseline ? "libavcodec has no H.263 encoder" : "libavcodec has no H.263+ encoder");
    return;
  }
  m_context = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_context || !m_frame || !m_packet) {
    SetState("H.263 encoder: no memory");
    return;
  }

  AVCodecContext* c = m_context;
  c->width = params.width;
  c->height = params.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // The time base is the frame time in seconds, reduced, with both parts at most 2^30. For
  // example, 40000 µs gives 1/25, and the frame rate is its inverse, 25/1.
  av_reduce(&c->time_base.num, &c->time_base.den, params.frameTime, 1000000, 1 << 30);
  c->framerate = AVRational{c->time_base.den, c->time_base.num};
  c->gop_size = 0;  // intra only
  c->max_b_frames = 0;
  c->thread_count = 1;
  c->dct_algo = AvDctAlgorithm(params.dct);
  c->idct_algo = AvIdctAlgorithm(params.idct);
  if (params.bitrate > 0) {
    c->bit_rate = params.bitrate;
    // One picture may use the bytes of one frame time and a little more.
    c->bit_rate_tolerance = static_cast<int>(std::min<int64_t>(
        INT32_MAX, av_rescale(params.bitrate, params.frameTime, 1000000) + params.bitrate / 4));
  } else {
    // Without a bit rate, every picture is coded at the fixed quantiser 4, expressed in lambda
    // units.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * kFixedQuantiser;
  }

  int error = avcodec_open2(c, codec, nullptr);
  if (error < 0) {
    SetState("cannot open the H.263 encoder for " + SizeText(params.width, params.height) + ": " +
             AvErrorText(error));
    return;
  }
  // These frame fields are set once and Encode only swaps the data pointers. The line sizes
  // require the caller's planes to be tightly packed: a 352-wide picture has rows of 352, 176 and
  // 176 bytes.
  m_frame->format = AV_PIX_FMT_YUV420P;
  m_frame->width = params.width;
  m_frame->height = params.height;
  m_frame->linesize[0] = params.width;
  m_frame->linesize[1] = params.width / 2;
  m_frame->linesize[2] = params.width / 2;
}

H263Encoder::~H263Encoder() {
  av_packet_free(&m_packet);
  av_frame_free(&m_frame);
  avcodec_free_context(&m_context);
}

// Clearing validity first makes Data return null after any failed call. A non-empty state means
// the constructor failed.
int H263Encoder::Encode(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  m_packetValid = false;
  if (State()[0] != '\0' || !y || !cb || !cr) return 0;
  // Releasing the previous packet ends the life of the bytes Data returned for the last frame.
  av_packet_unref(m_packet);

  // The frame does not own the caller's planes: libavcodec copies a frame without buffers.
  m_frame->data[0] = const_cast<uint8_t*>(y);
  m_frame->data[1] = const_cast<uint8_t*>(cb);
  m_frame->data[2] = const_cast<uint8_t*>(cr);
  // Timestamps count calls, one per frame in the codec's time base.
  m_frame->pts = m_pts++;
  m_frame->pict_type = AV_PICTURE_TYPE_I;
  int error = avcodec_send_frame(m_context, m_frame);
  // Cleared so the frame keeps no pointers to the caller's planes once the call returns.
  m_frame->data[0] = m_frame->data[1] = m_frame->data[2] = nullptr;
  if (error < 0) return 0;
  // With neither B frames nor threads the packet of this frame is ready at once.
  if (avcodec_receive_packet(m_context, m_packet) < 0 || m_packet->size <= 0) return 0;
  m_packetValid = true;
  return m_packet->size;
}

const uint8_t* H263Encoder::Data() const { return m_packetValid ? m_packet->data : nullptr; }

}  // namespace videolib
