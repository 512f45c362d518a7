// Frames per second through the recording path on one core: the test camera's YUY2 frames, the
// colour converter the graph inserts, and CFileCapturer with its stamps, JPEG pictures and files
// in a temporary folder; beside it the codec library's encode alone of the same frames.
//
//   bench_recording [benchmark flags]        runs each at 640x480 and 1280x720, then prints
//                                            "name: value" lines (medians over repetitions);
//                                            camera_converter_* is the path upstream of the
//                                            writer alone (test camera and converter into a sink)
//   bench_recording --dump=FILE:WxH:N        writes N test camera frames (raw YUY2) to FILE,
//                                            for the side-by-side peers of run.sh
//
// BENCH_SECONDS sets the length of one run (default 3); BENCH_ROUNDS (default 9) the paired rounds
// of one-second runs that give paired_recording_vs_encode_alone_*. BENCH_ALL_CORES=1 leaves the
// process on every core; BENCH_PROFILE=1 prints the writer's profiler sections after each
// recording run.
#include <BuiltinSettings.h>
#include <Profiler.h>
#include <CFileCapturer.h>
#include <CaptureFile.h>
#include <Config.h>
#include <Log.h>
#include <Util.h>
#include <benchmark/benchmark.h>
#include <ce/device.h>
#include <ce/dshow_base.h>
#include <ce/dshow_filters.h>
#include <sched.h>
#include <videolib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBitrateSetting = 150;  // "USR/Encoder/Mpeg.bitrate" default
constexpr REFERENCE_TIME k30fps = 333333;

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{640, 480}, {1280, 720}};

// ---- Figures collected by the runs; printed once all have run --------------------------------
std::map<std::string, std::vector<double>> g_figures;

void Note(const std::string& name, double value) { g_figures[name].push_back(value); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

double SecondsPerRun() {
  const char* text = std::getenv("BENCH_SECONDS");
  const double seconds = text ? std::atof(text) : 3.0;
  return seconds > 0.2 ? seconds : 3.0;
}

// ---- Settings, COM and the test camera --------------------------------------------------------

// The built-in settings and a user branch as a recording uses them, without pacing so that the
// path runs as fast as it can.
class Environment {
 public:
  Environment() : m_config("", "USR") {
    m_config.MountXml("USR",
                      "<root><Application><Output maxFileSize=\"16384\" maxTotalSize=\"200\"/>"
                      "</Application><Encoder><Mpeg maxFps=\"100000\"/></Encoder></root>");
    m_config.MountXml("SYS", BuiltinSettings);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ce::SetTestCameraCount(1);
    ce::SetTestCameraPacing(false);
  }
  ~Environment() {
    ce::SetTestCameraPacing(true);
    ce::SetTestCameraCount(-1);
    CoUninitialize();
  }

 private:
  Config m_config;
};

Environment& Env() {
  static Environment env;
  return env;
}

// A scratch folder, emptied and removed with the object.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "bench_recording_XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& path() const { return m_path; }
  void Clear() {
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(m_path, ignored)) fs::remove(e.path(), ignored);
  }

 private:
  fs::path m_path;
};

CMediaType VideoType(const GUID& subtype, LONG w, LONG h, WORD bits) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->AvgTimePerFrame = k30fps;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = w;
  info->bmiHeader.biHeight = h;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = bits;
  info->bmiHeader.biSizeImage = DIBSIZE(info->bmiHeader);
  type.SetSampleSize(info->bmiHeader.biSizeImage);
  return type;
}

ce::ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  ce::ComPtr<IEnumPins> pins;
  ce::ComPtr<IPin> pin;
  if (SUCCEEDED(filter->EnumPins(pins.Receive()))) pins->Next(1, pin.Receive(), nullptr);
  return pin;
}

// The test camera filter set to the size in YUY2 at 30 frames per second.
ce::ComPtr<IBaseFilter> MakeCamera(Size size) {
  ce::ComPtr<IBaseFilter> camera;
  CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(camera.Receive()));
  if (!camera) return camera;
  auto config = FirstPin(camera.Get()).As<IAMStreamConfig>(IID_IAMStreamConfig);
  CMediaType wanted = VideoType(MEDIASUBTYPE_YUY2, size.w, size.h, 16);
  if (!config || FAILED(config->SetFormat(&wanted))) camera.Reset();
  return camera;
}

// ---- Test camera frames, taken by a sink of our own --------------------------------------------

class FrameSinkPin;

// Keeps the first count samples it receives (of the accepted subtype) and counts them all.
class FrameSink : public CBaseFilter {
 public:
  FrameSink(size_t count, const GUID& subtype);
  ~FrameSink() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  const GUID& Subtype() const { return m_subtype; }
  void Take(IMediaSample* sample) {
    std::lock_guard<std::mutex> g(m_framesLock);
    ++m_received;
    if (m_frames.size() >= m_count) return;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    m_frames.emplace_back(data, data + sample->GetActualDataLength());
  }
  std::vector<Bytes> Frames() {
    std::lock_guard<std::mutex> g(m_framesLock);
    return m_frames;
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m_framesLock);
    return m_frames.size();
  }
  int64_t Received() {
    std::lock_guard<std::mutex> g(m_framesLock);
    return m_received;
  }

 private:
  CCritSec m_lock;
  FrameSinkPin* m_pin;
  std::mutex m_framesLock;
  std::vector<Bytes> m_frames;
  size_t m_count;
  GUID m_subtype;
  int64_t m_received = 0;
};

class FrameSinkPin : public CRenderedInputPin {
 public:
  FrameSinkPin(FrameSink* sink, CCritSec* lock, HRESULT* phr)
      : CRenderedInputPin(NAME("FrameSinkPin"), sink, lock, phr, L"In"), m_sink(sink) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Type() == MEDIATYPE_Video && *type->Subtype() == m_sink->Subtype()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  STDMETHODIMP Receive(IMediaSample* sample) override {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr == S_OK) m_sink->Take(sample);
    return hr;
  }

 private:
  FrameSink* m_sink;
};

FrameSink::FrameSink(size_t count, const GUID& subtype)
    : CBaseFilter(NAME("FrameSink"), nullptr, &m_lock, GUID_NULL), m_count(count), m_subtype(subtype) {
  HRESULT hr = S_OK;
  m_pin = new FrameSinkPin(this, &m_lock, &hr);
}
FrameSink::~FrameSink() { delete m_pin; }
CBasePin* FrameSink::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

// count frames of the test camera at the size, in YUY2.
std::vector<Bytes> CameraFrames(Size size, size_t count) {
  Env();
  auto* sink = new FrameSink(count, MEDIASUBTYPE_YUY2);
  sink->NonDelegatingAddRef();
  std::vector<Bytes> frames;
  {
    ce::ComPtr<IBaseFilter> camera = MakeCamera(size);
    ce::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(graph.Receive()));
    if (camera && graph && SUCCEEDED(graph->AddFilter(camera.Get(), L"Source")) &&
        SUCCEEDED(graph->AddFilter(sink, L"Sink")) &&
        SUCCEEDED(graph->ConnectDirect(FirstPin(camera.Get()).Get(), sink->GetPin(0), nullptr))) {
      auto control = graph.As<IMediaControl>(IID_IMediaControl);
      control->Run();
      for (int i = 0; i < 20000 && sink->Count() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      control->Stop();
      frames = sink->Frames();
    }
  }
  sink->NonDelegatingRelease();
  return frames;
}

int Bitrate(Size s) {
  return static_cast<int>(float(s.w * s.h) * float(kBitrateSetting) * (1.0f / 76800)) * 1024;
}

// ---- The three measurements, each one timed run of a given length ---------------------------

struct Run {
  double seconds = 0;
  int64_t frames = 0;
  uint64_t bytes = 0;
  bool ok = false;
  double Fps() const { return seconds > 0 ? double(frames) / seconds : 0; }
};

// The codec library's encode of the same frames as the recording encodes: YV12 from the
// converter's own conversion of test camera frames.
class EncodeAlone {
 public:
  explicit EncodeAlone(Size size) : m_size(size) {
    for (const Bytes& yuy2 : CameraFrames(size, 60)) {
      Bytes yv12(size_t(size.w) * size.h * 3 / 2);
      ce::ConvertPicture(yuy2.data(), ce::PixelFormat::YUY2, false, yv12.data(), ce::PixelFormat::YV12,
                         false, size.w, size.h);
      m_frames.push_back(std::move(yv12));
    }
    if (m_frames.empty() || !GetVideoAPI(&m_api, &m_module)) return;
    m_encoder = m_api.Encoder.New(size.w, size.h, 1000000, 0, Bitrate(size), 0, "AUTO", "ARM");
    for (int warm = 0; warm < 30; ++warm) Encode();  // the rate control settles
  }
  ~EncodeAlone() {
    if (m_encoder) m_api.Encoder.Release(m_encoder);
    if (m_module) FreeLibrary(m_module);
  }
  EncodeAlone(const EncodeAlone&) = delete;
  EncodeAlone& operator=(const EncodeAlone&) = delete;

  Run Measure(double seconds) {
    Run run;
    if (!m_encoder) return run;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      for (int k = 0; k < 8; ++k) {
        run.bytes += static_cast<uint64_t>(Encode());
        ++run.frames;
      }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.ok = true;
    return run;
  }

 private:
  int Encode() {
    const size_t wh = size_t(m_size.w) * m_size.h;
    const BYTE* f = m_frames[m_next++ % m_frames.size()].data();
    const int n = m_api.Encoder.Encode(m_encoder, f, f + 5 * wh / 4, f + wh);
    benchmark::DoNotOptimize(n);
    return n;
  }

  Size m_size;
  std::vector<Bytes> m_frames;
  VideoAPI m_api{};
  HMODULE m_module = nullptr;
  VideoAPI::Handle m_encoder = nullptr;
  size_t m_next = 0;
};

// Upstream of the writer: the camera and the converter into a sink that takes YV12.
Run CameraConverter(Size size, double seconds) {
  Env();
  Run run;
  auto* sink = new FrameSink(0, MEDIASUBTYPE_YV12);
  sink->NonDelegatingAddRef();
  {
    ce::ComPtr<IBaseFilter> camera = MakeCamera(size);
    ce::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(graph.Receive()));
    if (camera && graph && SUCCEEDED(graph->AddFilter(camera.Get(), L"Source")) &&
        SUCCEEDED(graph->AddFilter(sink, L"Sink")) &&
        SUCCEEDED(graph->Connect(FirstPin(camera.Get()).Get(), sink->GetPin(0)))) {
      auto control = graph.As<IMediaControl>(IID_IMediaControl);
      const auto start = Clock::now();
      control->Run();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      control->Stop();
      run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      run.frames = sink->Received();
      run.ok = true;
    }
  }
  sink->NonDelegatingRelease();
  return run;
}

// Records of the capture files in the folder and their payload bytes.
void CountRecords(const fs::path& folder, int64_t& records, uint64_t& bytes) {
  records = 0;
  bytes = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().extension() != ".cpt") continue;
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (!f) continue;
    CptHeader header{};
    DWORD frameSize = 0;
    if (CaptureFile::ReadHeader(f, header)) {
      while (CaptureFile::NextFrame(f, frameSize)) {
        ++records;
        bytes += frameSize;
      }
    }
    std::fclose(f);
  }
}

// The recording path: camera, converter and CFileCapturer writing into a scratch folder (with
// the verbose log the program keeps); the frames counted are the records read back.
Run Recording(Size size, double seconds) {
  Env();
  Run run;
  Scratch scratch;
  const fs::path store = scratch.path() / "store";
  fs::create_directory(store);
  const std::wstring mask = Util::Utf8ToApiString(store.string() + "/") + CaptureFile::kDefaultOutputMask;
  {
    Log log((scratch.path() / "log.txt").string(), true);
    HRESULT hr = E_FAIL;
    ce::ComPtr<CFileCapturer> capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
    if (!capturer || FAILED(hr) || FAILED(capturer->SetFileName(mask.c_str(), nullptr))) return run;
    ce::ComPtr<IBaseFilter> output = capturer.As<IBaseFilter>(IID_IBaseFilter);
    ce::ComPtr<IBaseFilter> camera = MakeCamera(size);
    ce::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(graph.Receive()));
    if (!camera || !graph || FAILED(graph->AddFilter(camera.Get(), L"Source")) ||
        FAILED(graph->AddFilter(output.Get(), L"Output")) ||
        FAILED(graph->Connect(FirstPin(camera.Get()).Get(), FirstPin(output.Get()).Get()))) {
      return run;
    }
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    Profiler::Clear();
    const auto start = Clock::now();
    control->Run();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    control->Stop();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::getenv("BENCH_PROFILE")) {
      for (int i = 0; i < Profiler::kSectionCount; ++i) {
        if (Profiler::counts[i] == 0) continue;
        std::printf("  %s %8u x %8.1f us\n", Profiler::sectionNames[i], Profiler::counts[i].load(),
                    double(Profiler::totals[i].load()) / Profiler::counts[i].load());
      }
    }
  }
  CountRecords(store, run.frames, run.bytes);
  run.ok = true;
  return run;
}

// ---- Google Benchmark cases: one timed run per repetition ---------------------------------------

void Report(benchmark::State& state, const std::string& name, const Run& run) {
  state.SetIterationTime(run.seconds);
  state.SetItemsProcessed(run.frames);
  Note(name + "_fps", run.Fps());
  if (run.frames > 0 && run.bytes > 0) Note(name + "_bytes_per_frame", double(run.bytes) / double(run.frames));
}

void BM_EncodeAlone(benchmark::State& state, Size size) {
  EncodeAlone encode(size);
  for (auto _ : state) {
    const Run run = encode.Measure(SecondsPerRun());
    if (!run.ok) return state.SkipWithError("no codec library or no camera frames");
    Report(state, "encode_alone_" + SizeName(size), run);
  }
}

void BM_CameraConverter(benchmark::State& state, Size size) {
  for (auto _ : state) {
    const Run run = CameraConverter(size, SecondsPerRun());
    if (!run.ok) return state.SkipWithError("camera and converter do not connect");
    Report(state, "camera_converter_" + SizeName(size), run);
  }
}

void BM_Recording(benchmark::State& state, Size size) {
  for (auto _ : state) {
    const Run run = Recording(size, SecondsPerRun());
    if (!run.ok) return state.SkipWithError("the recording graph does not connect");
    Report(state, "recording_" + SizeName(size), run);
  }
}

// ---- Paired rounds: the ratio of each round's own recording and encode runs --------------------

// On a machine shared with other work the load drifts between runs; a ratio taken within one
// round of short runs (in alternating order) drifts much less. Prints the median and quartiles.
void PairedRounds(Size size, int rounds) {
  EncodeAlone encode(size);
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    Run rec, enc;
    if (round % 2 == 0) {
      enc = encode.Measure(1.0);
      rec = Recording(size, 1.0);
    } else {
      rec = Recording(size, 1.0);
      enc = encode.Measure(1.0);
    }
    if (rec.ok && enc.ok && enc.Fps() > 0) ratios.push_back(rec.Fps() / enc.Fps());
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  const std::string s = SizeName(size);
  std::printf("paired_recording_vs_encode_alone_%s: %.3f\n", s.c_str(), ratios[ratios.size() / 2]);
  std::printf("paired_recording_vs_encode_alone_%s_q1: %.3f\n", s.c_str(), ratios[ratios.size() / 4]);
  std::printf("paired_recording_vs_encode_alone_%s_q3: %.3f\n", s.c_str(), ratios[ratios.size() * 3 / 4]);
}

// ---- Frames for the peers ----------------------------------------------------------------------

int Dump(const std::string& spec) {
  // FILE:WxH:N
  const size_t c1 = spec.rfind(':');
  const size_t c0 = spec.rfind(':', c1 - 1);
  const size_t x = spec.find('x', c0);
  if (c0 == std::string::npos || c1 == std::string::npos || x == std::string::npos) return 2;
  const std::string file = spec.substr(0, c0);
  const Size size{std::atoi(spec.substr(c0 + 1, x - c0 - 1).c_str()), std::atoi(spec.substr(x + 1, c1 - x - 1).c_str())};
  const size_t count = static_cast<size_t>(std::atoi(spec.substr(c1 + 1).c_str()));
  const std::vector<Bytes> frames = CameraFrames(size, count);
  if (frames.size() != count) return 1;
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 1;
  for (const Bytes& frame : frames) std::fwrite(frame.data(), 1, frame.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}

// Keeps the process, and every thread it starts, on the first core it may use.
void PinToOneCore() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    std::printf("pinned to cpu %d\n", cpu);
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--dump=", 0) == 0) return Dump(arg.substr(7));
  }
  // No grabber rotates the frames of this graph: they arrive as the camera makes them.
  SetFileCapturerTransposedQuery([] { return false; });
  const char* allCores = std::getenv("BENCH_ALL_CORES");
  if (!allCores || std::string(allCores) != "1") PinToOneCore();

  // Each repetition is one timed run of BENCH_SECONDS; with --benchmark_repetitions and
  // --benchmark_enable_random_interleaving the runs of the three alternate, and the figures are
  // the medians over the repetitions.
  for (Size size : kSizes) {
    benchmark::RegisterBenchmark(("EncodeAlone/" + SizeName(size)).c_str(), BM_EncodeAlone, size)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("CameraConverter/" + SizeName(size)).c_str(), BM_CameraConverter, size)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("Recording/" + SizeName(size)).c_str(), BM_Recording, size)
        ->Iterations(1)
        ->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  for (const auto& [name, values] : g_figures) std::printf("%s: %.1f\n", name.c_str(), Median(values));
  for (Size size : kSizes) {
    const std::string s = SizeName(size);
    const auto rec = g_figures.find("recording_" + s + "_fps");
    const auto enc = g_figures.find("encode_alone_" + s + "_fps");
    const auto up = g_figures.find("camera_converter_" + s + "_fps");
    if (rec == g_figures.end() || enc == g_figures.end()) continue;
    const double r = Median(rec->second), e = Median(enc->second);
    std::printf("recording_vs_encode_alone_%s: %.3f\n", s.c_str(), r / e);
    if (up == g_figures.end() || r <= 0 || e <= 0) continue;
    // What the writer adds per frame beyond the encode and the path upstream of it, and the
    // recording against encode plus upstream run one after the other.
    const double u = Median(up->second);
    std::printf("writer_overhead_%s_us: %.1f\n", s.c_str(), 1e6 / r - 1e6 / e - 1e6 / u);
    std::printf("recording_vs_encode_plus_upstream_%s: %.3f\n", s.c_str(), r * (1 / e + 1 / u));
  }
  const char* roundsText = std::getenv("BENCH_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 9;
  for (Size size : kSizes) PairedRounds(size, rounds);
  return 0;
}
