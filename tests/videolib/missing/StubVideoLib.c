/* A stand-in codec library that lacks the entry point numbered VIDEOLIB_STUB_MISSING (0 is
   GetVideoAPIImpl, then the twelve in the loader's order). Nothing here does any work: the
   loader must refuse the library before anything is called. */
#define EXPORT __attribute__((visibility("default")))

#if VIDEOLIB_STUB_MISSING != 0
EXPORT int GetVideoAPIImpl(void) { return 1; }
#endif
#if VIDEOLIB_STUB_MISSING != 1
EXPORT void* Encoder_New(int w, int h, int t, int c, int b, int o, const char* d, const char* i) {
  return 0;
}
#endif
#if VIDEOLIB_STUB_MISSING != 2
EXPORT void Encoder_Release(void* e) {}
#endif
#if VIDEOLIB_STUB_MISSING != 3
EXPORT int Encoder_Encode(void* e, const unsigned char* y, const unsigned char* u,
                          const unsigned char* v) {
  return 0;
}
#endif
#if VIDEOLIB_STUB_MISSING != 4
EXPORT const unsigned char* Encoder_GetData(void* e) { return 0; }
#endif
#if VIDEOLIB_STUB_MISSING != 5
EXPORT const char* Encoder_GetState(void* e) { return "stub"; }
#endif
#if VIDEOLIB_STUB_MISSING != 6
EXPORT void* Decoder_New(int w, int h, int t, int c, const char* d, const char* i) { return 0; }
#endif
#if VIDEOLIB_STUB_MISSING != 7
EXPORT void Decoder_Release(void* d) {}
#endif
#if VIDEOLIB_STUB_MISSING != 8
EXPORT int Decoder_Decode(void* d, const unsigned char* data, int size) { return 0; }
#endif
#if VIDEOLIB_STUB_MISSING != 9
EXPORT const unsigned char* Decoder_GetData(void* d, int plane) { return 0; }
#endif
#if VIDEOLIB_STUB_MISSING != 10
EXPORT int Decoder_GetStride(void* d, int plane) { return 0; }
#endif
#if VIDEOLIB_STUB_MISSING != 11
EXPORT int Decoder_GetFormat(void* d) { return -1; }
#endif
#if VIDEOLIB_STUB_MISSING != 12
EXPORT const char* Decoder_GetState(void* d) { return "stub"; }
#endif
