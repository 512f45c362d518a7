// Frames per second through the playback reader (decode, 16-bit packing, delivery) into a null
// renderer, against the JPEG library decoding the same records from memory in a plain loop.
//   bench_reader --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <ce/dshow_base.h>
#include <ce/files.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BufferedFile.h"
#include "CFileReader.h"
#include "CaptureFile.h"
#include "Util.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kFrames = 120;
constexpr int kDistinctPictures = 12;
constexpr DWORD k40ms = 40000;

// A camera-like picture: smooth gradients, a moving bright square and sensor noise, so that the
// JPEG holds as much detail as a recorded street scene.
Bytes CameraPicture(int width, int height, int frame) {
  std::mt19937 noise(static_cast<unsigned>(frame));
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  const int sx = (frame * 37) % (width - 64), sy = (frame * 23) % (height - 64);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      const bool square = x >= sx && x < sx + 64 && y >= sy && y < sy + 64;
      const int n = static_cast<int>(noise() % 24) - 12;
      p[0] = static_cast<unsigned char>(std::clamp((square ? 230 : x * 255 / width) + n, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp((square ? 220 : y * 255 / height) + n, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(((x + y) & 0x3F) * 3 + 40 + n, 0, 255));
    }
  return rgb;
}

std::vector<Bytes> Records(int width, int height) {
  std::vector<Bytes> pictures;
  tjhandle tj = tjInitCompress();
  for (int i = 0; i < kDistinctPictures; ++i) {
    const Bytes rgb = CameraPicture(width, height, i);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 75, 0);
    pictures.emplace_back(jpeg, jpeg + size);
    tjFree(jpeg);
  }
  tjDestroy(tj);
  std::vector<Bytes> records;
  for (int i = 0; i < kFrames; ++i) records.push_back(pictures[i % kDistinctPictures]);
  return records;
}

// The capture file of the records, written by the capture-file writer; its path.
std::wstring WriteCapture(int width, int height, const std::vector<Bytes>& records) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_reader_" + std::to_string(width) + "x" + std::to_string(height) + ".cpt"))
                               .string();
  const std::wstring name = Util::Utf8ToApiString(path);
  const ULONGLONG start = 133300000000000000ULL;
  CptHeader header = CptHeader::Make(false, width, height, k40ms, start);
  header.endTime = start + ULONGLONG{k40ms} * 10 * records.size();
  BufferedFile file(name, 4096, 0, 0, 0);
  CaptureFile::WriteHeader(file, header);
  for (const Bytes& r : records) CaptureFile::WriteFrameRecord(file, r.data(), static_cast<DWORD>(r.size()));
  file.close();
  return name;
}

// ---- Null renderer: counts new pictures (a re-delivered one keeps the previous stop time) -----

class NullRenderer;

class NullInputPin : public CRenderedInputPin {
 public:
  NullInputPin(NullRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_RGB565 ? S_OK : E_FAIL;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  NullRenderer* m_renderer;
};

class NullRenderer : public CBaseFilter {
 public:
  NullRenderer() : CBaseFilter(NAME("Null renderer"), nullptr, &m_lock, GUID_NULL) {
    HRESULT hr = S_OK;
    m_pin = new NullInputPin(this, &m_lock, &hr);
  }
  ~NullRenderer() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

  // Set by the streaming thread when the count reaches target; the benchmark thread waits.
  std::atomic<int> frames{0};
  int target = kFrames;
  REFERENCE_TIME lastStop = -1;  // streaming thread only
  CAMEvent done{TRUE};

 private:
  CCritSec m_lock;
  NullInputPin* m_pin;
};

NullInputPin::NullInputPin(NullRenderer* filter, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin(NAME("Null input"), filter, lock, phr, L"In"), m_renderer(filter) {}

STDMETHODIMP NullInputPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CRenderedInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  sample->GetTime(&start, &stop);
  if (stop != m_renderer->lastStop) {
    m_renderer->lastStop = stop;
    if (++m_renderer->frames == m_renderer->target) m_renderer->done.Set();
  }
  return S_OK;
}

// ---- Benchmarks --------------------------------------------------------------------------------

void ReaderIntoNullRenderer(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring file = WriteCapture(width, height, Records(width, height));
  for (auto _ : state) {
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    CFileReader* reader = CreateFileReader();
    auto* renderer = new NullRenderer();
    renderer->NonDelegatingAddRef();
    if (!graph || reader->SetFileName(file.c_str(), nullptr) != S_OK) {
      state.SkipWithError("the reader did not open the recording");
      break;
    }
    graph->AddFilter(reader, L"Source");
    graph->AddFilter(renderer, L"Output");
    IPin* out = reader->GetPin(0);
    if (graph->ConnectDirect(out, renderer->GetPin(0), nullptr) != S_OK) {
      state.SkipWithError("no connection");
      break;
    }
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    const auto begin = std::chrono::steady_clock::now();
    control->Run();
    WaitForSingleObject(renderer->done, 60000);
    const auto end = std::chrono::steady_clock::now();
    control->Stop();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    control->Release();
    graph->Release();
    reader->Release();
    renderer->NonDelegatingRelease();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetLabel("frames/s through the reader");
  DeleteFileW(file.c_str());
  CoUninitialize();
}

void JpegLibraryPlainLoop(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<Bytes> records = Records(width, height);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (auto _ : state) {
    for (const Bytes& r : records) {
      jpeg_mem_src(&cinfo, r.data(), r.size());
      jpeg_read_header(&cinfo, TRUE);
      cinfo.out_color_space = JCS_RGB;
      jpeg_start_decompress(&cinfo);
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(cinfo.output_scanline) * width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_decompress(&cinfo);
    }
    benchmark::DoNotOptimize(rgb.data());
  }
  jpeg_destroy_decompress(&cinfo);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetLabel("frames/s, libjpeg from memory");
}

}  // namespace

BENCHMARK(ReaderIntoNullRenderer)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(JpegLibraryPlainLoop)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
