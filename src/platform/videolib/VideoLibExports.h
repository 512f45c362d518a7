// The entry points of the codec library, exported with C linkage under the names the loader
// looks up. Everything else in the library is hidden.
#pragma once

#define VIDEOLIB_EXPORT __attribute__((visibility("default")))

extern "C" {

// Called once by the loader after the look-up; the result is not used.
VIDEOLIB_EXPORT int GetVideoAPIImpl(void);

VIDEOLIB_EXPORT void* Encoder_New(int width, int height, int frameTime, int codec, int bitrate,
                                  int options, const char* dct, const char* idct);
VIDEOLIB_EXPORT void Encoder_Release(void* encoder);
VIDEOLIB_EXPORT int Encoder_Encode(void* encoder, const unsigned char* y, const unsigned char* cb,
                                   const unsigned char* cr);
VIDEOLIB_EXPORT const unsigned char* Encoder_GetData(void* encoder);
VIDEOLIB_EXPORT const char* Encoder_GetState(void* encoder);

VIDEOLIB_EXPORT void* Decoder_New(int width, int height, int frameTime, int codec,
                                  const char* dct, const char* idct);
VIDEOLIB_EXPORT void Decoder_Release(void* decoder);
VIDEOLIB_EXPORT int Decoder_Decode(void* decoder, const unsigned char* data, int size);
VIDEOLIB_EXPORT const unsigned char* Decoder_GetData(void* decoder, int plane);
VIDEOLIB_EXPORT int Decoder_GetStride(void* decoder, int plane);
VIDEOLIB_EXPORT int Decoder_GetFormat(void* decoder);
VIDEOLIB_EXPORT const char* Decoder_GetState(void* decoder);

}  // extern "C"
