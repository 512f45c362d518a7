// CBaseOutputPin: allocator choice and delivery downstream.
#include <ce/dshow_base/CBaseAllocator.h>
#include <ce/dshow_base/CBaseOutputPin.h>

#include <new>

// Only the pin name and the output direction are passed on; the allocator and the input pin
// interface stay empty until a connection sets them.
CBaseOutputPin::CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

// Both members hold one reference each, taken in CheckConnect and DecideAllocator; BreakConnect
// drops them earlier and clears them, so nothing is released twice here.
CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  if (m_pInputPin != nullptr) m_pInputPin->Release();
}

// The base check refuses a peer of the same direction first; only then is the peer asked for
// IMemInputPin, which Receive needs for delivery.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  IMemInputPin* input = nullptr;
  if (FAILED(pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)))) return VFW_E_NO_TRANSPORT;
  // A reference cached by an earlier attempt is dropped before it is overwritten, so a retry with
  // another type or peer does not leak it.
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = input;
  return S_OK;
}

// Runs only after the peer has accepted the connection, so the allocator is chosen together with
// the peer that will receive the buffers.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    // A committed allocator would keep its buffers: give them back first.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

// The input pin's own allocator is tried first; if it is missing, or sizing or NotifyAllocator
// fails, a CMemAllocator from InitAllocator is tried with the same steps. On success the caller
// owns the one reference in *allocator.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (pin == nullptr || allocator == nullptr) return E_POINTER;
  if (*allocator != nullptr) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  // An alignment of 0 would be invalid for the allocator, so it becomes 1, meaning no alignment
  // demand.
  if (props.cbAlign == 0) props.cbAlign = 1;

  IMemAllocator* candidate = nullptr;
  HRESULT hr = pin->GetAllocator(&candidate);
  if (SUCCEEDED(hr) && candidate != nullptr) {
    hr = DecideBufferSize(candidate, &props);
    // FALSE tells the input pin that samples from this allocator may be written to, not just read.
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate, FALSE);
    if (SUCCEEDED(hr)) {
      *allocator = candidate;
      return S_OK;
    }
    candidate->Release();
    candidate = nullptr;
  }

  hr = InitAllocator(&candidate);
  if (FAILED(hr)) return hr;
  // DecideBufferSize may have changed props during the first try, so the requirements are read
  // again before the second allocator is sized.
  props = ALLOCATOR_PROPERTIES{};
  pin->GetAllocatorRequirements(&props);
  if (props.cbAlign == 0) props.cbAlign = 1;
  hr = DecideBufferSize(candidate, &props);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate, FALSE);
  if (FAILED(hr)) {
    candidate->Release();
    return hr;
  }
  *allocator = candidate;
  return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  // The allocator gets no outer object, and its constructor reports failure only through hr, so
  // both the null pointer and hr are checked.
  auto* own = new (std::nothrow) CMemAllocator(NAME("Output pin allocator"), nullptr, &hr);
  if (own == nullptr) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete own;
    return hr;
  }
  // The interface pointer returned by this query is the reference handed to the caller.
  return own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  // There is no allocator before CompleteConnect or after BreakConnect. Active must commit it
  // before GetBuffer can hand out samples.
  if (m_pAllocator == nullptr) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Samples go to the IMemInputPin cached in CheckConnect, while the stream notifications below go
// through the IPin in m_Connected.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  IPin* peer = m_Connected;
  return peer != nullptr ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* peer = m_Connected;
  return peer != nullptr ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* peer = m_Connected;
  return peer != nullptr ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin* peer = m_Connected;
  return peer != nullptr ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// Committing allocates the buffers when streaming starts, and Inactive gives them back when it
// stops.
HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  // The error flag is cleared even when there is no allocator, so a later run starts without an
  // old error.
  m_bRunTimeError = false;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}
