// Binding of the codec library: load "videolib.dll" and look up its entry points.
#include "videolib.h"

#include <cstring>

#include "Log.h"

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
