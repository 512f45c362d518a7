// Per-frame cost of the stamps (a four-line data stamp at the top, the site stamp at the bottom)
// against the JPEG encode of the same frame through the codec library, at the recording's bit rate.
//
//   bench_stamps --benchmark_repetitions=5    all cases, then stamping / encoding per size
//                                             (fastest repetition of each; goal: under 5%)
#include <StampText.h>
#include <Watermark.h>
#include <benchmark/benchmark.h>
#include <videolib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBitrateSetting = 150;  // "USR/Encoder/Mpeg.bitrate" default
const wchar_t kDataText[] = L"31.01.2011 12:30:05\n54.3 km/h\nlon: 37.617635\nlat: 55.755814";
const wchar_t kSiteText[] = L"Trovena";

// A camera-like 4:2:0 frame in the capture writer's layout: Y, Cr at wh, Cb at 5wh/4.
std::vector<BYTE> MakeFrame(int w, int h) {
  std::vector<BYTE> frame(size_t(w) * h * 3 / 2);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      frame[size_t(y) * w + x] =
          BYTE(std::clamp(40 + (x * 160) / w + (y * 40) / h + noise(random), 16, 235));
  for (size_t i = size_t(w) * h; i < frame.size(); ++i)
    frame[i] = BYTE(std::clamp(128 + noise(random) / 2, 16, 240));
  return frame;
}

int Bitrate(int w, int h) {
  return static_cast<int>(float(w * h) * float(kBitrateSetting) * (1.0f / 76800)) * 1024;
}

void BM_Stamps(benchmark::State& state, int w, int h) {
  Watermark data(w, Watermark::kLineHeight * 4, DT_EXPANDTABS);
  Watermark site(w, Watermark::kLineHeight, DT_EXPANDTABS | DT_BOTTOM);
  data.SetText(kDataText);
  site.SetText(kSiteText);
  std::vector<BYTE> frame = MakeFrame(w, h);
  for (auto _ : state) {
    data.Draw(frame.data(), w, h);
    site.Draw(frame.data(), w, h);
    benchmark::ClobberMemory();
  }
}

// Rendering a new text (at most once per second while recording): GDI text, outline and runs.
void BM_SetText(benchmark::State& state, int w, int h) {
  (void)h;
  Watermark data(w, Watermark::kLineHeight * 4, DT_EXPANDTABS);
  const std::wstring texts[2] = {kDataText,
                                 L"31.01.2011 12:30:06\n54.4 km/h\nlon: 37.617640\nlat: 55.755820"};
  int i = 0;
  for (auto _ : state) data.SetText(texts[i ^= 1]);
}

void BM_Encode(benchmark::State& state, int w, int h) {
  VideoAPI api{};
  HMODULE module = nullptr;
  if (!GetVideoAPI(&api, &module)) return state.SkipWithError("no videolib.dll");
  VideoAPI::Handle encoder = api.Encoder.New(w, h, 1000000, 0, Bitrate(w, h), 0, "AUTO", "AUTO");
  std::vector<BYTE> frame = MakeFrame(w, h);
  const size_t wh = size_t(w) * h;
  const BYTE* y = frame.data();
  const BYTE* cr = y + wh;
  const BYTE* cb = y + 5 * wh / 4;
  for (int i = 0; i < 30; ++i) api.Encoder.Encode(encoder, y, cb, cr);  // rate control settles
  int bytes = 0;
  for (auto _ : state) {
    bytes = api.Encoder.Encode(encoder, y, cb, cr);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["frame_bytes"] = bytes;
  api.Encoder.Release(encoder);
  FreeLibrary(module);
}

// The fastest time per iteration of each case over its repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      const double t = run.GetAdjustedRealTime();
      auto [it, added] = times.emplace(run.run_name.function_name, t);
      if (!added) it->second = std::min(it->second, t);
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const int sizes[][2] = {{640, 480}, {1280, 720}};
  std::vector<std::string> names;
  for (const auto& size : sizes) {
    const std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    benchmark::RegisterBenchmark(("Stamps/" + name).c_str(), BM_Stamps, size[0], size[1])
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SetText/" + name).c_str(), BM_SetText, size[0], size[1])
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Encode/" + name).c_str(), BM_Encode, size[0], size[1])
        ->Unit(benchmark::kMicrosecond);
    names.push_back(name);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nstamping time / encoding time of the same frame (goal: under 5%%)\n");
  for (const std::string& name : names) {
    auto stamps = reporter.times.find("Stamps/" + name);
    auto encode = reporter.times.find("Encode/" + name);
    if (stamps != reporter.times.end() && encode != reporter.times.end() && encode->second > 0)
      std::printf("  %-10s %.2f%%\n", name.c_str(), 100.0 * stamps->second / encode->second);
  }
  benchmark::Shutdown();
  return 0;
}
