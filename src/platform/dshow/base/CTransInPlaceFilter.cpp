// CTransInPlaceFilter: in-place transforms with one allocator shared across the filter.
#include <ce/dshow_base/CTransInPlaceFilter.h>

#include <cstring>
#include <new>

// ---- Input -------------------------------------------------------------------------------------

CTransInPlaceInputPin::CTransInPlaceInputPin(LPCTSTR objectName, CTransInPlaceFilter* filter, HRESULT* phr,
                                             LPCWSTR pinName)
    : CTransformInputPin(objectName, filter, phr, pinName), m_pTIPFilter(filter) {}

// The input offers the downstream pin's types, so it offers nothing while the output is
// unconnected.
STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = nullptr;
  CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
  IPin* downstream = output != nullptr ? output->GetConnected() : nullptr;
  if (downstream == nullptr) return VFW_E_NOT_CONNECTED;
  return downstream->EnumMediaTypes(types);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = m_pTIPFilter->CheckInputType(type);
  if (hr != S_OK) return hr;
  CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
  IPin* downstream = output != nullptr ? output->GetConnected() : nullptr;
  // With the output connected, downstream must also accept the type, because the sample leaves on
  // the same type it arrived on.
  if (downstream != nullptr) return downstream->QueryAccept(type);
  return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
  if (output != nullptr && output->ConnectedIMemInputPin() != nullptr) {
    // Offer the downstream allocator: samples then pass straight through.
    return output->ConnectedIMemInputPin()->GetAllocator(allocator);
  }
  return CTransformInputPin::GetAllocator(allocator);
}

// When downstream takes the upstream allocator, the output pin is switched to it, both pins then
// hold the same allocator, and Receive skips the copy. The base NotifyAllocator runs in every
// case.
STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (allocator == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
  IMemInputPin* downstream = output != nullptr ? output->ConnectedIMemInputPin() : nullptr;
  if (downstream != nullptr && output->PeekAllocator() != allocator) {
    // Hand the upstream choice on; if downstream refuses, the filter copies.
    if (SUCCEEDED(downstream->NotifyAllocator(allocator, readOnly))) output->SetAllocator(allocator);
  }
  return CTransformInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
  IMemInputPin* downstream = output != nullptr ? output->ConnectedIMemInputPin() : nullptr;
  // Downstream's requirements are passed upstream; E_NOTIMPL when nothing is connected downstream.
  if (downstream != nullptr) return downstream->GetAllocatorRequirements(props);
  return E_NOTIMPL;
}

// ---- Output ------------------------------------------------------------------------------------

CTransInPlaceOutputPin::CTransInPlaceOutputPin(LPCTSTR objectName, CTransInPlaceFilter* filter, HRESULT* phr,
                                               LPCWSTR pinName)
    : CTransformOutputPin(objectName, filter, phr, pinName), m_pTIPFilter(filter) {}

// The output offers the upstream pin's types, so it offers nothing while the input is unconnected.
STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = nullptr;
  CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
  IPin* upstream = input != nullptr ? input->GetConnected() : nullptr;
  if (upstream == nullptr) return VFW_E_NOT_CONNECTED;
  return upstream->EnumMediaTypes(types);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* type) {
  // CheckInputType is applied here too, rather than a transform check, since input and output
  // types must match.
  HRESULT hr = m_pTIPFilter->CheckInputType(type);
  if (hr != S_OK) return hr;
  CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
  // Once the input is connected, only its exact current type is allowed on the output.
  if (input != nullptr && input->IsConnected() && !(input->CurrentMediaType() == *type)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (pin == nullptr || allocator == nullptr) return E_POINTER;
  CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
  IMemAllocator* upstream = input != nullptr ? input->PeekAllocator() : nullptr;
  // The upstream allocator is tried first, passing on the input's read-only flag.
  if (upstream != nullptr && SUCCEEDED(pin->NotifyAllocator(upstream, input->ReadOnly()))) {
    // The new allocator is referenced before the old one is released, and *allocator is replaced
    // only on success.
    upstream->AddRef();
    if (*allocator != nullptr) (*allocator)->Release();
    *allocator = upstream;
    return S_OK;
  }
  // Otherwise the normal negotiation runs, which leaves two allocators, so Receive copies each
  // sample.
  return CTransformOutputPin::DecideAllocator(pin, allocator);
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* allocator) {
  // Adding the reference before releasing the old one keeps the allocator alive when it is already
  // the one held; the allocator must not be null.
  allocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = allocator;
}

// ---- Filter ------------------------------------------------------------------------------------

CTransInPlaceFilter::CTransInPlaceFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID classId, HRESULT* phr,
                                         bool modifiesData)
    : CTransformFilter(name, outer, classId), m_bModifiesData(modifiesData) {}

// Both pins are created on the first call for any n. If either fails, null comes back even for a
// valid n, and an input pin already made is kept while the output is retried next time.
CBasePin* CTransInPlaceFilter::GetPin(int n) {
  if (m_pInput == nullptr) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransInPlaceInputPin(NAME("TransInPlace input pin"), this, &hr, L"Input");
    if (m_pInput == nullptr || FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  if (m_pOutput == nullptr) {
    HRESULT hr = S_OK;
    m_pOutput = new (std::nothrow) CTransInPlaceOutputPin(NAME("TransInPlace output pin"), this, &hr, L"Output");
    if (m_pOutput == nullptr || FAILED(hr)) {
      delete m_pOutput;
      m_pOutput = nullptr;
      return nullptr;
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Starts from zeros when there is no upstream allocator, or from upstream's full properties,
  // including its prefix.
  ALLOCATOR_PROPERTIES wanted{};
  IMemAllocator* upstream = m_pInput != nullptr ? m_pInput->PeekAllocator() : nullptr;
  if (upstream != nullptr) {
    HRESULT hr = upstream->GetProperties(&wanted);
    if (FAILED(hr)) return hr;
  }
  // Each field takes the larger of upstream and request, and then at least 1. For upstream 4 ×
  // 1000 and a request of 2 × 4096 with align 0, this asks for 4 buffers of 4096 bytes with align
  // 1.
  if (wanted.cBuffers < request->cBuffers) wanted.cBuffers = request->cBuffers;
  if (wanted.cbBuffer < request->cbBuffer) wanted.cbBuffer = request->cbBuffer;
  if (wanted.cbAlign < request->cbAlign) wanted.cbAlign = request->cbAlign;
  if (wanted.cBuffers <= 0) wanted.cBuffers = 1;
  if (wanted.cbBuffer <= 0) wanted.cbBuffer = 1;
  if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator that grants fewer or smaller buffers than asked for fails the negotiation.
  if (actual.cBuffers < wanted.cBuffers || actual.cbBuffer < wanted.cbBuffer) return E_FAIL;
  return S_OK;
}

BOOL CTransInPlaceFilter::UsingDifferentAllocators() const {
  IMemAllocator* in = m_pInput != nullptr ? m_pInput->PeekAllocator() : nullptr;
  IMemAllocator* out = m_pOutput != nullptr ? m_pOutput->PeekAllocator() : nullptr;
  // Compares pointers only; both null counts as sharing.
  return in != out;
}

IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* source) {
  IMediaSample* copy = nullptr;
  // The output buffer comes with times and flags taken from the input sample's properties.
  if (FAILED(InitializeOutputSample(source, &copy))) return nullptr;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  source->GetPointer(&from);
  copy->GetPointer(&to);
  // Only the valid data length is copied, and a copy that would overflow the output buffer gives
  // null.
  const LONG length = source->GetActualDataLength();
  if (length > copy->GetSize()) {
    copy->Release();
    return nullptr;
  }
  std::memcpy(to, from, static_cast<size_t>(length));
  copy->SetActualDataLength(length);
  AM_MEDIA_TYPE* type = nullptr;
  // S_OK means the sample carries a changed media type, which the copy must carry too.
  if (source->GetMediaType(&type) == S_OK) {
    copy->SetMediaType(type);
    DeleteMediaType(type);
  }
  return copy;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
  // Samples that are not media data are delivered untouched.
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  IMediaSample* work = sample;
  // A copy is made when the pins use different allocators, or when the transform writes and the
  // upstream buffer is read-only.
  if (UsingDifferentAllocators() || (m_bModifiesData && InputPin()->ReadOnly())) {
    work = Copy(sample);
    if (work == nullptr) return E_UNEXPECTED;
  } else {
    // The added reference lets the single Release below serve both branches.
    work->AddRef();
  }
  HRESULT hr = Transform(work);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(work);
    m_bSampleSkipped = false;
  } else if (hr == S_FALSE) {
    // S_FALSE drops the sample; InitializeOutputSample reads this flag when the next sample is
    // copied.
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  work->Release();
  return hr;
}
