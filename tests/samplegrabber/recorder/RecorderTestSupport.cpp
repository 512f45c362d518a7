// The codec spy and the decoding of recorded frames.
#include "RecorderTestSupport.h"

#include <cstring>

namespace rec_test {

namespace {

// The handle given to the capturer. It wraps a real encoder, keeps the picture size for copying
// planes, and owns the buffer that SpyGetData returns, which stays valid until the next Encode or
// Release.
struct SpyEncoder {
  VideoAPI::Handle real = nullptr;
  bool broken = false;
  int width = 0, height = 0;
  Bytes out;
};

VideoAPI::Handle SpyNew(int width, int height, int frameTime, int codec, int bitrate, int options,
                        const char* dct, const char* idct) {
  CodecSpy& spy = Spy();
  // Each call is numbered from newCalls, and the call whose number equals brokenNew gets a broken
  // encoder. For example, brokenNew 1 breaks the second encoder; the real one is still made so
  // that Release can free it.
  const int index = spy.newCalls++;
  {
    std::lock_guard<std::mutex> g(spy.lock);
    spy.news.push_back({width, height, frameTime, codec, bitrate, options});
  }
  auto* e = new SpyEncoder;
  e->real = spy.real.Encoder.New(width, height, frameTime, codec, bitrate, options, dct, idct);
  e->broken = index == spy.brokenNew.load();
  e->width = width;
  e->height = height;
  return e;
}

void SpyRelease(VideoAPI::Handle handle) {
  auto* e = static_cast<SpyEncoder*>(handle);
  if (!e) return;
  Spy().real.Encoder.Release(e->real);
  delete e;
}

int SpyEncode(VideoAPI::Handle handle, const unsigned char* y, const unsigned char* cb,
              const unsigned char* cr) {
  CodecSpy& spy = Spy();
  auto* e = static_cast<SpyEncoder*>(handle);
  if (!e) return 0;
  // Counts every Encode on a live handle, broken ones included; emptyEncode is compared with this
  // number.
  const int index = spy.encodeCalls++;
  if (spy.keepPlanes) {
    // 4:2:0 planes: each chroma plane is a quarter of the luma size, so 320x240 gives 76800 luma
    // bytes and 19200 bytes per chroma plane.
    const size_t wh = size_t(e->width) * e->height;
    Planes p;
    p.width = e->width;
    p.height = e->height;
    p.y.assign(y, y + wh);
    p.cb.assign(cb, cb + wh / 4);
    p.cr.assign(cr, cr + wh / 4);
    std::lock_guard<std::mutex> g(spy.lock);
    spy.planes.push_back(std::move(p));
  }
  // Reached after the planes are stored and before encoding starts.
  spy.encodeHold.Pass();
  if (e->broken || index == spy.emptyEncode.load()) return 0;
  const int n = spy.real.Encoder.Encode(e->real, y, cb, cr);
  if (n <= 0) return n;
  const unsigned char* data = spy.real.Encoder.GetData(e->real);
  e->out.assign(data, data + n);
  // Only shorter outputs grow: with padTo 12000, an output of 3000 bytes gets 9000 zero bytes
  // appended, and longer outputs are left as they are.
  if (e->out.size() < spy.padTo.load()) e->out.resize(spy.padTo.load(), 0);
  return static_cast<int>(e->out.size());
}

const unsigned char* SpyGetData(VideoAPI::Handle handle) {
  // Passed before the handle is read, so the thread that fetches the record's data waits here.
  Spy().getDataHold.Pass();
  auto* e = static_cast<SpyEncoder*>(handle);
  return e ? e->out.data() : nullptr;
}

const char* SpyGetState(VideoAPI::Handle handle) {
  auto* e = static_cast<SpyEncoder*>(handle);
  if (!e) return "no encoder";
  if (e->broken) return "broken by the test";
  return Spy().real.Encoder.GetState(e->real);
}

}  // namespace

CodecSpy& Spy() {
  // A function-local static: one spy per process, created on first use.
  static CodecSpy spy;
  return spy;
}

bool SpyLoader(VideoAPI* api, HMODULE* handle) {
  if (!GetVideoAPI(api, handle)) return false;
  // The real table is kept for forwarding; only the five encoder entries are replaced, so decoding
  // stays real.
  Spy().real = *api;
  api->Encoder.New = &SpyNew;
  api->Encoder.Release = &SpyRelease;
  api->Encoder.Encode = &SpyEncode;
  api->Encoder.GetData = &SpyGetData;
  api->Encoder.GetState = &SpyGetState;
  return true;
}

bool MissingLoader(VideoAPI* api, HMODULE* handle) {
  *api = VideoAPI{};
  if (handle) *handle = nullptr;
  // Sets a last error code that the capturer reports in its log line.
  SetLastError(ERROR_MOD_NOT_FOUND);
  return false;
}

std::vector<Bytes> DecodeLuma(const Recording& r) {
  std::vector<Bytes> pictures;
  const int w = static_cast<int>(r.header.imageWidth);
  const int h = static_cast<int>(r.header.imageHeight);
  if (r.header.IsJpeg()) {
    tjhandle tj = tjInitDecompress();
    for (size_t i = 0; i < r.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i) + " of " + r.path.filename().string());
      const Bytes& jpeg = r.frames[i];
      int jw = 0, jh = 0, sub = 0, space = 0;
      Bytes luma;
      // The picture must report the file header's size. Otherwise luma stays empty and the
      // expectation below fails.
      if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &jw, &jh, &sub, &space) == 0 &&
          jw == w && jh == h) {
        luma.resize(size_t(w) * h);
        // Decodes as one-byte gray pixels with a pitch of w.
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), luma.data(), w, 0, h, TJPF_GRAY, 0) != 0)
          luma.clear();
      }
      EXPECT_FALSE(luma.empty()) << "not a " << w << "x" << h << " JPEG picture";
      pictures.push_back(std::move(luma));
    }
    tjDestroy(tj);
    return pictures;
  }
  EXPECT_TRUE(r.header.IsH263()) << "unknown magic";
  VideoAPI api{};
  HMODULE module = nullptr;
  if (!GetVideoAPI(&api, &module)) {
    ADD_FAILURE() << "no codec library to decode with";
    return pictures;
  }
  // A separate copy of the library is loaded for decoding and freed at the end.
  VideoAPI::Handle decoder = api.Decoder.New(w, h, 40000, 1, "AUTO", "AUTO");
  for (size_t i = 0; i < r.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i) + " of " + r.path.filename().string());
    const Bytes& frame = r.frames[i];
    Bytes luma;
    if (api.Decoder.Decode(decoder, frame.data(), static_cast<int>(frame.size())) &&
        api.Decoder.GetFormat(decoder) == VideoAPI::YUV420) {
      const unsigned char* y = api.Decoder.GetData(decoder, 0);
      const int stride = api.Decoder.GetStride(decoder, 0);
      luma.resize(size_t(w) * h);
      for (int row = 0; row < h; ++row) std::memcpy(&luma[size_t(row) * w], y + size_t(row) * stride, w);
    }
    EXPECT_FALSE(luma.empty()) << "the H.263 frame does not decode";
    pictures.push_back(std::move(luma));
  }
  api.Decoder.Release(decoder);
  FreeLibrary(module);
  return pictures;
}

}  // namespace rec_test
