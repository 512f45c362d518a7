// The exported entry points: null handles are answered here, no exception leaves the library.
#include "VideoLibExports.h"

#include <new>
#include <type_traits>

#include "VideoDecoder.h"
#include "VideoEncoder.h"
#include "videolib.h"

using videolib::VideoDecoder;
using videolib::VideoEncoder;

// The exports must keep the shapes the loader stores them under.
static_assert(std::is_same_v<decltype(&Encoder_New), decltype(VideoAPI::EncoderAPI::New)>);
static_assert(std::is_same_v<decltype(&Encoder_Release), decltype(VideoAPI::EncoderAPI::Release)>);
static_assert(std::is_same_v<decltype(&Encoder_Encode), decltype(VideoAPI::EncoderAPI::Encode)>);
static_assert(std::is_same_v<decltype(&Encoder_GetData), decltype(VideoAPI::EncoderAPI::GetData)>);
static_assert(
    std::is_same_v<decltype(&Encoder_GetState), decltype(VideoAPI::EncoderAPI::GetState)>);
static_assert(std::is_same_v<decltype(&Decoder_New), decltype(VideoAPI::DecoderAPI::New)>);
static_assert(std::is_same_v<decltype(&Decoder_Release), decltype(VideoAPI::DecoderAPI::Release)>);
static_assert(std::is_same_v<decltype(&Decoder_Decode), decltype(VideoAPI::DecoderAPI::Decode)>);
static_assert(std::is_same_v<decltype(&Decoder_GetData), decltype(VideoAPI::DecoderAPI::GetData)>);
static_assert(
    std::is_same_v<decltype(&Decoder_GetStride), decltype(VideoAPI::DecoderAPI::GetStride)>);
static_assert(
    std::is_same_v<decltype(&Decoder_GetFormat), decltype(VideoAPI::DecoderAPI::GetFormat)>);
static_assert(
    std::is_same_v<decltype(&Decoder_GetState), decltype(VideoAPI::DecoderAPI::GetState)>);
// Decoder Format() returns 0 for a picture, so the exported constant must equal 0.
static_assert(VideoAPI::YUV420 == 0);

namespace {

// Static text, so the pointer returned for a null handle stays valid for the life of the library.
const char kNoEncoder[] = "no encoder";
const char kNoDecoder[] = "no decoder";

// A handle must be a pointer returned by the matching New function; the cast only converts it back
// from void*.
VideoEncoder* AsEncoder(void* handle) { return static_cast<VideoEncoder*>(handle); }
VideoDecoder* AsDecoder(void* handle) { return static_cast<VideoDecoder*>(handle); }

}  // namespace

int GetVideoAPIImpl(void) { return 1; }

// A frame time of 0 or less keeps the default of 1000000 µs. Null or unknown DCT texts become
// Auto. The handle may be one whose state explains a refused request, so callers should check
// Encoder_GetState.
void* Encoder_New(int width, int height, int frameTime, int codec, int bitrate, int options,
                  const char* dct, const char* idct) {
  videolib::EncoderParams params;
  params.width = width;
  params.height = height;
  if (frameTime > 0) params.frameTime = frameTime;
  params.codec = codec;
  params.bitrate = bitrate;
  params.fullRangeInput = (options & VideoAPI::kFullRangeInput) != 0;
  params.dct = videolib::ParseDct(dct);
  params.idct = videolib::ParseIdct(idct);
  try {
    // release hands ownership to the caller; only Encoder_Release frees the handle.
    return videolib::CreateEncoder(params).release();
  } catch (...) {
    return nullptr;  // no memory even for a handle that could say so
  }
}

// Deleting a null pointer does nothing. The virtual destructor runs the right encoder's cleanup.
void Encoder_Release(void* encoder) { delete AsEncoder(encoder); }

// A null handle or any exception, such as bad_alloc, yields 0 bytes.
int Encoder_Encode(void* encoder, const unsigned char* y, const unsigned char* cb,
                   const unsigned char* cr) {
  if (!encoder) return 0;
  try {
    return AsEncoder(encoder)->Encode(y, cb, cr);
  } catch (...) {
    return 0;
  }
}

// The pointer stays valid until the next Encode or Release on the same handle.
const unsigned char* Encoder_GetData(void* encoder) {
  return encoder ? AsEncoder(encoder)->Data() : nullptr;
}

// The text belongs to the handle and lasts while the handle exists and its state is unchanged.
const char* Encoder_GetState(void* encoder) {
  return encoder ? AsEncoder(encoder)->State() : kNoEncoder;
}

// Construction errors are reported through the handle's state. Only an exception, such as running
// out of memory, gives nullptr.
void* Decoder_New(int width, int height, int frameTime, int codec, const char* dct,
                  const char* idct) {
  try {
    return new VideoDecoder(width, height, frameTime, codec, videolib::ParseDct(dct),
                            videolib::ParseIdct(idct));
  } catch (...) {
    return nullptr;
  }
}

void Decoder_Release(void* decoder) { delete AsDecoder(decoder); }

// The decoder's bool is returned as 1 or 0.
int Decoder_Decode(void* decoder, const unsigned char* data, int size) {
  if (!decoder) return 0;
  try {
    return AsDecoder(decoder)->Decode(data, size) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Plane pointers last until the next Decode or Release.
const unsigned char* Decoder_GetData(void* decoder, int plane) {
  return decoder ? AsDecoder(decoder)->Plane(plane) : nullptr;
}

int Decoder_GetStride(void* decoder, int plane) {
  return decoder ? AsDecoder(decoder)->Stride(plane) : 0;
}

// A null handle answers -1, the same as a handle with no picture.
int Decoder_GetFormat(void* decoder) { return decoder ? AsDecoder(decoder)->Format() : -1; }

const char* Decoder_GetState(void* decoder) {
  return decoder ? AsDecoder(decoder)->State() : kNoDecoder;
}
