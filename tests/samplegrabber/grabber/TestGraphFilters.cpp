// Small graph pieces of the grabber tests.
#include "TestGraphFilters.h"

#include <algorithm>

#include "FilterHarness.h"
#include "Util.h"

namespace grabbertest {

// Every PinBox passes this class id to CBaseFilter's constructor.
DEFINE_GUID(CLSID_PinBox, 0x7E570101, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01);

PinBoxInput::PinBoxInput(PinBox* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(NAME("PinBox input"), filter, lock, phr, name) {}

PinBoxOutput::PinBoxOutput(PinBox* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin(NAME("PinBox output"), filter, lock, phr, name) {}

// Offers exactly one type, TestType, at position 0; every other position returns
// VFW_S_NO_MORE_ITEMS, so the list of preferred types ends after one entry.
HRESULT PinBoxOutput::GetMediaType(int position, CMediaType* type) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  *type = TestType();
  return S_OK;
}

// The request is one buffer of one byte; the result of SetProperties is returned, and the
// properties actually granted land in a local that is never read.
HRESULT PinBoxOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = 1;
  request->cbBuffer = 1;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

// One pin is made per spec, in order, each sharing m_lock with the filter; that order is the order
// GetPin, Pin and the enumeration report.
PinBox::PinBox(const std::vector<PinSpec>& pins) : CBaseFilter(NAME("PinBox"), nullptr, &m_lock, CLSID_PinBox) {
  for (const PinSpec& spec : pins) {
    HRESULT hr = S_OK;
    if (spec.direction == PINDIR_INPUT) {
      m_pins.push_back(new PinBoxInput(this, &m_lock, &hr, spec.name.c_str()));
    } else {
      m_pins.push_back(new PinBoxOutput(this, &m_lock, &hr, spec.name.c_str()));
    }
  }
}

// The filter owns its pins, so they are deleted with it.
PinBox::~PinBox() {
  for (CBasePin* pin : m_pins) delete pin;
}

// An index outside the list gives nullptr; for example n = 2 on a two-pin filter.
CBasePin* PinBox::GetPin(int n) {
  return n >= 0 && n < GetPinCount() ? m_pins[static_cast<size_t>(n)] : nullptr;
}

// A failing enumPinsResult is returned instead of running the base enumeration, so a test can make
// EnumPins fail; any success code falls through to CBaseFilter.
STDMETHODIMP PinBox::EnumPins(IEnumPins** pins) {
  return SUCCEEDED(enumPinsResult) ? CBaseFilter::EnumPins(pins) : enumPinsResult;
}

// Same rule as EnumPins: a failing filterInfoResult is returned as is, and a success code runs the
// base method.
STDMETHODIMP PinBox::QueryFilterInfo(FILTER_INFO* info) {
  return SUCCEEDED(filterInfoResult) ? CBaseFilter::QueryFilterInfo(info) : filterInfoResult;
}

// Exact, case-sensitive match on the name given at construction; with duplicate names the first
// pin wins, and no match gives nullptr.
IPin* PinBox::Pin(const wchar_t* name) {
  for (CBasePin* pin : m_pins) {
    if (std::wstring(pin->Name()) == name) return pin;
  }
  return nullptr;
}

// Both GetMediaType and Connect use this one type, so every connection is offered the same format.
CMediaType TestType() { return harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12); }

// COM is started on this thread before the filter graph is created; the creation result is
// checked, the CoInitializeEx result is not.
PinBoxGraph::PinBoxGraph() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(m_graph.Receive())));
}

// The graph is released first so that its last reference goes while COM is still initialised.
PinBoxGraph::~PinBoxGraph() {
  m_graph.Reset();
  CoUninitialize();
}

// CUnknown objects start with a count of zero, so NonDelegatingQueryInterface gives the single
// reference kept in Entry::hold; the raw pointer stays usable even after the graph removes the
// filter.
PinBox* PinBoxGraph::Add(const wchar_t* name, const std::vector<PinSpec>& pins) {
  auto* filter = new PinBox(pins);
  IBaseFilter* base = nullptr;
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
  EXPECT_EQ(S_OK, m_graph->AddFilter(base, name));
  m_filters.push_back({name, filter, ce::ComPtr<IBaseFilter>::Adopt(base)});
  return filter;
}

// Linear search in the order filters were added; the first name that matches wins, and no match
// gives nullptr.
PinBox* PinBoxGraph::Filter(const wchar_t* name) {
  for (Entry& entry : m_filters) {
    if (entry.name == name) return entry.filter;
  }
  return nullptr;
}

// Splits at the first dot: "Src.Out" gives filter "Src" and pin "Out"; without a dot, find returns
// npos, npos + 1 wraps to 0, and both parts are the whole label.
IPin* PinBoxGraph::Pin(const wchar_t* filterDotPin) {
  const std::wstring label = filterDotPin;
  const size_t dot = label.find(L'.');
  PinBox* filter = Filter(label.substr(0, dot).c_str());
  return filter != nullptr ? filter->Pin(label.substr(dot + 1).c_str()) : nullptr;
}

// Connects the two pins directly with TestType; a failure message names both pins in UTF-8.
void PinBoxGraph::Connect(const wchar_t* out, const wchar_t* in) {
  CMediaType type = TestType();
  EXPECT_EQ(S_OK, m_graph->ConnectDirect(Pin(out), Pin(in), &type)) << Narrow(out) << " to " << Narrow(in);
}

// Returns an empty list if enumeration fails; each filter from Next and any graph pointer
// QueryFilterInfo fills in are released, so no references are left behind.
std::vector<std::wstring> PinBoxGraph::FilterNames() {
  std::vector<std::wstring> names;
  ce::ComPtr<IEnumFilters> filters;
  if (FAILED(m_graph->EnumFilters(filters.Receive()))) return names;
  IBaseFilter* filter = nullptr;
  ULONG fetched = 0;
  while (filters->Next(1, &filter, &fetched) == S_OK) {
    FILTER_INFO info;
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      names.push_back(info.achName);
      if (info.pGraph) info.pGraph->Release();
    }
    filter->Release();
  }
  return names;
}

// Walks filters in the order they were added and pins in pin order, listing only connected output
// pins, so each link appears once from its output side, as in "Src.Out-Sink.In".
std::vector<std::wstring> PinBoxGraph::Links() {
  std::vector<std::wstring> links;
  for (Entry& entry : m_filters) {
    PinBox* filter = entry.filter;
    for (int i = 0; i < filter->GetPinCount(); ++i) {
      CBasePin* pin = filter->GetPin(i);
      PIN_DIRECTION direction;
      pin->QueryDirection(&direction);
      if (direction != PINDIR_OUTPUT || !pin->IsConnected()) continue;
      links.push_back(PinLabel(pin) + L"-" + PinLabel(pin->GetConnected()));
    }
  }
  return links;
}

// Gives "?" when the pin info cannot be read and "?.Name" when the filter name cannot be; the
// filter and graph references the queries return are released.
std::wstring PinLabel(IPin* pin) {
  PIN_INFO info;
  if (FAILED(pin->QueryPinInfo(&info))) return L"?";
  std::wstring label = L"?";
  if (info.pFilter != nullptr) {
    FILTER_INFO filterInfo;
    if (SUCCEEDED(info.pFilter->QueryFilterInfo(&filterInfo))) {
      label = filterInfo.achName;
      if (filterInfo.pGraph) filterInfo.pGraph->Release();
    }
    info.pFilter->Release();
  }
  return label + L"." + info.achName;
}

// Exact, whole-label match against any entry in fail.
bool RecordingGraph::Fails(const std::wstring& label) const {
  return std::find(fail.begin(), fail.end(), label) != fail.end();
}

// The call is recorded before it may fail, so calls lists failed attempts too; a failed call never
// reaches the inner graph.
STDMETHODIMP RecordingGraph::Disconnect(IPin* pin) {
  const std::wstring label = L"Disconnect " + PinLabel(pin);
  calls.push_back(label);
  return Fails(label) ? E_FAIL : m_inner->Disconnect(pin);
}

// The label falls back to "Remove ?" when the filter's name cannot be read, for example a PinBox
// whose filterInfoResult is a failure.
STDMETHODIMP RecordingGraph::RemoveFilter(IBaseFilter* filter) {
  std::wstring label = L"Remove ?";
  FILTER_INFO info;
  if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
    label = std::wstring(L"Remove ") + info.achName;
    if (info.pGraph) info.pGraph->Release();
  }
  calls.push_back(label);
  return Fails(label) ? E_FAIL : m_inner->RemoveFilter(filter);
}

std::string Narrow(const std::wstring& text) { return Util::ApiStringToUtf8(text); }

}  // namespace grabbertest
