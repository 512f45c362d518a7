// CTransformInputPin and CTransformOutputPin: the two pins of a transform filter.
#include <ce/dshow_base/CMediaPosition.h>
#include <ce/dshow_base/CTransformFilter.h>

#include <new>

// ---- Input -------------------------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                       LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, pinName), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  // The filter's check runs first; the base check runs only if it passes.
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  // The filter is told before the base pin drops the connection.
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = m_pTransformFilter->CheckInputType(type);
  if (hr != S_OK) return hr;
  CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
  // With the output connected, the pair is checked against the output's current type.
  if (output != nullptr && output->IsConnected()) {
    return m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
  }
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
  // The base stores the type before the filter sees it.
  HRESULT hr = CBasePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample) {
  // m_csReceive is held through both calls, so Stop, which takes it after decommitting the input,
  // waits for this sample to finish.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Any result other than S_OK from the base keeps the sample away from the filter.
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(sample);
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  // The same lock keeps end of stream behind any sample still in Receive.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  // Flushing takes m_csFilter rather than m_csReceive, so it does not wait for a Receive already
  // running.
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr ||
      !m_pTransformFilter->m_pOutput->IsConnected()) {
    return VFW_E_NOT_CONNECTED;
  }
  // The pin enters flushing before downstream is told.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  if (!IsConnected() || m_pTransformFilter->m_pOutput == nullptr ||
      !m_pTransformFilter->m_pOutput->IsConnected()) {
    return VFW_E_NOT_CONNECTED;
  }
  // The order is reversed from BeginFlush: downstream ends its flush first, then this pin leaves
  // flushing.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // The base result is ignored; only the filter's forwarding result is returned.
  CBasePin::NewSegment(start, stop, rate);
  return m_pTransformFilter->NewSegment(start, stop, rate);
}

// ---- Output ------------------------------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, pinName), m_pTransformFilter(filter) {}

CTransformOutputPin::~CTransformOutputPin() {
  // This drops the reference taken when the position object was created.
  if (m_pPosition != nullptr) m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
    // One position object is created on first demand and serves both interfaces. GetOwner() is its
    // outer unknown, and the input pin is where requests go on to upstream.
    if (m_pPosition == nullptr) {
      HRESULT hr = S_OK;
      auto* position = new (std::nothrow)
          CPosPassThru(NAME("Transform position"), GetOwner(), &hr, m_pTransformFilter->m_pInput);
      if (position == nullptr) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        delete position;
        return hr;
      }
      // The non-delegating unknown is kept with one reference, which the destructor releases.
      m_pPosition = position->GetNonDelegatingUnknown();
      m_pPosition->AddRef();
    }
    return m_pPosition->QueryInterface(iid, object);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  // The output cannot connect before the input does.
  if (input == nullptr || !input->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // A derived filter's DecideBufferSize, such as the in-place one, decides the buffer size.
  return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  // E_INVALIDARG while the input is unconnected, because no input type exists yet.
  if (input == nullptr || !input->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBasePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  // No output types are offered until the input is connected.
  if (input == nullptr || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(position, type);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter* self, Quality q) {
  HRESULT hr = m_pTransformFilter->AlterQuality(q);
  // S_FALSE from AlterQuality means the filter did not handle the message; any other result is
  // returned directly.
  if (hr != S_FALSE) return hr;
  // Not handled here: pass it upstream.
  IPin* upstream = m_pTransformFilter->m_pInput != nullptr ? m_pTransformFilter->m_pInput->GetConnected() : nullptr;
  if (upstream == nullptr) return VFW_E_NOT_FOUND;
  IQualityControl* control = nullptr;
  if (FAILED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&control)))) return VFW_E_NOT_FOUND;
  // The filter, not the pin, is given as the sender.
  hr = control->Notify(static_cast<IBaseFilter*>(m_pTransformFilter), q);
  control->Release();
  return hr;
}
