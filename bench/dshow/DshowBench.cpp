// Graph overhead per frame: source -> in-place transform (no work) -> null renderer, against a
// plain loop that makes the same 640x480 YUY2 frames, and a 640x480 JPEG encode for scale.
#include <ce/dshow_base.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
// YUY2 packs two bytes per pixel: 640 * 480 * 2 = 614400 bytes per frame.
constexpr LONG kFrameBytes = kWidth * kHeight * 2;
// FillBuffer delivers this many frames per Run before ending the stream; the same count makes up
// the items of one benchmark iteration.
constexpr int kFramesPerRun = 2000;

// The frame every producer makes: the frame number stamped into it, and with `fill` the whole
// picture filled with it. Argument 0 measures the graph's own cost per frame.
bool g_fill = false;  // set before each benchmark runs; read by the streaming thread it starts
// With g_fill off, only the first four bytes (the frame number) are written, so a run costs little
// beyond the graph itself.
void MakeFrame(BYTE* data, int frame) {
  if (g_fill) std::memset(data, frame & 0xFF, kFrameBytes);
  std::memcpy(data, &frame, sizeof(frame));
}

CMediaType Yuy2() {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_YUY2);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // 333333 units of 100 ns per frame is about 30 frames per second; FillBuffer spaces its time
  // stamps by the same amount.
  info->AvgTimePerFrame = 333333;
  info->bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 16, MEDIASUBTYPE_YUY2.Data1,
                     static_cast<DWORD>(kFrameBytes), 0, 0, 0, 0};
  type.SetSampleSize(kFrameBytes);
  return type;
}

class Stream : public CSourceStream {
 public:
  Stream(CSource* filter, HRESULT* phr) : CSourceStream(NAME("Bench stream"), phr, filter, L"Out") {}

 protected:
  // The counter is reset each time the streaming thread starts, so every Run delivers frames 0 to
  // kFramesPerRun - 1 again.
  HRESULT OnThreadCreate() override {
    m_frame = 0;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // Returning S_FALSE tells CSourceStream that the stream is over, and it then sends end of
    // stream downstream to the renderer's pin.
    if (m_frame == kFramesPerRun) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    MakeFrame(data, m_frame);
    REFERENCE_TIME start = m_frame * 333333LL, stop = start + 333333;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(kFrameBytes);
    ++m_frame;
    return S_OK;
  }
  HRESULT GetMediaType(CMediaType* type) override {
    *type = Yuy2();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // The allocator is asked for three buffers of one frame each, with alignment 1 and no prefix.
    ALLOCATOR_PROPERTIES wanted{3, kFrameBytes, 1, 0}, actual{};
    return allocator->SetProperties(&wanted, &actual);
  }

 private:
  int m_frame = 0;
};

class Source : public CSource {
 public:
  Source() : CSource(NAME("Bench source"), nullptr, GUID_NULL) {
    HRESULT hr = S_OK;
    // CSourceStream's constructor adds the new stream to the filter's pins, so the pointer needs
    // no keeping here.
    new Stream(this, &hr);
  }
};

class NullTransform : public CTransInPlaceFilter {
 public:
  NullTransform() : CTransInPlaceFilter(NAME("Null transform"), nullptr, GUID_NULL, nullptr) {}
  // Every input type is accepted and Transform leaves samples untouched, so this stage adds only
  // the graph's passing cost.
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample*) override { return S_OK; }
};

class NullRenderer;
class NullPin : public CRenderedInputPin {
 public:
  NullPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, CAMEvent* done)
      : CRenderedInputPin(NAME("Null pin"), filter, lock, phr, L"In"), m_done(done) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  // The event is set first, which releases BM_GraphFrames from its wait, and then the base class
  // handles end of stream.
  STDMETHODIMP EndOfStream() override {
    m_done->Set();
    return CRenderedInputPin::EndOfStream();
  }

 private:
  CAMEvent* m_done;
};

class NullRenderer : public CBaseFilter {
 public:
  NullRenderer() : CBaseFilter(NAME("Null renderer"), nullptr, &m_lock, GUID_NULL) {
    HRESULT hr = S_OK;
    m_pin = new NullPin(this, &m_lock, &hr, &done);
  }
  ~NullRenderer() override { delete m_pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
  // Manual-reset, so once set it stays set; each iteration builds a new renderer and therefore
  // starts with a fresh event.
  CAMEvent done{TRUE};

 private:
  CCritSec m_lock;
  NullPin* m_pin;
};

template <class T>
IBaseFilter* AsFilter(T* filter) {
  IBaseFilter* base = nullptr;
  // The reference this query adds is the only one the caller holds; BM_GraphFrames releases it
  // after Stop.
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
  return base;
}

// Returns pin n by skipping n pins and taking the next, as a borrowed pointer that stays valid
// only while the filter lives.
IPin* PinOf(IBaseFilter* filter, int n) {
  IEnumPins* pins = nullptr;
  filter->EnumPins(&pins);
  IPin* pin = nullptr;
  pins->Skip(n);
  pins->Next(1, &pin, nullptr);
  pins->Release();
  pin->Release();  // the filter keeps its pins
  return pin;
}

void BM_GraphFrames(benchmark::State& state) {
  g_fill = state.range(0) != 0;
  CoInitializeEx(0, COINIT_MULTITHREADED);
  // Building and tearing down the graph are excluded with PauseTiming, so only Run through end of
  // stream is timed.
  for (auto _ : state) {
    state.PauseTiming();
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    IBaseFilter* source = AsFilter(new Source());
    IBaseFilter* transform = AsFilter(new NullTransform());
    auto* rendererObject = new NullRenderer();
    IBaseFilter* renderer = AsFilter(rendererObject);
    graph->AddFilter(source, L"Source");
    graph->AddFilter(transform, L"Transform");
    graph->AddFilter(renderer, L"Renderer");
    graph->Connect(PinOf(source, 0), PinOf(transform, 0));
    // The transform's pin 0 is its input and pin 1 its output.
    graph->Connect(PinOf(transform, 1), PinOf(renderer, 0));
    state.ResumeTiming();

    control->Run();
    // Blocks until the renderer's pin has seen end of stream, that is, until all kFramesPerRun
    // frames have passed through.
    rendererObject->done.Wait();

    state.PauseTiming();
    control->Stop();
    control->Release();
    graph->Release();
    source->Release();
    transform->Release();
    renderer->Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRun);
  CoUninitialize();
}
// Argument 0 times the graph alone, 1 adds the full-frame fill. Real time is used because the work
// runs on the streaming thread, not the benchmark's.
BENCHMARK(BM_GraphFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLoopFrames(benchmark::State& state) {
  g_fill = state.range(0) != 0;
  // Three frame buffers are cycled, as the allocator holds three in the graph.
  std::vector<BYTE> frames[3] = {std::vector<BYTE>(kFrameBytes), std::vector<BYTE>(kFrameBytes),
                                 std::vector<BYTE>(kFrameBytes)};
  for (auto _ : state) {
    for (int frame = 0; frame < kFramesPerRun; ++frame) {
      BYTE* data = frames[frame % 3].data();
      MakeFrame(data, frame);
      // DoNotOptimize and ClobberMemory keep the frame writes from being optimised away.
      benchmark::DoNotOptimize(data);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRun);
}
BENCHMARK(BM_PlainLoopFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scale: one 640x480 4:2:0 picture to JPEG, as the recorder encodes each frame.
void BM_Jpeg640x480Encode(benchmark::State& state) {
  // A 4:2:0 planar picture is the Y plane plus two quarter-size chroma planes, 1.5 bytes per
  // pixel: 460800 bytes.
  std::vector<unsigned char> yuv(kWidth * kHeight * 3 / 2);
  for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  for (auto _ : state) {
    // Uses padding 1, quality 75 and flags 0. The library allocates the output buffer and may
    // reuse or grow it on later calls; it is freed once after the loop.
    tjCompressFromYUV(encoder, yuv.data(), kWidth, 1, kHeight, TJSAMP_420, &jpeg, &size, 75, 0);
    benchmark::DoNotOptimize(size);
  }
  tjFree(jpeg);
  tjDestroy(encoder);
  // One item is counted per encoded picture.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Jpeg640x480Encode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
