// Megapixels per second of the colour converter: YUY2 to YV12 (the recording's path from the
// camera to the encoder) at the camera's sizes, and the other conversions intelligent connect
// inserts, for comparison.
#include <ce/dshow_filters.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void Convert(benchmark::State& state, ce::PixelFormat from, ce::PixelFormat to) {
  const LONG width = static_cast<LONG>(state.range(0));
  const LONG height = static_cast<LONG>(state.range(1));
  std::vector<BYTE> source(static_cast<size_t>(ce::PictureBytes(from, width, height)));
  std::vector<BYTE> target(static_cast<size_t>(ce::PictureBytes(to, width, height)));
  std::mt19937 random(7);
  for (BYTE& b : source) b = static_cast<BYTE>(random());
  for (auto _ : state) {
    ce::ConvertPicture(source.data(), from, false, target.data(), to, false, width, height);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

void Yuy2ToYv12(benchmark::State& state) { Convert(state, ce::PixelFormat::YUY2, ce::PixelFormat::YV12); }
void Yuy2ToRgb565(benchmark::State& state) { Convert(state, ce::PixelFormat::YUY2, ce::PixelFormat::RGB565); }
void Rgb565ToYv12(benchmark::State& state) { Convert(state, ce::PixelFormat::RGB565, ce::PixelFormat::YV12); }

BENCHMARK(Yuy2ToYv12)->Args({320, 240})->Args({640, 480})->Args({1280, 720});
BENCHMARK(Yuy2ToRgb565)->Args({640, 480});
BENCHMARK(Rgb565ToYv12)->Args({640, 480});

}  // namespace

BENCHMARK_MAIN();
