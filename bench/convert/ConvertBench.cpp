// ConvertData speed: megapixels per second for each input format into RGB565 at 640 x 480, and
// YUY2 into RGB555.
#include <benchmark/benchmark.h>

#include <ce/dshow_base.h>

#include <vector>

#include "FormatConverter.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

void Convert(benchmark::State& state, const GUID& input, WORD bitCount, const GUID& output) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&input);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->bmiHeader.biWidth = kWidth;
  info->bmiHeader.biHeight = kHeight;
  info->bmiHeader.biBitCount = bitCount;

  // A varied picture, so that every clamp-table entry range is used.
  std::vector<BYTE> bytes(size_t(kWidth) * kHeight * ((bitCount + 7) / 8));
  // Bits 24 to 31 of each index's product with a large odd constant become its byte, so
  // neighbouring bytes differ and the whole 0 to 255 range turns up across the picture.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
  HRESULT hr = S_OK;
  CMediaSample sample(L"bench", nullptr, &hr, bytes.data(), static_cast<LONG>(bytes.size()));

  // The output vector is declared outside the loop and passed to every call, so each iteration
  // converts into the same vector.
  std::vector<BYTE> out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ConvertData(&type, output, &sample, out, false));
    benchmark::ClobberMemory();
  }
  // Each iteration converts one 640 x 480 picture; kIsRate divides this total by the elapsed time,
  // so the counter reads in megapixels per second.
  const double pixels = double(kWidth) * kHeight * double(state.iterations());
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

// Each case passes the input subtype, the bit count written into the header (which also sets the
// source buffer's bytes per pixel), and the output subtype to Convert.
BENCHMARK_CAPTURE(Convert, RGB565_to_RGB565, MEDIASUBTYPE_RGB565, 16, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, RGB555_to_RGB565, MEDIASUBTYPE_RGB555, 16, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, YUY2_to_RGB565, MEDIASUBTYPE_YUY2, 16, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, YVYU_to_RGB565, MEDIASUBTYPE_YVYU, 16, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, UYVY_to_RGB565, MEDIASUBTYPE_UYVY, 16, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, YV12_to_RGB565, MEDIASUBTYPE_YV12, 12, MEDIASUBTYPE_RGB565);
BENCHMARK_CAPTURE(Convert, YUY2_to_RGB555, MEDIASUBTYPE_YUY2, 16, MEDIASUBTYPE_RGB555);

}  // namespace

BENCHMARK_MAIN();
