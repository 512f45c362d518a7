// CBasePin: connecting two pins, media type agreement and the connection type.
#include <ce/dshow_base/CBasePin.h>

#include <cwchar>
#include <new>

namespace {

// Enumerates GetMediaType(0, 1, ...) of a pin; VFW_E_ENUM_OUT_OF_SYNC once its types changed.
class CEnumMediaTypes : public ce::ComObject<IEnumMediaTypes> {
 public:
  // The enumerator holds a reference on the pin, which in this code counts on its filter, so the
  // pin outlives the enumerator. The version is taken when the enumerator is made, so a later
  // change to the pin's type list shows up.
  CEnumMediaTypes(CBasePin* pin, int position, LONG version) : pin_(pin), position_(position), version_(version) {
    pin_->AddRef();
  }
  ~CEnumMediaTypes() override { pin_->Release(); }

  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    // Without a fetched counter the caller can't learn a short count, so only a request for one
    // item is allowed.
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    if (fetched != nullptr) *fetched = 0;
    if (pin_->GetMediaTypeVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count) {
      CMediaType type;
      // Any result other than S_OK ends the list, including VFW_S_NO_MORE_ITEMS. For count 3 with
      // two types left, two copies are returned with S_FALSE and *fetched is 2.
      if (pin_->GetMediaType(position_, &type) != S_OK) break;
      ++position_;
      // Each returned type is a new copy that the caller frees with DeleteMediaType.
      AM_MEDIA_TYPE* copy = CreateMediaType(&type);
      if (copy == nullptr) break;
      types[got++] = copy;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    if (pin_->GetMediaTypeVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
    for (ULONG i = 0; i < count; ++i) {
      CMediaType type;
      if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
      ++position_;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    version_ = pin_->GetMediaTypeVersion();
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new (std::nothrow) CEnumMediaTypes(pin_, position_, version_);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CBasePin* pin_;
  int position_;
  LONG version_;
};

// Failures of a type check that only mean "not this type".
HRESULT TypeRefusal(HRESULT hr) {
  // This is called only when a check did not return S_OK, so S_FALSE and other success codes,
  // E_FAIL and E_INVALIDARG all become VFW_E_TYPE_NOT_ACCEPTED; errors such as E_OUTOFMEMORY pass
  // through, so the caller can tell them apart from a refused type.
  if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) return VFW_E_TYPE_NOT_ACCEPTED;
  return hr;
}

}  // namespace

CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_dir(direction), m_pLock(lock), m_pFilter(filter) {
  // A missing name is allowed and stays null; QueryPinInfo and QueryId then report an empty name.
  // If the copy can't be allocated, the pin is still built and only *phr reports it.
  if (pinName != nullptr) {
    const size_t length = std::wcslen(pinName);
    m_pName = new (std::nothrow) WCHAR[length + 1];
    if (m_pName != nullptr) {
      std::wcscpy(m_pName, pinName);
    } else if (phr != nullptr) {
      *phr = E_OUTOFMEMORY;
    }
  }
}

CBasePin::~CBasePin() {
  // The pin drops its reference on the peer, if it still has one, when it is destroyed.
  if (IPin* peer = m_Connected.exchange(nullptr)) peer->Release();
  delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), object);
  if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The pin has no count of its own; each reference keeps the whole filter alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

void CBasePin::SetConnected(IPin* pin) {
  // The new peer gets its reference before the swap, so passing the current peer again can't drop
  // it to zero. The old peer is released after the lock is freed, so its Release never runs under
  // m_connectionLock.
  if (pin != nullptr) pin->AddRef();
  IPin* old;
  {
    CAutoLock lock(&m_connectionLock);
    old = m_Connected.exchange(pin);
  }
  if (old != nullptr) old->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (receivePin == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // A second connect is refused while one is still in place; the caller must Disconnect first.
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  if (type != nullptr) {
    CMediaType pattern(*type);
    // The pattern may be partial; AgreeMediaType tries it directly only if it names all three
    // GUIDs.
    return AgreeMediaType(receivePin, &pattern);
  }
  return AgreeMediaType(receivePin, nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  if (type != nullptr && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);
  // The result stays VFW_E_NO_ACCEPTABLE_TYPES unless a round fails for another reason; then the
  // last such error is returned.
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    // The receiving pin's types first, then ours (the other way with m_bTryMyTypesFirst).
    const bool mine = (round == 0) == m_bTryMyTypesFirst;
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
    // A side that can't enumerate its types is skipped, not treated as a failure.
    if (FAILED(hr) || types == nullptr) continue;
    hr = TryMediaTypes(receivePin, type, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES) failure = hr;
  }
  return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* pattern, IEnumMediaTypes* types) {
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  // Reset restarts the list and takes up the pin's current version, so types are tried from the
  // first one.
  if (FAILED(types->Reset())) return failure;
  for (;;) {
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &candidate, &fetched) != S_OK || fetched != 1) break;
    CMediaType type(*candidate);
    DeleteMediaType(candidate);
    // Types outside a partial pattern are skipped. For example, a pattern with only majortype set
    // accepts any subtype and format that has that major type.
    if (pattern != nullptr && !type.MatchesPartial(pattern)) continue;
    HRESULT hr = AttemptConnection(receivePin, &type);
    if (SUCCEEDED(hr)) return hr;
    // Remember a failure that says more than "type refused".
    if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL && hr != E_INVALIDARG) failure = hr;
  }
  return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  // The direction check and the type check come first, so nothing is marked connected for a peer
  // or type that this pin refuses.
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr == S_OK) {
    // The peer and the type are stored before the peer is asked, so CompleteConnect and the peer's
    // side see a full connection. Every failure after this point is undone below.
    SetConnected(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
      hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has already accepted, so it is told to drop its side before this pin resets its
        // own.
        receivePin->Disconnect();
      }
    }
  } else {
    hr = TypeRefusal(hr);
  }
  // Each failure comes here: the peer reference is dropped, the stored type is cleared under the
  // connection lock, and BreakConnect releases what CheckConnect or CompleteConnect took.
  SetConnected(nullptr);
  {
    CAutoLock lock(&m_connectionLock);
    m_mt.InitMediaType();
  }
  BreakConnect();
  return hr;
}

// This is the receiving side of AttemptConnection: the same checks and the same undo, but it does
// not call back to the connecting pin.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType accepted(*type);
  hr = CheckMediaType(&accepted);
  if (hr != S_OK) {
    BreakConnect();
    return TypeRefusal(hr);
  }
  SetConnected(connector);
  hr = SetMediaType(&accepted);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(connector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  SetConnected(nullptr);
  {
    CAutoLock lock2(&m_connectionLock);
    m_mt.InitMediaType();
  }
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  // A running or paused pin refuses to disconnect, whatever m_bCanReconnectWhenActive says.
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  // S_FALSE means there was nothing to disconnect. If BreakConnect fails, the pin stays connected
  // and keeps its type.
  if (m_Connected == nullptr) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  SetConnected(nullptr);
  CAutoLock lock(&m_connectionLock);
  m_mt.InitMediaType();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  CAutoLock lock(&m_connectionLock);
  IPin* peer = m_Connected;
  *pin = peer;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(&m_connectionLock);
  if (m_Connected == nullptr) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  // The copy owns its own format block, which the caller must free.
  return CopyMediaType(type, &m_mt);
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
  CAutoLock lock(&m_connectionLock);
  return m_mt.Set(*type);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(m_pFilter);
  // The caller must release the filter reference placed in PIN_INFO.
  info->pFilter->AddRef();
  info->dir = m_dir;
  info->achName[0] = L'\0';
  if (m_pName != nullptr) {
    // Names of MAX_PIN_NAME characters or more are cut to MAX_PIN_NAME - 1 and always end with a
    // terminator.
    std::wcsncpy(info->achName, m_pName, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
  }
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  const WCHAR* name = m_pName != nullptr ? m_pName : L"";
  // Room for the terminator is added; a pin without a name gets a one-character block holding only
  // the terminator. The caller frees it with CoTaskMemFree.
  const size_t bytes = (std::wcslen(name) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::wcscpy(*id, name);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  CMediaType candidate(*type);
  HRESULT hr = CheckMediaType(&candidate);
  // Errors from CheckMediaType are reported as S_FALSE too, so callers only learn yes or no.
  return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = new (std::nothrow) CEnumMediaTypes(this, 0, GetMediaTypeVersion());
  return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
  m_pQSink = sink;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION direction;
  HRESULT hr = pin->QueryDirection(&direction);
  if (FAILED(hr)) return hr;
  // Two output pins or two input pins can't be joined.
  return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  // By default the pin has no types of its own, so its enumerator is empty from position 0 on.
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}
