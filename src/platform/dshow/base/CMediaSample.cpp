// CMediaSample: a buffer of an allocator with its times, flags and media type.
#include <ce/dshow_base/CBaseAllocator.h>
#include <ce/dshow_base/CMediaSample.h>

#include <cstring>

// A new sample counts the whole buffer as filled. A negative length is still stored; only *phr
// reports it.
CMediaSample::CMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr, LPBYTE buffer, LONG length)
    : m_pBuffer(buffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(allocator), m_pName(name) {
  if (length < 0 && phr != nullptr) *phr = VFW_E_BUFFER_OVERFLOW;
}

// The sample frees only its attached media type; the buffer belongs to the allocator.
CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

STDMETHODIMP CMediaSample::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMediaSample || iid == IID_IMediaSample2 || iid == IID_IUnknown) {
    *object = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG left = InterlockedDecrement(&m_cRef);
  // Nothing of this object may be touched after it went home: a decommitted allocator may free it.
  if (left == 0) m_pAllocator->ReleaseBuffer(this);
  return static_cast<ULONG>(left);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_Start;
  if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
    *stop = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = m_End;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // A null start clears both times, whatever stop points to.
  if (start == nullptr) {
    m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  m_Start = *start;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (stop != nullptr) {
    m_End = *stop;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  } else {
    m_dwFlags &= ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint) {
  if (syncPoint) m_dwFlags |= AM_SAMPLE_SPLICEPOINT; else m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
  if (preroll) m_dwFlags |= AM_SAMPLE_PREROLL; else m_dwFlags &= ~AM_SAMPLE_PREROLL;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  // The data length must stay between 0 and the buffer size; for a 4096-byte buffer, 4097 gives
  // VFW_E_BUFFER_OVERFLOW.
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  // A type is reported only while the type-changed flag is set. The caller gets its own copy and
  // frees it with DeleteMediaType.
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || m_pMediaType == nullptr) {
    *type = nullptr;
    return S_FALSE;
  }
  *type = CreateMediaType(m_pMediaType);
  return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  // The old type is always freed first, so if the copy fails the sample has no type and the flag
  // is off.
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  if (type == nullptr) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(type);
  if (m_pMediaType == nullptr) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  if (discontinuity) m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY; else m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
  return S_OK;
}

// Bit of m_dwFlags of our own: the media times are set.
static constexpr DWORD kMediaTimeValid = 0x80000000;

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (start == nullptr || end == nullptr) return E_POINTER;
  if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_MediaStart;
  *end = m_MediaStart + m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (start == nullptr) {
    m_dwFlags &= ~kMediaTimeValid;
    return S_OK;
  }
  if (end == nullptr) return E_POINTER;
  if (*end < *start) return E_INVALIDARG;
  m_MediaStart = *start;
  m_MediaEnd = static_cast<LONG>(*end - *start);
  m_dwFlags |= kMediaTimeValid;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* properties) {
  if (properties == nullptr) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props{};
  // At most sizeof(AM_SAMPLE2_PROPERTIES) bytes are written; cbData tells the caller how many
  // bytes are filled.
  props.cbData = size < sizeof(props) ? size : sizeof(props);
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  // The private media-time bit is hidden from callers.
  props.dwSampleFlags = m_dwFlags & ~kMediaTimeValid;
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = m_End;
  props.dwStreamId = m_dwStreamId;
  // This is the sample's own type pointer, not a copy, so it stays valid only while the sample
  // keeps that type.
  props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(properties, &props, props.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (properties == nullptr) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props{};
  // A short input leaves the fields it does not reach at zero.
  std::memcpy(&props, properties, size < sizeof(props) ? size : sizeof(props));
  // A caller may leave the buffer pointer null, but it can't change it to another buffer.
  if (props.pbBuffer != nullptr && props.pbBuffer != m_pBuffer) return E_INVALIDARG;
  if (props.lActual < 0 || props.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  if (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  }
  m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  // The sample flags are replaced as a whole, except the private media-time bit, which only
  // SetMediaTime changes.
  m_dwFlags = (m_dwFlags & kMediaTimeValid) | props.dwSampleFlags;
  m_lActual = props.lActual;
  m_Start = props.tStart;
  m_End = props.tStop;
  m_dwStreamId = props.dwStreamId;
  return S_OK;
}

HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
  if (length < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = buffer;
  m_cbBuffer = length;
  // The new buffer counts as full, as it does in the constructor.
  m_lActual = length;
  return S_OK;
}

// This clears the state a sample carried before it is handed out again; the times are left in
// place but are no longer valid once the flags are cleared.
void CMediaSample::ResetForReuse() {
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  m_lActual = m_cbBuffer;
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
}
