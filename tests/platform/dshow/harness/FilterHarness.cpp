// FilterHarness: one filter in a graph between a pushing source and a collecting sink.
#include "FilterHarness.h"

namespace harness {

namespace {
// Walks the pins in enumeration order and returns the first one facing the wanted way. It returns
// an empty pointer if enumeration fails or runs out.
ce::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ce::ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Receive()))) return {};
  for (;;) {
    IPin* pin = nullptr;
    ULONG fetched = 0;
    if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1) return {};
    // Adopting the reference that Next returned means each pin that is skipped is released when
    // the loop moves on.
    auto held = ce::ComPtr<IPin>::Adopt(pin);
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return held;
  }
}

// Gives an empty CMediaType for a null or unconnected pin. The connection type is copied and its
// format block freed.
CMediaType ConnectionType(IPin* pin) {
  CMediaType result;
  AM_MEDIA_TYPE type{};
  if (pin != nullptr && SUCCEEDED(pin->ConnectionMediaType(&type))) {
    result = type;
    FreeMediaType(type);
  }
  return result;
}
}  // namespace

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount, REFERENCE_TIME avgTimePerFrame) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  type.SetTemporalCompression(FALSE);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->AvgTimePerFrame = avgTimePerFrame;
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = width;
  bmi.biHeight = height;
  bmi.biPlanes = 1;
  bmi.biBitCount = bitCount;
  const bool rgb = subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 ||
                   subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
  // RGB subtypes use BI_RGB; other subtypes put the first GUID field, their FOURCC, in
  // biCompression.
  bmi.biCompression = rgb ? BI_RGB : subtype.Data1;
  const LONG rows = height < 0 ? -height : height;
  // YV12 is sized as a full-size luma plane plus two quarter-size chroma planes: 32x16 gives
  // 32*16*3/2 = 768 bytes. The absolute row count makes a negative height give the same size.
  bmi.biSizeImage = subtype == MEDIASUBTYPE_YV12 ? static_cast<DWORD>(width * rows * 3 / 2) : DIBSIZE(bmi);
  type.SetSampleSize(bmi.biSizeImage);
  return type;
}

LONG ImageSize(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) || type.pbFormat == nullptr) {
    return 0;
  }
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  // A nonzero biSizeImage wins; otherwise the size is derived from width, height and bit depth.
  if (bmi.biSizeImage != 0) return static_cast<LONG>(bmi.biSizeImage);
  return static_cast<LONG>(DIBSIZE(bmi));
}

FilterHarness::FilterHarness(IBaseFilter* filter, LPCWSTR name)
    : m_filter(filter), m_source(new HarnessSource()), m_sink(new HarnessSink()) {
  // The harness keeps its own reference to both filters, so they outlive the graph's references
  // until the destructor releases them.
  m_source->NonDelegatingAddRef();
  m_sink->NonDelegatingAddRef();
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(m_graph.Receive()));
  // Without a graph, the controls and pins stay empty, and the connect and state calls then return
  // E_UNEXPECTED.
  if (!m_graph) return;
  m_control = m_graph.As<IMediaControl>(IID_IMediaControl);
  m_events = m_graph.As<IMediaEventEx>(IID_IMediaEventEx);
  m_graph->AddFilter(filter, name);
  m_graph->AddFilter(m_source, L"HarnessSource");
  m_graph->AddFilter(m_sink, L"HarnessSink");
  m_filterInput = FirstPin(filter, PINDIR_INPUT);
  m_filterOutput = FirstPin(filter, PINDIR_OUTPUT);
}

FilterHarness::~FilterHarness() {
  // Stops the graph first so streaming ends before the pins, the graph and the harness filters are
  // released, in that order.
  if (m_control) m_control->Stop();
  m_filterInput.Reset();
  m_filterOutput.Reset();
  m_events.Reset();
  m_control.Reset();
  m_graph.Reset();  // the graph disconnects and lets go of every filter
  m_source->NonDelegatingRelease();
  m_sink->NonDelegatingRelease();
}

HRESULT FilterHarness::ConnectInput(std::vector<CMediaType> offered, bool intelligent, LONG bufferSize) {
  if (!m_graph || !m_filterInput) return E_UNEXPECTED;
  // The offered types and buffer size are stored before connecting, because the source pin's
  // CheckMediaType, GetMediaType and DecideBufferSize read them during negotiation.
  m_source->Pin()->offered = std::move(offered);
  m_source->Pin()->bufferSize = bufferSize;
  IPin* out = m_source->Pin();
  return intelligent ? m_graph->Connect(out, m_filterInput.Get())
                     : m_graph->ConnectDirect(out, m_filterInput.Get(), nullptr);
}

HRESULT FilterHarness::ConnectOutput(std::vector<CMediaType> accepted, bool intelligent) {
  if (!m_graph) return E_UNEXPECTED;
  // Looked up again, so the pin used is the filter's first output pin as it stands now, not the
  // one found at construction.
  m_filterOutput = FirstPin(m_filter.Get(), PINDIR_OUTPUT);
  if (!m_filterOutput) return E_UNEXPECTED;
  m_sink->accepted = std::move(accepted);
  IPin* in = m_sink->Pin();
  return intelligent ? m_graph->Connect(m_filterOutput.Get(), in)
                     : m_graph->ConnectDirect(m_filterOutput.Get(), in, nullptr);
}

HRESULT FilterHarness::Pause() { return m_control ? m_control->Pause() : E_UNEXPECTED; }
HRESULT FilterHarness::Run() { return m_control ? m_control->Run() : E_UNEXPECTED; }
HRESULT FilterHarness::Stop() { return m_control ? m_control->Stop() : E_UNEXPECTED; }

FILTER_STATE FilterHarness::FilterState() {
  FILTER_STATE state = State_Stopped;
  // GetState waits 0 ms; if it fails, the result reads as State_Stopped.
  m_filter->GetState(0, &state);
  return state;
}

HRESULT FilterHarness::Push(const void* data, LONG size, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint) {
  return m_source->Push(data, size, &start, &stop, syncPoint, nullptr);
}

HRESULT FilterHarness::Push(const std::vector<BYTE>& data, REFERENCE_TIME start, REFERENCE_TIME stop,
                            bool syncPoint) {
  return Push(data.data(), static_cast<LONG>(data.size()), start, stop, syncPoint);
}

HRESULT FilterHarness::PushUntimed(const std::vector<BYTE>& data, const AM_MEDIA_TYPE* typeChange) {
  return m_source->Push(data.data(), static_cast<LONG>(data.size()), nullptr, nullptr, true, typeChange);
}

HRESULT FilterHarness::PushEndOfStream() { return m_source->PushEndOfStream(); }

std::vector<std::pair<LONG, LONG_PTR>> FilterHarness::TakeEvents() {
  std::vector<std::pair<LONG, LONG_PTR>> events;
  if (!m_events) return events;
  LONG code;
  LONG_PTR param1, param2;
  // A zero time-out drains the queued events without waiting. Each event's parameters are freed
  // after reading, and param2 is dropped.
  while (m_events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    events.emplace_back(code, param1);
    m_events->FreeEventParams(code, param1, param2);
  }
  return events;
}

bool FilterHarness::WaitForEvent(LONG wanted, LONG_PTR* param1, DWORD milliseconds) {
  if (!m_events) return false;
  LONG code;
  LONG_PTR p1, p2;
  // Each GetEvent may wait the full time, so a stream of unwanted events can stretch the total
  // wait beyond milliseconds. Every event read before the wanted one is consumed.
  while (m_events->GetEvent(&code, &p1, &p2, static_cast<LONG>(milliseconds)) == S_OK) {
    m_events->FreeEventParams(code, p1, p2);
    if (code == wanted) {
      if (param1 != nullptr) *param1 = p1;
      return true;
    }
  }
  return false;
}

CMediaType FilterHarness::InputType() { return ConnectionType(m_filterInput.Get()); }
CMediaType FilterHarness::OutputType() { return ConnectionType(m_filterOutput.Get()); }

}  // namespace harness
