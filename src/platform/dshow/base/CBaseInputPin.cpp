// CBaseInputPin: the receiving side of IMemInputPin.
#include <ce/dshow_base/CBaseAllocator.h>
#include <ce/dshow_base/CBaseInputPin.h>

#include <new>

CBaseInputPin::CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
  return CBasePin::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The pin's own allocator is created only when none is held, and kept until NotifyAllocator
  // replaces it or BreakConnect drops it.
  if (m_pAllocator == nullptr) {
    HRESULT hr = S_OK;
    auto* own = new (std::nothrow) CMemAllocator(NAME("Input pin allocator"), nullptr, &hr);
    if (own == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete own;
      return hr;
    }
    // m_pAllocator receives its reference through this query.
    hr = own->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
    if (FAILED(hr)) return hr;
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  // AddRef before Release, so passing the allocator already held does not free it.
  allocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  // The order sets the result: stopped gives VFW_E_WRONG_STATE, then flushing gives S_FALSE, then
  // a run-time error gives VFW_E_RUNTIME_ERROR.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // Any result other than S_OK, including S_FALSE while flushing, is returned without the sample
  // being read.
  if (hr != S_OK) return hr;

  // Cleared for each sample; the properties gathered here stay in the member after Receive
  // returns.
  m_SampleProps = AM_SAMPLE2_PROPERTIES{};
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    sample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    // Without IMediaSample2, the properties are built from IMediaSample calls. This path never
    // sets AM_SAMPLE_TYPECHANGED or pMediaType.
    m_SampleProps.cbData = sizeof(m_SampleProps);
    m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
    // Only S_OK from GetTime marks both start and stop as valid.
    if (sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop) == S_OK) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    }
    if (sample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (sample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    m_SampleProps.lActual = sample->GetActualDataLength();
    m_SampleProps.cbBuffer = sample->GetSize();
    sample->GetPointer(&m_SampleProps.pbBuffer);
  }

  // The type check runs only when the flag is set and a type is attached.
  if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType != nullptr) {
    CMediaType changed(*m_SampleProps.pMediaType);
    if (CheckMediaType(&changed) != S_OK) {
      // A type this pin cannot take ends the stream.
      m_bRunTimeError = true;
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  // Stops at the first result other than S_OK. Example: count 3, second sample gets S_FALSE, so
  // processed is 1 and S_FALSE is returned.
  while (*processed < count) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  // The result is S_OK if any connected output's peer may block or has no IMemInputPin. It is
  // S_FALSE only when every connected peer answers S_FALSE. A filter with no output pins answers
  // S_OK.
  int outputs = 0;
  for (int i = 0; i < m_pFilter->GetPinCount(); ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    PIN_DIRECTION direction;
    if (pin == nullptr || FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
    ++outputs;
    IPin* peer = pin->GetConnected();
    // An unconnected output still counts as an output but does not decide the answer. Example: one
    // unconnected output and one whose peer says S_FALSE gives S_FALSE.
    if (peer == nullptr) continue;
    IMemInputPin* input = nullptr;
    if (SUCCEEDED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)))) {
      HRESULT hr = input->ReceiveCanBlock();
      input->Release();
      if (hr != S_FALSE) return S_OK;
    } else {
      return S_OK;
    }
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = false;
  // Ending a flush also clears a run-time error, so streaming can resume.
  m_bRunTimeError = false;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return S_OK; }

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    // Decommitted before release so that a deferred decommit completes as outstanding samples come
    // back.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  // The run-time error is cleared even when there is no allocator, but in that case the flushing
  // flag stays set.
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  m_bFlushing = false;
  return m_pAllocator->Decommit();
}
