// The codec library "videolib.dll": the record of its entry points and the loader that fills it.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

// The twelve routines of the codec library, in the library's export order. Handles are opaque;
// every routine accepts a null handle (it then does nothing and returns 0, null or a non-empty
// state text). Texts are narrow and zero-terminated.
struct VideoAPI {
  typedef void* Handle;

  // Decoder output formats.
  enum Format {
    YUV420 = 0,  // planar 4:2:0: plane 0 Y, plane 1 Cb, plane 2 Cr
  };

  // Options of Encoder.New, or-ed together.
  enum EncoderOption {
    // JPEG: the planes hold full-range samples (0..255, FullRange.h) instead of studio range, so
    // the encoder takes their rows as they are. H.263 ignores it.
    kFullRangeInput = 1,
  };

  struct EncoderAPI {
    // codec: 1 H.263, 0 JPEG. frameTime: microseconds per frame. bitrate: bits per second.
    // options: EncoderOption bits (0: studio-range planes). dct, idct: "AUTO", "INT", "FASTINT" / "AUTO",
    // "SIMPLE", "ARM", "SIMPLEARM"; other texts mean "AUTO". A request that cannot be met still
    // gives a handle, whose GetState says why and whose Encode returns 0 (null only when there
    // is no memory for a handle at all).
    Handle (*New)(int width, int height, int frameTime, int codec, int bitrate, int options,
                  const char* dct, const char* idct);
    void (*Release)(Handle encoder);
    // Planar 4:2:0: Y rows of width bytes, Cb and Cr rows of width / 2 bytes. Returns the number
    // of bytes produced, 0 on failure.
    int (*Encode)(Handle encoder, const unsigned char* y, const unsigned char* cb,
                  const unsigned char* cr);
    // The bytes of the last successful Encode; valid until this handle encodes again or is
    // released.
    const unsigned char* (*GetData)(Handle encoder);
    // "" when the encoder is usable, otherwise why not.
    const char* (*GetState)(Handle encoder);
  } Encoder;

  struct DecoderAPI {
    // codec: 1 H.263 (the only one the decoder takes). frameTime: microseconds per frame. As
    // with Encoder.New, a decoder that cannot work says why through GetState.
    Handle (*New)(int width, int height, int frameTime, int codec, const char* dct,
                  const char* idct);
    void (*Release)(Handle decoder);
    // One frame (trailing zero bytes allowed). Non-zero when a picture was decoded.
    int (*Decode)(Handle decoder, const unsigned char* data, int size);
    // Plane 0 Y, 1 Cb, 2 Cr of the last decoded picture; valid until the next Decode.
    const unsigned char* (*GetData)(Handle decoder, int plane);
    // Bytes per row of that plane.
    int (*GetStride)(Handle decoder, int plane);
    // VideoAPI::YUV420 for planar 4:2:0, -1 when there is no picture.
    int (*GetFormat)(Handle decoder);
    const char* (*GetState)(Handle decoder);
  } Decoder;
};

// Loads "videolib.dll" and fills the record. On success *handle (when given) is the library's
// module, which the caller frees with FreeLibrary after releasing its encoders and decoders. On
// failure the record is cleared, the library is not left loaded and the reason is logged.
[[nodiscard]] bool GetVideoAPI(VideoAPI* api, HMODULE* handle = NULL);
