// CBaseFilter: state changes over the connected pins, graph membership, pin enumeration.
#include <ce/dshow_base/CBaseFilter.h>
#include <ce/dshow_base/CBasePin.h>

#include <cwchar>
#include <new>

namespace {

// Enumerates the filter's pins as they are now; VFW_E_ENUM_OUT_OF_SYNC once the pin set changed.
class CEnumPins : public ce::ComObject<IEnumPins> {
 public:
  // The enumerator holds a reference on the filter for its whole life.
  CEnumPins(CBaseFilter* filter, int position, LONG version) : filter_(filter), position_(position), version_(version) {
    filter_->AddRef();
  }
  ~CEnumPins() override { filter_->Release(); }

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    // Without a fetched pointer, a caller asking for more than one pin could not learn how many it
    // got.
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    if (fetched != nullptr) *fetched = 0;
    // The version is fixed at creation or Reset, so any change to the pin set makes the enumerator
    // fail until it is Reset.
    if (filter_->GetPinVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count && position_ < filter_->GetPinCount()) {
      CBasePin* pin = filter_->GetPin(position_++);
      // A null pin is skipped but still uses up a position.
      if (pin == nullptr) continue;
      pins[got] = pin;
      pin->AddRef();
      ++got;
    }
    if (fetched != nullptr) *fetched = got;
    // Example: 3 pins, position 1, Next(5) returns 2 pins and S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    if (filter_->GetPinVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    const int left = filter_->GetPinCount() - position_;
    // Example: 3 pins at position 1, Skip(5): left is 2, so position becomes 3 and S_FALSE is
    // returned.
    if (static_cast<LONG>(count) > left) {
      position_ = filter_->GetPinCount();
      return S_FALSE;
    }
    position_ += static_cast<int>(count);
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    // Reset also picks up the current pin version, which clears the out-of-sync state.
    version_ = filter_->GetPinVersion();
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new (std::nothrow) CEnumPins(filter_, position_, version_);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CBaseFilter* filter_;
  int position_;
  LONG version_;
};

}  // namespace

// The lock is supplied by the caller and shared with the pins; the filter does not free it.
CBaseFilter::CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID classId, HRESULT* phr)
    : CUnknown(name, outer, phr), m_clsid(classId), m_pLock(lock) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock != nullptr) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* classId) {
  if (classId == nullptr) return E_POINTER;
  *classId = m_clsid;
  return S_OK;
}

// The time-out is ignored and the stored state is returned at once.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // AddRef before Release, so setting the clock already held does not free it.
  if (clock != nullptr) clock->AddRef();
  if (m_pClock != nullptr) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  if (m_pClock != nullptr) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  // Pins are deactivated only when leaving a non-stopped state. Every connected pin is tried, the
  // first failure is returned, and the state becomes Stopped either way.
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin == nullptr || !pin->IsConnected()) continue;
      HRESULT hr = pin->Inactive();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  m_State = State_Stopped;
  return result;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated only when coming from Stopped. The first failure is returned and m_State
  // stays unchanged.
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin == nullptr || !pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Going from Stopped to Running first goes through Pause, which activates the pins.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State == State_Running) return S_OK;
  // Running is published before the pins run: an end of stream arriving meanwhile on a
  // streaming thread then either sees the running state or is seen by the pin's Run.
  m_State = State_Running;
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* pin = GetPin(i);
    if (pin == nullptr || !pin->IsConnected()) continue;
    // A failing pin returns an error with m_State already Running.
    HRESULT hr = pin->Run(start);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = new (std::nothrow) CEnumPins(this, 0, GetPinVersion());
  return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* candidate = GetPin(i);
    // Pin names must match exactly, case included.
    if (candidate != nullptr && candidate->Name() != nullptr && std::wcscmp(candidate->Name(), id) == 0) {
      *pin = candidate;
      candidate->AddRef();
      return S_OK;
    }
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->achName[0] = L'\0';
  if (m_pName != nullptr) {
    // Longer names are cut to MAX_FILTER_NAME - 1 characters and always end in a terminator.
    std::wcsncpy(info->achName, m_pName, MAX_FILTER_NAME - 1);
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
  }
  // The caller receives a reference on the graph and must release it.
  info->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  // The graph pointer is stored without a reference.
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph != nullptr) {
    // Kept without a reference: the graph holds this filter and outlives its membership.
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();
    }
  }
  // If the name copy fails, the filter has already joined the graph but is left without a name.
  delete[] m_pName;
  m_pName = nullptr;
  if (name != nullptr) {
    const size_t length = std::wcslen(name);
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (m_pName == nullptr) return E_OUTOFMEMORY;
    std::wcscpy(m_pName, name);
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) { return E_NOTIMPL; }

HRESULT CBaseFilter::StreamTime(CRefTime& streamTime) {
  if (m_pClock == nullptr) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  // Example: clock at 50,000,000 and start at 20,000,000 gives a stream time of 30,000,000, which
  // is 3 seconds in 100 ns units.
  streamTime = now - m_tStart.m_time;
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (sink == nullptr) return E_NOTIMPL;
  // For EC_COMPLETE, param2 is replaced by this filter's IBaseFilter pointer, which
  // GraphEventQueue uses to count each renderer once.
  if (eventCode == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(eventCode, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
  if (m_pGraph == nullptr) return E_NOINTERFACE;
  // The type argument is ignored; the graph reconnects the pin on its own terms.
  return m_pGraph->Reconnect(pin);
}
