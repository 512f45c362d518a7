// CSampleGrabber: accepted-type negotiation, rotation in the sample's buffer and the callback.
#include "SampleGrabber.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CameraDriver.h"
#include "Log.h"
#include "Profiler.h"
#include "Util.h"

namespace {

constexpr int kGrabberSection = 4;    // "SampleGrabber     "
constexpr int kTransformSection = 5;  // "  Transform       "

std::string GuidName(const GUID& guid) {
  wchar_t buffer[64];
  return Util::ApiStringToCp1251(GuidToText(buffer, guid));
}

bool IsPacked16(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YVYU || subtype == MEDIASUBTYPE_UYVY ||
         subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB565;
}

}  // namespace

// ---- Input pin ---------------------------------------------------------------------------------

SampleGrabberInputPin::SampleGrabberInputPin(CSampleGrabber* filter, HRESULT* phr)
    : CTransInPlaceInputPin(NAME("SampleGrabberInputPin"), filter, phr, L"Input"), m_pGrabber(filter) {}

// Position 0 is the only type offered; a negative position is an error and any higher position
// ends the list. The copy is taken under the filter lock because SetAcceptedMediaType may replace
// the accepted type from the control thread.
HRESULT SampleGrabberInputPin::GetMediaType(int position, CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  CAutoLock lock(&m_pGrabber->m_Lock);
  *type = m_pGrabber->m_mtAccept;
  return S_OK;
}

// Once the output is connected, the in-place base lists the downstream pin's types; until then the
// plain pin list is built from GetMediaType, so it holds only the accepted type.
STDMETHODIMP SampleGrabberInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  CTransInPlaceOutputPin* output = m_pGrabber->OutputPin();
  if (output != nullptr && output->IsConnected()) return CTransInPlaceInputPin::EnumMediaTypes(types);
  return CBasePin::EnumMediaTypes(types);
}

HRESULT SampleGrabberInputPin::SetMediaType(const CMediaType* type) {
  typeChanged = true;
  return CTransInPlaceInputPin::SetMediaType(type);
}

// ---- Filter ------------------------------------------------------------------------------------

CSampleGrabber::CSampleGrabber(LPUNKNOWN outer, HRESULT* phr)
    : CTransInPlaceFilter(NAME("SampleGrabber"), outer, CLSID_SampleGrabber, phr) {
  // Both pins report into this one result, so a failure from either reaches *phr; when the input
  // pin cannot be allocated the output pin is never made.
  HRESULT hr = S_OK;
  m_pInput = new (std::nothrow) SampleGrabberInputPin(this, &hr);
  if (m_pInput == nullptr) {
    if (phr != nullptr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_pOutput = new (std::nothrow) CTransInPlaceOutputPin(NAME("SampleGrabber output pin"), this, &hr, L"Output");
  if (m_pOutput == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CSampleGrabber::~CSampleGrabber() = default;

STDMETHODIMP CSampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISampleGrabberControl) {
    if (ppv == nullptr) return E_POINTER;
    return GetInterface(static_cast<ISampleGrabberControl*>(this), ppv);
  }
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Checked in the order major type, subtype, format type. For example, an accepted type of video
// with a null subtype lets every video subtype and format through but turns audio away.
HRESULT CSampleGrabber::CheckInputType(const CMediaType* pmt) {
  CAutoLock lock(&m_Lock);
  if (pmt == nullptr) return E_POINTER;
  LOGV("Grabber media check: type - %s, subtype - %s, format - %s", GuidName(pmt->majortype),
       GuidName(pmt->subtype), GuidName(pmt->formattype));

  // The first null GUID of the accepted type accepts whatever follows it.
  bool accepted;
  if (m_mtAccept.majortype == GUID_NULL) {
    accepted = true;
  } else if (m_mtAccept.majortype != pmt->majortype) {
    accepted = false;
  } else if (m_mtAccept.subtype == GUID_NULL) {
    accepted = true;
  } else if (m_mtAccept.subtype != pmt->subtype) {
    accepted = false;
  } else {
    accepted = m_mtAccept.formattype == GUID_NULL || m_mtAccept.formattype == pmt->formattype;
  }
  if (!accepted) return VFW_E_INVALID_MEDIA_TYPE;

  LOGI("Selected grabber media type - %s, subtype - %s, format - %s", GuidName(pmt->majortype),
       GuidName(pmt->subtype), GuidName(pmt->formattype));
  return S_OK;
}

HRESULT CSampleGrabber::Receive(IMediaSample* pSample) {
  Profiler::ScopeTimer timer(kGrabberSection);
  if (pSample == nullptr) return E_POINTER;
  // Samples that are not media data, such as stream control samples, skip the transform and
  // callback and are passed straight on when something is connected downstream.
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) {
    return m_pOutput->IsConnected() ? m_pOutput->Deliver(pSample) : S_OK;
  }

  // A sample from an allocator downstream does not know, or one we may not write, is copied.
  IMediaSample* work = pSample;
  // Either branch leaves work holding one reference of its own, which the Release below gives back
  // whether or not the sample was delivered.
  if (UsingDifferentAllocators() || (m_bModifiesData && InputPin()->ReadOnly())) {
    work = Copy(pSample);
    if (work == nullptr) return E_UNEXPECTED;
  } else {
    work->AddRef();
  }

  HRESULT hr;
  {
    Profiler::ScopeTimer transform(kTransformSection);
    hr = Transform(work);
  }
  // Only S_OK is delivered: an S_FALSE from the callback drops the sample and returns S_FALSE
  // upstream, and an error returns the error.
  if (hr == S_OK) hr = m_pOutput->Deliver(work);
  work->Release();
  return hr;
}

HRESULT CSampleGrabber::RotateFrame(IMediaSample* sample, const CMediaType& type) {
  const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  const int w = info->bmiHeader.biWidth;
  // A bottom-up bitmap has a negative height; the absolute value gives the row count.
  const int h = std::abs(info->bmiHeader.biHeight);
  const bool packed = IsPacked16(type.subtype);
  if (!packed && type.subtype != MEDIASUBTYPE_YV12) {
    CHECK_MSG(false, "Unsupported rotator format");
    return E_FAIL;
  }

  // The last byte a rotation touches must lie inside the sample: a short one passes unturned.
  const int64_t planeBytes = int64_t{w} * h;
  const int64_t chromaBytes = int64_t{w / 2} * (h / 2);
  // For 640 x 480, a packed format needs 640*480*2 = 614400 bytes; YV12 needs 307200*5/4 = 384000
  // plus 320*240 = 76800, so 460800 bytes, the luma plane followed by two quarter-size chroma
  // planes.
  const int64_t needed = packed ? planeBytes * 2 : planeBytes * 5 / 4 + chromaBytes;
  const LONG length = sample->GetActualDataLength();
  BYTE* buffer = nullptr;
  // A bad size, a missing buffer or a short sample is logged and passed on unturned with S_OK, so
  // it is still delivered.
  if (w <= 0 || h <= 0 || FAILED(sample->GetPointer(&buffer)) || buffer == nullptr || length < needed) {
    LOGW("Sample of %d bytes is too short for a %d x %d frame; passed on unrotated", static_cast<int>(length), w, h);
    return S_OK;
  }

  // The rotator may swap width and height; each plane keeps its byte count.
  auto turn = [this](BYTE* plane, int width, int height, int bits, size_t bytes) {
    rotator.Rotate(plane, width, height, bits);
    // The byte count stays the same when width and height swap, so the turned plane fits back into
    // its old place.
    if (rotator.output != plane) memcpy(plane, rotator.output, bytes);
  };
  if (packed) {
    CHECK_MSG(!rotator.IsAspectInversionNeeded(), "Aspect inversion is not supported for anything but YV12");
    // A packed format is turned as one plane of 16-bit pixels, which keeps each pair of pixels
    // together.
    turn(buffer, w, h, 16, static_cast<size_t>(planeBytes * 2));
  } else {
    turn(buffer, w, h, 8, static_cast<size_t>(planeBytes));
    // The two chroma planes begin at planeBytes and planeBytes*5/4; with odd sizes, w/2 and h/2
    // round down, matching chromaBytes.
    turn(buffer + planeBytes, w / 2, h / 2, 8, static_cast<size_t>(chromaBytes));
    turn(buffer + planeBytes * 5 / 4, w / 2, h / 2, 8, static_cast<size_t>(chromaBytes));
  }
  return S_OK;
}

HRESULT CSampleGrabber::Transform(IMediaSample* pMediaSample) {
  CAutoLock lock(&m_Lock);
  if (pMediaSample == nullptr) return E_POINTER;

  const CMediaType& type = m_pInput->CurrentMediaType();
  // The format block must be at least a VIDEOINFOHEADER before RotateFrame reads it as one.
  if (type.Format() != nullptr && type.FormatLength() >= sizeof(VIDEOINFOHEADER) && m_autorotation &&
      AutoRotator::IsRotationNeeded()) {
    HRESULT hr = RotateFrame(pMediaSample, type);
    if (FAILED(hr)) return hr;
  }

  if (m_callback == nullptr) return S_OK;
  // A sample without times reads 0 for both.
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // A GetTime failure may leave start or stop partly written, so both are reset to 0.
  if (FAILED(pMediaSample->GetTime(&start, &stop))) start = stop = 0;
  // Adding the input pin's current start time puts the times on the segment's scale rather than
  // the sample's own.
  start += m_pInput->CurrentStartTime();
  stop += m_pInput->CurrentStartTime();
  const HRESULT hr = m_callback(pMediaSample, &start, &stop, GrabberInput()->typeChanged);
  // Cleared whatever the callback returns, so only the first callback after a type change sees
  // true.
  GrabberInput()->typeChanged = false;
  return hr;
}

STDMETHODIMP CSampleGrabber::SetAutorotation(bool on) {
  m_autorotation = on;
  return S_OK;
}

STDMETHODIMP CSampleGrabber::SetAcceptedMediaType(const AM_MEDIA_TYPE* type, bool /*flag*/) {
  CAutoLock lock(&m_Lock);
  if (type == nullptr) {
    m_mtAccept = CMediaType();
  } else {
    // The CMediaType assignment copies the format block, so the caller keeps ownership of its own
    // type.
    m_mtAccept = *type;
  }
  return S_OK;
}

STDMETHODIMP CSampleGrabber::GetAcceptedMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(&m_Lock);
  return CopyMediaType(type, &m_mtAccept);
}

STDMETHODIMP CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  // No lock: the pin guards its connection type itself, and the preview tap asks from inside the
  // callback while a stop may hold the filter lock.
  return m_pInput->ConnectionMediaType(type);
}

STDMETHODIMP CSampleGrabber::SetCallback(SampleCallback callback) {
  CAutoLock lock(&m_Lock);
  m_callback = callback;
  return S_OK;
}

STDMETHODIMP CSampleGrabber::SetDeliveryBuffer(ALLOCATOR_PROPERTIES, BYTE*) { return E_NOTIMPL; }

ISampleGrabberControl* CreateSampleGrabber() {
  HRESULT hr = S_OK;
  // Any construction failure in hr is handled below: the interface is not queried, and the
  // reference is released.
  CSampleGrabber* filter = new (std::nothrow) CSampleGrabber(nullptr, &hr);
  if (filter == nullptr) return nullptr;
  // The creation reference, given up once the interface holds its own.
  filter->NonDelegatingAddRef();
  ISampleGrabberControl* control = nullptr;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_ISampleGrabberControl, reinterpret_cast<void**>(&control));
  // When the query succeeded the interface keeps the filter at one reference; otherwise the count
  // drops to zero and the filter deletes itself, and null is returned.
  filter->NonDelegatingRelease();
  return control;
}
