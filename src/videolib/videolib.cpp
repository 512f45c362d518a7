// Binding of the codec library: load "videolib.dll" and look up its entry points.
#include "videolib.h"

#include <cstring>

#include "Log.h"

#if defined(__SANITIZE_ADDRESS__)
// The libraries the codec library loads keep thread-local data of their own (the JPEG library its
// processor features), which the C library puts in a block of the heap in each thread that codes.
// The leak checker's runtime of this compiler takes a block that lands 16 bytes into a page for one
// of an old C library, reads the two words before it as the block's bounds, and its scan of every
// thread then dies at the exit ("Tracer caught signal 11"). Without that tracking the blocks are
// heap blocks like any other, and the checker does not report them. Weak, so that a program's own
// options may take its place.
extern "C" __attribute__((weak, used)) const char* __lsan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif

namespace {

// Stores the address of one export into an entry of the record; false when the library lacks it.
template <typename Entry>
bool Bind(HMODULE videoLib, const char* name, Entry& entry) {
  FARPROC address = GetProcAddress(videoLib, name);
  if (!CHECK_MSG(address, "Videolib.dll has no entry point %s", name)) return false;
  // Through void (*)(): the one function pointer type every other one converts from quietly.
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(address));
  return true;
}

}  // namespace

bool GetVideoAPI(VideoAPI* api, HMODULE* handle) {
  if (!CHECK(api)) return false;
  std::memset(api, 0, sizeof(*api));
  if (handle) *handle = NULL;

  HMODULE videoLib = LoadLibrary(TEXT("videolib.dll"));
  if (!CHECK_MSG(videoLib, "Videolib.dll not found")) return false;

  typedef int (*ImplEntry)();
  ImplEntry getVideoAPIImpl = NULL;
  bool bound = Bind(videoLib, "GetVideoAPIImpl", getVideoAPIImpl) &&
               Bind(videoLib, "Encoder_New", api->Encoder.New) &&
               Bind(videoLib, "Encoder_Release", api->Encoder.Release) &&
               Bind(videoLib, "Encoder_Encode", api->Encoder.Encode) &&
               Bind(videoLib, "Encoder_GetData", api->Encoder.GetData) &&
               Bind(videoLib, "Encoder_GetState", api->Encoder.GetState) &&
               Bind(videoLib, "Decoder_New", api->Decoder.New) &&
               Bind(videoLib, "Decoder_Release", api->Decoder.Release) &&
               Bind(videoLib, "Decoder_Decode", api->Decoder.Decode) &&
               Bind(videoLib, "Decoder_GetData", api->Decoder.GetData) &&
               Bind(videoLib, "Decoder_GetStride", api->Decoder.GetStride) &&
               Bind(videoLib, "Decoder_GetFormat", api->Decoder.GetFormat) &&
               Bind(videoLib, "Decoder_GetState", api->Decoder.GetState);
  if (!bound) {
    // A partial record would call into a library that is no longer loaded.
    std::memset(api, 0, sizeof(*api));
    FreeLibrary(videoLib);
    return false;
  }

  if (handle) *handle = videoLib;
  getVideoAPIImpl();
  return true;
}
