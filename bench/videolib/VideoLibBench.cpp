// JPEG mode of the codec library against TurboJPEG compressing the same planes at the same
// quality (read back from the library's own quantisation table), and the bytes a frame takes at
// the recording's bit-rate settings (150, the recording's default, and 1024). The library expands
// studio range to full range, which makes pictures a few per cent bigger; the direct compress of
// planes expanded beforehand shows what the library costs beyond that.
//
//   bench_videolib     every case, then the library/direct time ratios of each
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "videolib.h"

namespace {

constexpr int kSecond = 1000000;

// The library opened by path (the program folder of this build).
const VideoAPI* Library() {
  static VideoAPI api{};
  static bool loaded = [] {
    std::string path = std::string(TROVENA_BIN_DIR) + "/libvideolib.so";
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      std::fprintf(stderr, "%s\n", dlerror());
      return false;
    }
    api.Encoder.New = reinterpret_cast<decltype(api.Encoder.New)>(dlsym(dl, "Encoder_New"));
    api.Encoder.Release =
        reinterpret_cast<decltype(api.Encoder.Release)>(dlsym(dl, "Encoder_Release"));
    api.Encoder.Encode = reinterpret_cast<decltype(api.Encoder.Encode)>(dlsym(dl, "Encoder_Encode"));
    api.Encoder.GetData =
        reinterpret_cast<decltype(api.Encoder.GetData)>(dlsym(dl, "Encoder_GetData"));
    return api.Encoder.New && api.Encoder.Release && api.Encoder.Encode && api.Encoder.GetData;
  }();
  return loaded ? &api : nullptr;
}

// Planar 4:2:0 in studio range: Y, Cb, Cr planes.
struct Frame {
  int width, height;
  std::vector<uint8_t> y, cb, cr;
};

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Colour bars over the top three quarters, a ramp below, a square; with camera-like noise when
// noisy.
Frame MakeFrame(int w, int h, bool noisy) {
  static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                  {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  Frame f{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w) * h / 4),
          std::vector<uint8_t>(size_t(w) * h / 4)};
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      if (x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2) {
        r = 40, g = 80, b = 200;
      } else if (y > h * 3 / 4) {
        r = x * 255 / w, g = y * 255 / h, b = (x + y) * 255 / (w + h);
      } else {
        const int* c = kBars[x * 8 / w];
        r = c[0], g = c[1], b = c[2];
      }
      int n = noisy ? noise(random) : 0;
      f.y[size_t(y) * w + x] = Clamp((66 * r + 129 * g + 25 * b) / 256 + 16 + n);
      if (x % 2 == 0 && y % 2 == 0) {
        size_t c = size_t(y / 2) * (w / 2) + x / 2;
        f.cb[c] = Clamp((-38 * r - 74 * g + 112 * b) / 256 + 128 + n / 2);
        f.cr[c] = Clamp((112 * r - 94 * g - 18 * b) / 256 + 128 + n / 2);
      }
    }
  return f;
}

// The recording's bit rate for a setting (kbit/s for 320 x 240, scaled by area).
int Bitrate(int w, int h, unsigned setting) {
  return static_cast<int>(float(w * h) * float(setting) * (1.0f / 76800)) * 1024;
}

// The quality whose standard luminance table is the first one in the picture, -1 if none is.
int QualityOf(const uint8_t* jpeg, int size) {
  static const int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,
                                     58, 60, 55, 14, 13,  16,  24,  40,  57, 69, 56, 14, 17,
                                     22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103,
                                     77, 24, 35, 55, 64,  81,  104, 113, 92, 49, 64, 78, 87,
                                     103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18,
                                  11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
                                  13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43,
                                  36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45,
                                  38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  for (int i = 2; i + 4 + 65 < size; ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDB) continue;
    const uint8_t* table = jpeg + i + 5;  // marker, length, precision/id
    for (int q = 1; q <= 100; ++q) {
      int scale = q < 50 ? 5000 / q : 200 - q * 2;
      bool same = true;
      for (int k = 0; k < 64 && same; ++k) {
        int v = std::clamp((kLuminance[kZigzag[k]] * scale + 50) / 100, 1, 255);
        same = table[k] == v;
      }
      if (same) return q;
    }
    return -1;
  }
  return -1;
}

struct Case {
  int width, height;
  bool noisy;
  unsigned setting;
};

// The library's encoder after its rate control has settled on this frame.
struct SettledEncoder {
  VideoAPI::Handle handle = nullptr;
  int bytes = 0;
  int quality = -1;
};
SettledEncoder Settle(const VideoAPI& api, const Frame& f, unsigned setting) {
  SettledEncoder e;
  e.handle = api.Encoder.New(f.width, f.height, kSecond, 0, Bitrate(f.width, f.height, setting), 0,
                             "AUTO", "ARM");
  for (int i = 0; i < 30; ++i)
    e.bytes = api.Encoder.Encode(e.handle, f.y.data(), f.cb.data(), f.cr.data());
  e.quality = QualityOf(api.Encoder.GetData(e.handle), e.bytes);
  return e;
}

void BM_Library(benchmark::State& state, Case c) {
  const VideoAPI* api = Library();
  if (!api) return state.SkipWithError("no libvideolib.so");
  Frame f = MakeFrame(c.width, c.height, c.noisy);
  SettledEncoder e = Settle(*api, f, c.setting);
  int bytes = 0;
  for (auto _ : state) {
    bytes = api->Encoder.Encode(e.handle, f.y.data(), f.cb.data(), f.cr.data());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["frame_bytes"] = bytes;
  state.counters["target_bytes"] = Bitrate(c.width, c.height, c.setting) / 8;
  state.counters["quality"] = QualityOf(api->Encoder.GetData(e.handle), bytes);
  api->Encoder.Release(e.handle);
}

// The planes as the library hands them to the JPEG library: studio range expanded to full range.
Frame Expanded(const Frame& f) {
  Frame e = f;
  for (auto& v : e.y) v = Clamp(int(std::lround((std::clamp(int(v), 16, 235) - 16) * 255.0 / 219)));
  for (auto* plane : {&e.cb, &e.cr})
    for (auto& v : *plane)
      v = Clamp(128 + int(std::lround((std::clamp(int(v), 16, 240) - 128) * 255.0 / 224)));
  return e;
}

// TurboJPEG on the planes as they are (expanded = false) or on the planes expanded beforehand,
// which leaves out the difference in picture content and shows what the library itself costs.
void BM_TurboJpeg(benchmark::State& state, Case c, bool expanded) {
  const VideoAPI* api = Library();
  if (!api) return state.SkipWithError("no libvideolib.so");
  Frame source = MakeFrame(c.width, c.height, c.noisy);
  Frame f = expanded ? Expanded(source) : source;
  SettledEncoder e = Settle(*api, source, c.setting);
  api->Encoder.Release(e.handle);
  if (e.quality < 1) return state.SkipWithError("quality not found");

  tjhandle tj = tjInitCompress();
  unsigned long capacity = tjBufSize(c.width, c.height, TJSAMP_420);
  unsigned char* out = tjAlloc(static_cast<int>(capacity));
  const unsigned char* planes[3] = {f.y.data(), f.cb.data(), f.cr.data()};
  int strides[3] = {c.width, c.width / 2, c.width / 2};
  unsigned long size = 0;
  for (auto _ : state) {
    size = capacity;
    if (tjCompressFromYUVPlanes(tj, planes, c.width, strides, c.height, TJSAMP_420, &out, &size,
                                e.quality, TJFLAG_NOREALLOC) != 0)
      return state.SkipWithError(tjGetErrorStr2(tj));
    benchmark::DoNotOptimize(size);
  }
  state.counters["frame_bytes"] = static_cast<double>(size);
  state.counters["quality"] = e.quality;
  tjFree(out);
  tjDestroy(tj);
}

// The library and the direct compress called in turn, frame by frame, so that whatever else the
// machine runs weighs on both alike; each side's fastest call counts.
struct Ratios {
  double samePlanes = 0;
  double expandedPlanes = 0;
};
Ratios MeasureInterleaved(Case c, int rounds) {
  Ratios ratios;
  const VideoAPI* api = Library();
  if (!api) return ratios;
  Frame f = MakeFrame(c.width, c.height, c.noisy);
  Frame x = Expanded(f);
  SettledEncoder e = Settle(*api, f, c.setting);
  tjhandle tj = tjInitCompress();
  unsigned long capacity = tjBufSize(c.width, c.height, TJSAMP_420);
  unsigned char* out = tjAlloc(static_cast<int>(capacity));
  int strides[3] = {c.width, c.width / 2, c.width / 2};
  auto direct = [&](const Frame& planes) {
    const unsigned char* p[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
    unsigned long size = capacity;
    tjCompressFromYUVPlanes(tj, p, c.width, strides, c.height, TJSAMP_420, &out, &size,
                            e.quality, TJFLAG_NOREALLOC);
  };
  using Clock = std::chrono::steady_clock;
  double best[3] = {1e30, 1e30, 1e30};
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    api->Encoder.Encode(e.handle, f.y.data(), f.cb.data(), f.cr.data());
    auto t1 = Clock::now();
    direct(f);
    auto t2 = Clock::now();
    direct(x);
    auto t3 = Clock::now();
    best[0] = std::min(best[0], std::chrono::duration<double>(t1 - t0).count());
    best[1] = std::min(best[1], std::chrono::duration<double>(t2 - t1).count());
    best[2] = std::min(best[2], std::chrono::duration<double>(t3 - t2).count());
  }
  tjFree(out);
  tjDestroy(tj);
  api->Encoder.Release(e.handle);
  ratios.samePlanes = best[0] / best[1];
  ratios.expandedPlanes = best[0] / best[2];
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  std::vector<Case> cases;
  for (int size : {0, 1})
    for (bool noisy : {false, true})
      for (unsigned setting : {150u, 1024u}) {
        Case c{size ? 1280 : 640, size ? 720 : 480, noisy, setting};
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
                           (noisy ? "noisy" : "pattern") + "/setting" + std::to_string(setting);
        benchmark::RegisterBenchmark(("Library/" + name).c_str(), BM_Library, c)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(("TurboJpeg/" + name).c_str(), BM_TurboJpeg, c, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(("TurboJpegExpanded/" + name).c_str(), BM_TurboJpeg, c, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        names.push_back(name);
        cases.push_back(c);
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nlibrary time / direct TurboJPEG time, fastest of 300 interleaved calls each "
              "(goal: at most 1.05)\n");
  std::printf("  %-32s %12s %16s\n", "case", "same planes", "expanded planes");
  for (size_t i = 0; i < names.size(); ++i) {
    Ratios r = MeasureInterleaved(cases[i], 300);
    std::printf("  %-32s %12.3f %16.3f\n", names[i].c_str(), r.samePlanes, r.expandedPlanes);
  }
  benchmark::Shutdown();
  return 0;
}
