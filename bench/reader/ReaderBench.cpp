// Frames per second through the playback reader (reading, decoding, 16-bit packing, delivery) into
// a null renderer, against the JPEG library decoding the same records from memory in a plain loop.
// Both figures are processor time of the thread doing the work (the reader's streaming thread from
// its first frame to its last, the loop's own thread), so that a busy machine skews neither; the
// reader's wall-clock rate is shown beside it.
// After the benchmarks, the best of interleaved passes of both sides gives the ratio.
//   bench_reader --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <ce/dshow_base.h>
#include <ce/files.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <time.h>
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

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

  // Written by the streaming thread; done is set when the count reaches kFrames and the benchmark
  // thread reads the times after waiting for it.
  int frames = 0;
  REFERENCE_TIME lastStop = -1;
  double cpuAtFirst = 0, cpuAtLast = 0, wallAtFirst = 0, wallAtLast = 0;
  CAMEvent done{TRUE};
  // Asked to end its stream at the last frame, so that it does not spin on re-deliveries.
  CFileReader* reader = nullptr;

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
    const int frames = ++m_renderer->frames;
    if (frames == 1) {
      m_renderer->cpuAtFirst = ThreadCpuSeconds();
      m_renderer->wallAtFirst = WallSeconds();
    } else if (frames == kFrames) {
      m_renderer->cpuAtLast = ThreadCpuSeconds();
      m_renderer->wallAtLast = WallSeconds();
      m_renderer->reader->RequestStop();
      m_renderer->done.Set();
    }
  }
  return S_OK;
}

// ---- One pass of each side ----------------------------------------------------------------------

// Processor and wall-clock seconds of frames 2 to kFrames (the first carries the start-up).
struct PassTime {
  double cpu = 0;
  double wall = 0;
  bool ok = false;
};

// The reader plays the file into the null renderer in a graph of their own.
PassTime ReaderPass(const std::wstring& file) {
  PassTime t;
  IGraphBuilder* graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  CFileReader* reader = CreateFileReader();
  auto* renderer = new NullRenderer();
  renderer->NonDelegatingAddRef();
  renderer->reader = reader;
  IMediaControl* control = nullptr;
  if (graph && reader->SetFileName(file.c_str(), nullptr) == S_OK) {
    graph->AddFilter(reader, L"Source");
    graph->AddFilter(renderer, L"Output");
    if (graph->ConnectDirect(reader->GetPin(0), renderer->GetPin(0), nullptr) == S_OK &&
        SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
      control->Run();
      t.ok = WaitForSingleObject(renderer->done, 60000) == WAIT_OBJECT_0;
      control->Stop();
      t.cpu = renderer->cpuAtLast - renderer->cpuAtFirst;
      t.wall = renderer->wallAtLast - renderer->wallAtFirst;
      control->Release();
    }
  }
  if (graph) graph->Release();
  reader->Release();
  renderer->NonDelegatingRelease();
  return t;
}

// The JPEG library decodes the same records from memory, one scan line at a time into an RGB
// picture, on the calling thread.
class PlainDecoder {
 public:
  PlainDecoder(int width, int height) : m_width(width), m_rgb(static_cast<size_t>(width) * height * 3) {
    m_cinfo.err = jpeg_std_error(&m_jerr);
    jpeg_create_decompress(&m_cinfo);
  }
  ~PlainDecoder() { jpeg_destroy_decompress(&m_cinfo); }

  void Decode(const Bytes& record) {
    jpeg_mem_src(&m_cinfo, record.data(), record.size());
    jpeg_read_header(&m_cinfo, TRUE);
    m_cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&m_cinfo);
    while (m_cinfo.output_scanline < m_cinfo.output_height) {
      JSAMPROW row = &m_rgb[static_cast<size_t>(m_cinfo.output_scanline) * m_width * 3];
      jpeg_read_scanlines(&m_cinfo, &row, 1);
    }
    jpeg_finish_decompress(&m_cinfo);
    benchmark::DoNotOptimize(m_rgb.data());
  }

  PassTime Pass(const std::vector<Bytes>& records) {
    Decode(records[0]);
    PassTime t;
    const double cpu = ThreadCpuSeconds(), wall = WallSeconds();
    for (size_t i = 1; i < records.size(); ++i) Decode(records[i]);
    t.cpu = ThreadCpuSeconds() - cpu;
    t.wall = WallSeconds() - wall;
    t.ok = true;
    return t;
  }

 private:
  int m_width;
  Bytes m_rgb;
  jpeg_decompress_struct m_cinfo{};
  jpeg_error_mgr m_jerr{};
};

// ---- Benchmarks --------------------------------------------------------------------------------

void ReaderIntoNullRenderer(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::wstring file = WriteCapture(width, height, Records(width, height));
  double wall = 0;
  for (auto _ : state) {
    const PassTime t = ReaderPass(file);
    if (!t.ok) {
      state.SkipWithError("the reader did not play the recording");
      break;
    }
    state.SetIterationTime(t.cpu);
    wall += t.wall;
  }
  state.SetItemsProcessed(state.iterations() * (kFrames - 1));
  state.counters["wall_fps"] = wall > 0 ? static_cast<double>(state.iterations()) * (kFrames - 1) / wall : 0;
  state.SetLabel("frames/s through the reader");
  DeleteFileW(file.c_str());
}

void JpegLibraryPlainLoop(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<Bytes> records = Records(width, height);
  PlainDecoder decoder(width, height);
  for (auto _ : state) state.SetIterationTime(decoder.Pass(records).cpu);
  state.SetItemsProcessed(state.iterations() * (kFrames - 1));
  state.SetLabel("frames/s, libjpeg from memory");
}

// The best of several passes of each side, taken in turns so that both meet the same machine.
void PrintInterleavedRatios(int rounds) {
  std::printf("\nreader frames/s / plain libjpeg frames/s, best of %d interleaved passes of %d frames "
              "(goal: 0.95 or more)\n",
              rounds, kFrames - 1);
  std::printf("  %-10s %12s %12s %10s %12s\n", "size", "reader fps", "libjpeg fps", "ratio", "wall ratio");
  for (auto [width, height] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    const std::vector<Bytes> records = Records(width, height);
    const std::wstring file = WriteCapture(width, height, records);
    PlainDecoder decoder(width, height);
    PassTime reader{1e30, 1e30, true}, plain{1e30, 1e30, true};
    for (int i = 0; i < rounds; ++i) {
      const PassTime r = ReaderPass(file);
      const PassTime p = decoder.Pass(records);
      if (!r.ok) {
        std::printf("  %dx%d: the reader did not play the recording\n", width, height);
        break;
      }
      reader = {std::min(reader.cpu, r.cpu), std::min(reader.wall, r.wall), true};
      plain = {std::min(plain.cpu, p.cpu), std::min(plain.wall, p.wall), true};
    }
    const double frames = kFrames - 1;
    std::printf("  %4dx%-5d %12.1f %12.1f %10.3f %12.3f\n", width, height, frames / reader.cpu,
                frames / plain.cpu, plain.cpu / reader.cpu, plain.wall / reader.wall);
    DeleteFileW(file.c_str());
  }
}

}  // namespace

// Both report their work thread's processor time.
BENCHMARK(ReaderIntoNullRenderer)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(JpegLibraryPlainLoop)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintInterleavedRatios(15);
  benchmark::Shutdown();
  CoUninitialize();
  return 0;
}
