// The recording path on raw frames from a file, as the peers take them: YUY2 frames read from
// the file by a source filter of our own, the graph the program builds up to the recording
// renderer, and CFileCapturer with its stamps, JPEG pictures and capture files.
//
//   bench_recording FILE WIDTH HEIGHT FRAMES OUTDIR [options]
//
// FILE holds WIDTH x HEIGHT YUY2 frames one after the other; FRAMES of them are recorded (from
// the start again when the file has fewer) into capture files in OUTDIR, as fast as the path
// takes them, on one core (the first one the process may use; BENCH_ALL_CORES=1 leaves it on
// all). Prints "name: value" lines:
//   recording_fps             records written per second, from Run until Stop has returned
//   recording_cpu_fps         records per second of processor time (user and system, all threads)
//                             over the same span: what a core of its own would give
//   recording_records         records in the capture files
//   recording_bytes_per_frame their mean payload
//   recording_quality         the JPEG quality of the last record (its luma table)
//   recording_peak_rss_kb     the process's peak resident memory
// Options:
//   --graph=program   (default) the built-in settings: the writer refuses YUY2, so the graph
//                     puts the platform's colour converter (YUY2 -> YV12) in front of it
//   --graph=direct    YUY2 allowed: the writer converts the frames itself
//   --mjpeg=PATH      afterwards, the records' JPEG pictures one after the other (for ffmpeg)
//   --given=PATH      the luma plane of every picture the encoders were given, in order (the
//                     reference of a PSNR)
//   --profile         the writer's profiler sections
#include <BuiltinSettings.h>
#include <CFileCapturer.h>
#include <CaptureFile.h>
#include <Config.h>
#include <Log.h>
#include <Profiler.h>
#include <Util.h>
#include <ce/dshow.h>
#include <ce/dshow_base.h>
#include <ce/dshow_filters.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <jpeglib.h>
#include <sched.h>
#include <sys/resource.h>
#include <videolib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

constexpr REFERENCE_TIME k30fps = 333333;

struct Args {
  std::string file;
  int width = 0;
  int height = 0;
  long frames = 0;
  fs::path out;
  bool direct = false;
  std::string mjpeg;
  std::string given;
  bool profile = false;
};

// ---- Settings -----------------------------------------------------------------------------------

// A user branch as a recording uses it, without pacing so that the path runs as fast as it can,
// with a store large enough to keep every record and one file for them all (files of the
// default 16 MiB would follow each other within a second here, and names are to the second);
// the built-in branch as the program mounts it, or with YUY2 allowed for the direct graph.
std::string SystemSettings(bool direct) {
  std::string text = BuiltinSettings;
  const std::string refused = "<YUY2>False</YUY2>";
  if (direct) text.replace(text.find(refused), refused.size(), "<YUY2>True</YUY2>");
  return text;
}

// ---- The frames of the file ---------------------------------------------------------------------

class FileSource;

// Delivers the file's frames one after the other while the graph runs (none while it is paused),
// then the end of the stream.
class FileStream : public CSourceStream {
 public:
  FileStream(HRESULT* phr, FileSource* filter, const Args& args);
  ~FileStream() override {
    if (m_file) std::fclose(m_file);
  }
  bool Opened() const { return m_file != nullptr && m_fileFrames > 0; }
  // Set once the last frame has been delivered (the writer has taken it).
  HANDLE Finished() const { return m_finished; }

 protected:
  HRESULT GetMediaType(CMediaType* type) override {
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_YUY2);
    type->SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info) return E_OUTOFMEMORY;
    std::memset(info, 0, sizeof *info);
    info->AvgTimePerFrame = k30fps;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = m_width;
    info->bmiHeader.biHeight = m_height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(m_frameBytes);
    type->SetSampleSize(static_cast<ULONG>(m_frameBytes));
    type->SetTemporalCompression(FALSE);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = std::max<long>(request->cBuffers, 2);
    request->cbBuffer = std::max<long>(request->cbBuffer, static_cast<long>(m_frameBytes));
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < static_cast<long>(m_frameBytes) ? E_FAIL : S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_POINTER;
    const long frame = m_delivered % m_fileFrames;
    if (ce::ReadFileAt(m_file, static_cast<ULONGLONG>(frame) * m_frameBytes, data, m_frameBytes) !=
        m_frameBytes) {
      return E_FAIL;
    }
    REFERENCE_TIME start = m_delivered * k30fps, stop = start + k30fps;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(static_cast<LONG>(m_frameBytes));
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
  HRESULT DoBufferProcessingLoop() override;

 private:
  FILE* m_file = nullptr;
  int m_width;
  int m_height;
  size_t m_frameBytes;
  long m_fileFrames = 0;
  long m_frames;
  long m_delivered = 0;
  HANDLE m_finished;
};

class FileSource : public CSource {
 public:
  FileSource(const Args& args, HRESULT* phr) : CSource(NAME("FileSource"), nullptr, GUID_NULL, phr) {
    m_stream = new FileStream(phr, this, args);
  }
  FileStream* Stream() const { return m_stream; }

 private:
  FileStream* m_stream;  // owned by the base class's pin table
};

FileStream::FileStream(HRESULT* phr, FileSource* filter, const Args& args)
    : CSourceStream(NAME("FileStream"), phr, filter, L"Out"),
      m_width(args.width),
      m_height(args.height),
      m_frameBytes(size_t(args.width) * args.height * 2),
      m_frames(args.frames),
      m_finished(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  m_file = std::fopen(args.file.c_str(), "rb");
  if (m_file && std::fseek(m_file, 0, SEEK_END) == 0)
    m_fileFrames = static_cast<long>(std::ftell(m_file) / static_cast<long>(m_frameBytes));
}

HRESULT FileStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  for (;;) {
    Command command;
    if (CheckRequest(&command)) {
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
        continue;
      }
      return S_OK;  // stop or exit: answered by ThreadProc
    }
    if (m_delivered == m_frames) {
      // All delivered: wait for the stop.
      WaitForSingleObject(GetRequestHandle(), INFINITE);
      continue;
    }
    if (m_pFilter->State() != State_Running) {
      WaitForSingleObject(GetRequestHandle(), 1);
      continue;
    }
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
      WaitForSingleObject(GetRequestHandle(), INFINITE);
      continue;
    }
    HRESULT hr = FillBuffer(sample);
    if (hr == S_OK) hr = Deliver(sample);
    sample->Release();
    if (hr != S_OK) {
      std::fprintf(stderr, "bench_recording: frame %ld not delivered (0x%08X)\n", m_delivered,
                   static_cast<unsigned>(hr));
      m_delivered = m_frames;
    } else {
      ++m_delivered;
    }
    if (m_delivered == m_frames) {
      DeliverEndOfStream();
      SetEvent(m_finished);
    }
  }
}

// ---- The pictures the encoders were given -------------------------------------------------------

struct GivenPlanes {
  VideoAPI real{};
  FILE* out = nullptr;
  int width = 0;
  int height = 0;
};
GivenPlanes& Given() {
  static GivenPlanes given;
  return given;
}

VideoAPI::Handle GivenNew(int width, int height, int frameTime, int codec, int bitrate, int options,
                          const char* dct, const char* idct) {
  Given().width = width;
  Given().height = height;
  return Given().real.Encoder.New(width, height, frameTime, codec, bitrate, options, dct, idct);
}

// The encoders work on the streaming thread one after the other, so the planes go out in the
// order of the records.
int GivenEncode(VideoAPI::Handle encoder, const unsigned char* y, const unsigned char* cb,
                const unsigned char* cr) {
  std::fwrite(y, 1, size_t(Given().width) * Given().height, Given().out);
  return Given().real.Encoder.Encode(encoder, y, cb, cr);
}

bool GivenLoader(VideoAPI* api, HMODULE* handle) {
  if (!GetVideoAPI(api, handle)) return false;
  Given().real = *api;
  api->Encoder.New = &GivenNew;
  api->Encoder.Encode = &GivenEncode;
  return true;
}

// ---- The records read back ----------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// The quality 1..100 whose standard luma table the picture carries; 0 when none does.
int JpegQuality(const Bytes& picture) {
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  jpeg_create_decompress(&d);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return 0;
  }
  jpeg_mem_src(&d, picture.data(), static_cast<unsigned long>(picture.size()));
  jpeg_read_header(&d, TRUE);
  jpeg_compress_struct c{};
  jpeg_error_mgr cerr{};
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  c.in_color_space = JCS_YCbCr;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  int found = 0;
  for (int q = 1; q <= 100 && found == 0 && d.quant_tbl_ptrs[0]; ++q) {
    jpeg_set_quality(&c, q, TRUE);
    if (std::memcmp(c.quant_tbl_ptrs[0]->quantval, d.quant_tbl_ptrs[0]->quantval,
                    sizeof c.quant_tbl_ptrs[0]->quantval) == 0)
      found = q;
  }
  jpeg_destroy_compress(&c);
  jpeg_destroy_decompress(&d);
  return found;
}

struct Records {
  long count = 0;
  unsigned long long bytes = 0;
  Bytes last;
};

// The records of the capture files in start order; each JPEG picture (without the record's zero
// padding) also goes to `mjpeg` when given.
Records ReadRecords(const fs::path& folder, FILE* mjpeg) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".cpt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());  // the names begin with the start time
  Records records;
  for (const fs::path& path : files) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    CptHeader header{};
    DWORD size = 0;
    if (CaptureFile::ReadHeader(f, header)) {
      while (CaptureFile::ReadFrameSize(f, size) && size <= FrameRecord::kMaxFrameSize) {
        Bytes payload(size);
        DWORD trailing = 0;
        if (std::fread(payload.data(), 1, size, f) != size || std::fread(&trailing, 4, 1, f) != 1) break;
        size_t n = payload.size();
        while (n > 2 && !(payload[n - 2] == 0xFF && payload[n - 1] == 0xD9)) --n;
        payload.resize(n);
        if (mjpeg) std::fwrite(payload.data(), 1, payload.size(), mjpeg);
        ++records.count;
        records.bytes += payload.size();
        records.last = std::move(payload);
      }
    }
    std::fclose(f);
  }
  return records;
}

// ---- One recording -------------------------------------------------------------------------------

ce::ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  ce::ComPtr<IEnumPins> pins;
  ce::ComPtr<IPin> pin;
  if (SUCCEEDED(filter->EnumPins(pins.Receive()))) pins->Next(1, pin.Receive(), nullptr);
  return pin;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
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
    return;
  }
}

int Record(const Args& args) {
  Config config("", "USR");
  config.MountXml("USR",
                  "<root><Application><Output maxFileSize=\"4000000\" maxTotalSize=\"100000\"/>"
                  "</Application><Encoder><Mpeg maxFps=\"100000\"/></Encoder></root>");
  config.MountXml("SYS", SystemSettings(args.direct));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // No grabber rotates the frames of this graph: they arrive as the file holds them.
  SetFileCapturerTransposedQuery([] { return false; });
  if (!args.given.empty()) {
    Given().out = std::fopen(args.given.c_str(), "wb");
    if (!Given().out) return std::fprintf(stderr, "bench_recording: cannot write %s\n", args.given.c_str()), 1;
    SetFileCapturerVideoLibLoader(&GivenLoader);
  }

  double seconds = 0;
  double cpuSeconds = 0;
  int result = 1;
  {
    // The log the program keeps, outside the folder of the records.
    Log log((args.out / "bench_recording.log").string(), true);
    const std::wstring mask =
        Util::Utf8ToApiString((args.out / "").string()) + CaptureFile::kDefaultOutputMask;
    HRESULT hr = E_FAIL;
    ce::ComPtr<CFileCapturer> capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
    HRESULT sourceHr = S_OK;
    auto* source = new FileSource(args, &sourceHr);
    source->NonDelegatingAddRef();
    ce::ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(graph.Receive()));
    ce::ComPtr<IBaseFilter> output;
    if (capturer && SUCCEEDED(hr) && SUCCEEDED(capturer->SetFileName(mask.c_str(), nullptr)))
      output = capturer.As<IBaseFilter>(IID_IBaseFilter);
    if (!source->Stream()->Opened()) {
      std::fprintf(stderr, "bench_recording: no %dx%d frame in %s\n", args.width, args.height, args.file.c_str());
    } else if (!output || !graph || FAILED(graph->AddFilter(source, L"Source")) ||
               FAILED(graph->AddFilter(output.Get(), L"Output")) ||
               FAILED(graph->Connect(FirstPin(source).Get(), FirstPin(output.Get()).Get()))) {
      std::fprintf(stderr, "bench_recording: the recording graph does not connect\n");
    } else {
      auto control = graph.As<IMediaControl>(IID_IMediaControl);
      Profiler::Clear();
      const double cpuStart = CpuSeconds();
      const auto start = Clock::now();
      control->Run();
      WaitForSingleObject(source->Stream()->Finished(), INFINITE);
      control->Stop();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      cpuSeconds = CpuSeconds() - cpuStart;
      result = 0;
      if (args.profile) {
        for (int i = 0; i < Profiler::kSectionCount; ++i) {
          if (Profiler::counts[i] == 0) continue;
          std::printf("  %s %8u x %8.1f us\n", Profiler::sectionNames[i], Profiler::counts[i].load(),
                      double(Profiler::totals[i].load()) / Profiler::counts[i].load());
        }
      }
    }
    if (graph) {
      // The graph holds the source until it goes.
      graph->RemoveFilter(source);
      if (output) graph->RemoveFilter(output.Get());
    }
    source->NonDelegatingRelease();
  }
  if (Given().out) std::fclose(Given().out);
  SetFileCapturerVideoLibLoader(nullptr);
  CoUninitialize();
  if (result != 0) return result;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  FILE* mjpeg = args.mjpeg.empty() ? nullptr : std::fopen(args.mjpeg.c_str(), "wb");
  const Records records = ReadRecords(args.out, mjpeg);
  if (mjpeg) std::fclose(mjpeg);
  std::printf("recording_fps: %.1f\n", seconds > 0 ? double(records.count) / seconds : 0.0);
  std::printf("recording_cpu_fps: %.1f\n", cpuSeconds > 0 ? double(records.count) / cpuSeconds : 0.0);
  std::printf("recording_records: %ld\n", records.count);
  std::printf("recording_bytes_per_frame: %.0f\n",
              records.count ? double(records.bytes) / double(records.count) : 0.0);
  std::printf("recording_quality: %d\n", records.last.empty() ? 0 : JpegQuality(records.last));
  std::printf("recording_peak_rss_kb: %ld\n", usage.ru_maxrss);
  return records.count == args.frames ? 0 : 1;
}

bool Parse(int argc, char** argv, Args& args) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--graph=program") {
      args.direct = false;
    } else if (a == "--graph=direct") {
      args.direct = true;
    } else if (a.rfind("--mjpeg=", 0) == 0) {
      args.mjpeg = a.substr(8);
    } else if (a.rfind("--given=", 0) == 0) {
      args.given = a.substr(8);
    } else if (a == "--profile") {
      args.profile = true;
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 5) return false;
  args.file = positional[0];
  args.width = std::atoi(positional[1].c_str());
  args.height = std::atoi(positional[2].c_str());
  args.frames = std::atol(positional[3].c_str());
  args.out = positional[4];
  return args.width > 1 && args.height > 1 && args.width % 2 == 0 && args.height % 2 == 0 &&
         args.frames > 0 && fs::is_directory(args.out);
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: bench_recording FILE WIDTH HEIGHT FRAMES OUTDIR [--graph=program|direct] "
                 "[--mjpeg=PATH] [--given=PATH] [--profile]\n"
                 "  (even WIDTH and HEIGHT; OUTDIR an existing folder)\n");
    return 2;
  }
  const char* allCores = std::getenv("BENCH_ALL_CORES");
  if (!allCores || std::string(allCores) != "1") PinToOneCore();
  return Record(args);
}
