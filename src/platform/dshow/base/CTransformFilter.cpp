// CTransformFilter: state changes and the copy transform of a two-pin filter.
#include <ce/dshow_base/CTransformFilter.h>

#include <cwchar>
#include <new>

CTransformFilter::CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID classId)
    : CBaseFilter(name, outer, &m_csFilter, classId) {}

CTransformFilter::~CTransformFilter() {
  // The output pin's destructor releases its position object.
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  if (m_pInput == nullptr) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin(NAME("Transform input pin"), this, &hr, L"XForm In");
    if (m_pInput == nullptr || FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  if (m_pOutput == nullptr) {
    HRESULT hr = S_OK;
    m_pOutput = new (std::nothrow) CTransformOutputPin(NAME("Transform output pin"), this, &hr, L"XForm Out");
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

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  for (int i = 0; i < 2; ++i) {
    CBasePin* candidate = GetPin(i);
    // Names are matched exactly and case-sensitively, and only pins 0 and 1 are searched; GetPin
    // may create them here. The caller owns the added reference.
    if (candidate != nullptr && candidate->Name() != nullptr && std::wcscmp(candidate->Name(), id) == 0) {
      *pin = candidate;
      candidate->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // With either pin unconnected, only the state changes; streaming was never started.
  if (m_pInput == nullptr || !m_pInput->IsConnected() || m_pOutput == nullptr || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Decommit the input first, so that an upstream thread waiting for a buffer lets go ...
  m_pInput->Inactive();
  // ... then wait for the sample in progress to leave.
  CAutoLock receive(&m_csReceive);
  // m_csReceive is still held here, so StopStreaming cannot overlap a Receive.
  m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  // If StopStreaming fails, the state is left unchanged.
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) {
    // Nothing to do.
  } else if (m_pInput == nullptr || !m_pInput->IsConnected()) {
    // No input will ever come: downstream gets its end of stream now.
    if (m_pOutput != nullptr && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      // m_bEOSDelivered limits this to one end of stream until Stop clears it.
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (m_pOutput == nullptr || !m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    // Only a change from Stopped starts streaming; going from Running to Paused skips it. The
    // receive lock keeps StartStreaming apart from any Receive.
    if (m_State == State_Stopped) {
      CAutoLock receive(&m_csReceive);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  // Skip and quality flags are cleared on every Pause, whichever branch ran.
  m_bSampleSkipped = false;
  m_bQualityChanged = false;
  return hr;
}

// The copy transform must be supplied by a derived filter; this version always fails.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample) {
  AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // After a skipped sample, the allocator is told the previous frame was dropped, and a sample
  // without a splice point is flagged as not a sync point.
  DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, flags);
  if (FAILED(hr)) return hr;
  if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) {
    REFERENCE_TIME start = props->tStart;
    REFERENCE_TIME stop = props->tStop;
    // The stop time is passed only when the input marked it valid.
    out->SetTime(&start, (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
  }
  out->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
  // A skipped sample also forces the discontinuity flag, so downstream can tell a gap was left.
  out->SetDiscontinuity((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 || m_bSampleSkipped);
  out->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  LONGLONG mediaStart, mediaEnd;
  // Media times are copied only when the input sample has them.
  if (sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) out->SetMediaTime(&mediaStart, &mediaEnd);
  *outSample = out;
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  // Samples that are not media data bypass the transform.
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
    m_bSampleSkipped = false;
  } else if (hr == S_FALSE) {
    // Dropped: the next delivered sample is marked as a discontinuity.
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  // With no output pin, end of stream is dropped and reported as success.
  if (m_pOutput == nullptr) return S_OK;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() { return m_pOutput != nullptr ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CTransformFilter::EndFlush() { return m_pOutput != nullptr ? m_pOutput->DeliverEndFlush() : S_OK; }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // An unconnected output skips the new segment and reports success.
  if (m_pOutput == nullptr || !m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->DeliverNewSegment(start, stop, rate);
}
