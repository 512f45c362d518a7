// FilterGraph: membership of filters, names, enumeration and direct connections.
#include "FilterGraph.h"

#include <ce/files.h>

#include <cwchar>
#include <new>

namespace ce {

namespace {

// A snapshot of the graph's filters, in order of addition.
class FilterEnumerator : public ComObject<IEnumFilters> {
 public:
  // Takes ownership of a snapshot of the filter list; position is the index of the next filter to
  // hand out, so Clone can pass its own position and the copy carries on from the same place.
  FilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters, size_t position)
      : filters_(std::move(filters)), position_(position) {}

  // Hands out up to count filters, each with its own AddRef, and returns S_FALSE when fewer are
  // left. For example, with 3 filters at position 2, Next(2) fills one slot, sets fetched to 1 and
  // returns S_FALSE. A null fetched is accepted only when count is at most 1.
  STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    if (filters == nullptr) return E_POINTER;
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count && position_ < filters_.size()) {
      filters[got] = filters_[position_++].Get();
      filters[got]->AddRef();
      ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  // Overshooting clamps to the end: with 3 filters at position 2, Skip(5) leaves position at 3 and
  // returns S_FALSE.
  STDMETHODIMP Skip(ULONG count) override {
    position_ += count;
    if (position_ > filters_.size()) {
      position_ = filters_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  // The vector is copied, so the clone holds its own references and keeps them after this
  // enumerator goes away.
  STDMETHODIMP Clone(IEnumFilters** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new (std::nothrow) FilterEnumerator(filters_, position_);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<ComPtr<IBaseFilter>> filters_;
  size_t position_;
};

// Querying IID_IUnknown gives the object's COM identity, so a filter pointer and the owner
// reported by one of its pins compare equal. The result is null for a null object or a failed
// query.
ComPtr<IUnknown> IdentityOf(IUnknown* object) {
  ComPtr<IUnknown> identity;
  if (object != nullptr) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Receive()));
  return identity;
}

}  // namespace

// QueryInterface adds a reference and Release then drops the one from construction. If the query
// fails, that Release leaves the object without references.
HRESULT FilterGraph::Create(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* graph = new (std::nothrow) FilterGraph();
  if (graph == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = graph->QueryInterface(iid, object);
  graph->Release();
  return hr;
}

// Stop runs first, so filters are stopped and their streaming threads have left before any pins
// are cut. Removing from the back keeps the indices of the remaining entries valid.
FilterGraph::~FilterGraph() {
  Stop();
  CAutoLock lock(&m_lock);
  // Connected pins hold references on each other's filters: cut every link before letting go.
  while (!m_filters.empty()) RemoveFilterLocked(static_cast<int>(m_filters.size()) - 1);
}

// Linear search by identity pointer; -1 when the object is not in the graph.
int FilterGraph::IndexOf(IUnknown* identity) {
  for (size_t i = 0; i < m_filters.size(); ++i) {
    if (m_filters[i].identity.Get() == identity) return static_cast<int>(i);
  }
  return -1;
}

// -1 both when the pin reports no owner and when its owner belongs to another graph or none.
int FilterGraph::IndexOfPinOwner(IPin* pin) {
  ComPtr<IBaseFilter> owner = OwnerOf(pin);
  if (!owner) return -1;
  return IndexOf(IdentityOf(owner.Get()).Get());
}

// Keeps room for a five-character " NNNN" suffix plus the terminator. If "Tee" is taken, the
// result is "Tee 0001", then "Tee 0002". When all 9999 suffixes are taken, the bare base comes
// back and the name repeats.
std::wstring FilterGraph::UniqueName(const std::wstring& wanted) {
  std::wstring base = wanted.substr(0, MAX_FILTER_NAME - 6);
  auto taken = [&](const std::wstring& name) {
    for (const Entry& e : m_filters) {
      if (e.name == name) return true;
    }
    return false;
  };
  if (!taken(base)) return base;
  for (int n = 1; n < 10000; ++n) {
    wchar_t suffix[8];
    std::swprintf(suffix, 8, L" %04d", n);
    if (!taken(base + suffix)) return base + suffix;
  }
  return base;
}

// A filter already in the graph gives E_FAIL. JoinFilterGraph runs before the entry is stored, so
// a filter that refuses to join is not added. An empty wanted name becomes "Filter" and still
// returns S_OK when it is suffixed; any other renaming, truncation included, returns
// VFW_S_DUPLICATE_NAME.
HRESULT FilterGraph::AddFilterLocked(IBaseFilter* filter, const std::wstring& wanted) {
  ComPtr<IUnknown> identity = IdentityOf(filter);
  if (!identity) return E_NOINTERFACE;
  if (IndexOf(identity.Get()) >= 0) return E_FAIL;
  std::wstring name = UniqueName(wanted.empty() ? std::wstring(L"Filter") : wanted);
  HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph*>(this), name.c_str());
  if (FAILED(hr)) return hr;
  m_filters.push_back(Entry{ComPtr<IBaseFilter>(filter), identity, name});
  return wanted.empty() || name == wanted ? S_OK : VFW_S_DUPLICATE_NAME;
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (filter == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  return AddFilterLocked(filter, name != nullptr ? std::wstring(name) : std::wstring());
}

// The entry is copied so the filter stays referenced while it is stopped, unlinked and told it has
// left. The GetState call waits zero milliseconds. The peer end is cut before the filter's own
// pin. The index must be in range.
HRESULT FilterGraph::RemoveFilterLocked(int index) {
  Entry entry = m_filters[static_cast<size_t>(index)];
  FILTER_STATE state = State_Stopped;
  if (SUCCEEDED(entry.filter->GetState(0, &state)) && state != State_Stopped) entry.filter->Stop();
  // A filter leaves unconnected: both ends of each of its links are cut.
  for (const ComPtr<IPin>& pin : PinsOf(entry.filter.Get())) {
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  entry.filter->JoinFilterGraph(nullptr, nullptr);
  m_filters.erase(m_filters.begin() + index);
  return S_OK;
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (filter == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  int index = IndexOf(IdentityOf(filter).Get());
  if (index < 0) return VFW_E_NOT_FOUND;
  return RemoveFilterLocked(index);
}

// The snapshot is taken under the graph lock, so filters added or removed later do not change what
// this enumerator returns.
STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (filters == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  std::vector<ComPtr<IBaseFilter>> snapshot;
  for (const Entry& e : m_filters) snapshot.push_back(e.filter);
  *filters = new (std::nothrow) FilterEnumerator(std::move(snapshot), 0);
  return *filters != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Compares exactly against the name assigned at AddFilter, which may carry a numeric suffix;
// *filter stays null when nothing matches.
STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
  if (name == nullptr || filter == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  *filter = nullptr;
  for (const Entry& e : m_filters) {
    if (e.name == name) {
      *filter = e.filter.Get();
      (*filter)->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// Checks only membership and direction; negotiating the connection, with a null type meaning any
// type, is left to the output pin's Connect.
STDMETHODIMP FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (out == nullptr || in == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (IndexOfPinOwner(out) < 0 || IndexOfPinOwner(in) < 0) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return out->Connect(in, type);
}

// Works from either end of a link. The current media type is tried first; if that fails, or the
// type cannot be read, any type is tried. For example, given an input pin, out becomes its peer.
// FreeMediaType releases the format block filled in by ConnectionMediaType.
STDMETHODIMP FilterGraph::Reconnect(IPin* pin) {
  if (pin == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  ComPtr<IPin> peer;
  if (FAILED(pin->ConnectedTo(peer.Receive())) || !peer) return VFW_E_NOT_CONNECTED;
  IPin* out = DirectionOf(pin) == PINDIR_OUTPUT ? pin : peer.Get();
  IPin* in = out == pin ? peer.Get() : pin;
  AM_MEDIA_TYPE type{};
  const bool haveType = SUCCEEDED(out->ConnectionMediaType(&type));
  in->Disconnect();
  out->Disconnect();
  HRESULT hr = haveType ? out->Connect(in, &type) : E_FAIL;
  if (FAILED(hr)) hr = out->Connect(in, nullptr);
  if (haveType) FreeMediaType(type);
  return hr;
}

// Cuts only the given pin's side of the link; the peer keeps its own side until it is disconnected
// as well.
STDMETHODIMP FilterGraph::Disconnect(IPin* pin) {
  if (pin == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  return pin->Disconnect();
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() { return S_OK; }

STDMETHODIMP FilterGraph::Render(IPin*) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }

// A missing file gives VFW_E_NOT_FOUND; an existing one gives VFW_E_UNKNOWN_FILE_TYPE. In both
// cases *filter stays null.
STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) {
  if (fileName == nullptr || filter == nullptr) return E_POINTER;
  *filter = nullptr;
  // No file source filters exist on this platform.
  if (GetFileAttributesW(fileName) == INVALID_FILE_ATTRIBUTES) return VFW_E_NOT_FOUND;
  return VFW_E_UNKNOWN_FILE_TYPE;
}

STDMETHODIMP FilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }

STDMETHODIMP FilterGraph::Abort() { return S_OK; }

STDMETHODIMP FilterGraph::ShouldOperationContinue() { return S_OK; }

// No type information is offered, so the IDispatch interfaces cannot be driven by name.
STDMETHODIMP FilterGraph::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP FilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

}  // namespace ce
