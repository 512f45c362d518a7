// CaptureGraphBuilder: finding pins by category and type, and rendering a capture stream.
#include "CaptureGraphBuilder.h"

#include "FilterGraph.h"

#include <new>

namespace ce {

namespace {

// Reads the pin's category through its IKsPropertySet. The answer is false when the pin lacks that
// interface, when Get fails, or when the value returned is not exactly one GUID.
bool HasCategory(IPin* pin, const GUID& category) {
  ComPtr<IKsPropertySet> properties;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(properties.Receive()))) ||
      !properties) {
    return false;
  }
  GUID found = GUID_NULL;
  DWORD returned = 0;
  if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &found, sizeof(found),
                             &returned))) {
    return false;
  }
  return returned == sizeof(GUID) && found == category;
}

// The pin carries the major type: its connection type when connected, else one of its types (a
// pin that proposes none may carry anything).
bool CarriesType(IPin* pin, const GUID& majorType) {
  AM_MEDIA_TYPE connection{};
  if (SUCCEEDED(pin->ConnectionMediaType(&connection))) {
    const bool match = connection.majortype == majorType;
    FreeMediaType(connection);
    return match;
  }
  ComPtr<IEnumMediaTypes> types;
  // A pin whose types cannot be enumerated is treated like one that proposes none.
  if (FAILED(pin->EnumMediaTypes(types.Receive())) || !types) return true;
  bool any = false;
  for (;;) {
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // Any answer other than S_OK ends the walk, and that includes S_FALSE at the end of the list.
    if (types->Next(1, &type, &fetched) != S_OK || fetched != 1) break;
    any = true;
    const bool match = type->majortype == majorType;
    DeleteMediaType(type);
    if (match) return true;
  }
  // This is true only when the enumerator produced no type at all.
  return !any;
}

// Connected means ConnectedTo succeeded and gave a non-null peer; the ComPtr releases that peer on
// return.
bool IsConnected(IPin* pin) {
  ComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer;
}

}  // namespace

HRESULT CaptureGraphBuilder::Create(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* builder = new (std::nothrow) CaptureGraphBuilder();
  if (builder == nullptr) return E_OUTOFMEMORY;
  // QueryInterface takes the caller's reference. The Release that follows drops the builder's own,
  // so a failed QueryInterface leaves nothing held.
  HRESULT hr = builder->QueryInterface(iid, object);
  builder->Release();
  return hr;
}

STDMETHODIMP CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
  if (graph == nullptr) return E_POINTER;
  // The graph can be set only once. A second call fails even with the same graph, and so does a
  // call after GetFiltergraph has made one.
  if (m_graph) return E_UNEXPECTED;
  m_graph = ComPtr<IGraphBuilder>(graph);
  return S_OK;
}

STDMETHODIMP CaptureGraphBuilder::GetFiltergraph(IGraphBuilder** graph) {
  if (graph == nullptr) return E_POINTER;
  *graph = nullptr;
  // A graph is created and kept on first request, so later calls return that same graph.
  if (!m_graph) {
    HRESULT hr = FilterGraph::Create(nullptr, IID_IGraphBuilder, reinterpret_cast<void**>(m_graph.Receive()));
    if (FAILED(hr)) return hr;
  }
  *graph = m_graph.Get();
  (*graph)->AddRef();
  return S_OK;
}

STDMETHODIMP CaptureGraphBuilder::SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter** multiplexer,
                                                    IFileSinkFilter** sink) {
  // Output pointers the caller passed come back null.
  if (multiplexer != nullptr) *multiplexer = nullptr;
  if (sink != nullptr) *sink = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CaptureGraphBuilder::FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                          const GUID* type, BOOL unconnected, int index, IPin** pin) {
  if (source == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  // A pin must pass all four tests. A null category or type skips that test, and unconnected
  // demands that the pin has no peer.
  auto matches = [&](IPin* candidate) {
    return DirectionOf(candidate) == direction && (category == nullptr || HasCategory(candidate, *category)) &&
           (type == nullptr || CarriesType(candidate, *type)) && (!unconnected || !IsConnected(candidate));
  };
  ComPtr<IBaseFilter> filter;
  if (FAILED(source->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.Receive()))) || !filter) {
    // A pin given as the source stands for itself.
    ComPtr<IPin> given;
    if (FAILED(source->QueryInterface(IID_IPin, reinterpret_cast<void**>(given.Receive()))) || !given) {
      return E_NOINTERFACE;
    }
    // A pin standing for itself is the only candidate, so only index 0 can find it.
    if (index != 0 || !matches(given.Get())) return E_FAIL;
    *pin = given.Detach();
    return S_OK;
  }
  int seen = 0;
  for (const ComPtr<IPin>& candidate : PinsOf(filter.Get())) {
    if (!matches(candidate.Get())) continue;
    // The index counts matching pins only. Index 1 returns the second match, because the
    // post-increment compares the first match against 0.
    if (seen++ == index) {
      *pin = candidate.Get();
      (*pin)->AddRef();
      return S_OK;
    }
  }
  return E_FAIL;
}

STDMETHODIMP CaptureGraphBuilder::FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                                REFIID iid, void** object) {
  if (filter == nullptr || object == nullptr) return E_POINTER;
  *object = nullptr;
  // With a category, the interface is sought only on the first output pin of that category (and
  // type), never on the filter itself.
  if (category != nullptr) {
    ComPtr<IPin> pin;
    if (FAILED(FindPin(filter, PINDIR_OUTPUT, category, type, FALSE, 0, pin.Receive())) || !pin) {
      return E_NOINTERFACE;
    }
    return pin->QueryInterface(iid, object);
  }
  // Without a category, the filter is asked first. Then each pin is asked, restricted to the type
  // when one is given.
  if (SUCCEEDED(filter->QueryInterface(iid, object))) return S_OK;
  for (const ComPtr<IPin>& pin : PinsOf(filter)) {
    if (type != nullptr && !CarriesType(pin.Get(), *type)) continue;
    if (SUCCEEDED(pin->QueryInterface(iid, object))) return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                               IBaseFilter* intermediate, IBaseFilter* sink) {
  if (source == nullptr) return E_POINTER;
  if (intermediate == nullptr && sink == nullptr) return E_INVALIDARG;
  // A graph must already be set by SetFiltergraph or made by GetFiltergraph.
  if (!m_graph) return E_UNEXPECTED;

  ComPtr<IPin> sourcePin;
  HRESULT hr = FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, sourcePin.Receive());
  // Any failure to find a free matching output pin is reported as E_FAIL.
  if (FAILED(hr)) return E_FAIL;

  ComPtr<IPin> upstream = sourcePin;
  if (intermediate != nullptr) {
    ComPtr<IPin> input;
    if (FAILED(FindPin(intermediate, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, input.Receive()))) return E_FAIL;
    hr = m_graph->Connect(sourcePin.Get(), input.Get());
    if (FAILED(hr)) return hr;
    // With only an intermediate, the stream ends at its input.
    if (sink == nullptr) return S_OK;
    // The source reference is dropped before Receive refills upstream with the intermediate's
    // first free output.
    upstream.Reset();
    if (FAILED(FindPin(intermediate, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, upstream.Receive()))) return E_FAIL;
  }
  ComPtr<IPin> sinkInput;
  // Sink is non-null here. It was checked at entry when there is no intermediate, and a null sink
  // with an intermediate returned above.
  if (FAILED(FindPin(sink, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, sinkInput.Receive()))) return E_FAIL;
  return m_graph->Connect(upstream.Get(), sinkInput.Get());
}

STDMETHODIMP CaptureGraphBuilder::ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*,
                                                REFERENCE_TIME*, WORD, WORD) {
  return E_NOTIMPL;
}

STDMETHODIMP CaptureGraphBuilder::AllocCapFile(LPCOLESTR, DWORDLONG) { return E_NOTIMPL; }

STDMETHODIMP CaptureGraphBuilder::CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*) {
  return E_NOTIMPL;
}

}  // namespace ce
