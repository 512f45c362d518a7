// The tests' own filters.
#include "TestFilters.h"

#include <cstring>
#include <thread>

namespace dshowtest {

namespace {
// Frame geometry shared by the YUY2 and YV12 helpers, the converter's output type and FillBuffer's
// time stamps; 400000 units of 100 ns is 40 ms per frame.
constexpr LONG kWidth = 32;
constexpr LONG kHeight = 16;
constexpr REFERENCE_TIME kFrameTime = 400000;

// Checks the format length as well, so callers can read a VIDEOINFOHEADER from the format block
// without running past it.
bool IsVideoInfo(const CMediaType* type) {
  return *type->Type() == MEDIATYPE_Video && *type->FormatType() == FORMAT_VideoInfo &&
         type->FormatLength() >= sizeof(VIDEOINFOHEADER);
}
}  // namespace

CMediaType Yuy2() { return harness::VideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, kFrameTime); }
CMediaType Yv12() { return harness::VideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, kFrameTime); }

// ---- Source ------------------------------------------------------------------------------------

TestStream::TestStream(TestSource* filter, LPCWSTR name, StreamScript script, HRESULT* phr)
    : CSourceStream(NAME("Test stream"), phr, filter, name), CPinCategory(PIN_CATEGORY_CAPTURE),
      m_script(std::move(script)) {}

STDMETHODIMP TestStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // Only a scripted capture pin answers for IKsPropertySet and IAMStreamConfig; other pins fall
  // through to the base class and do not expose them.
  if (m_script.capture && iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
  if (m_script.capture && iid == IID_IAMStreamConfig) {
    return GetInterface(static_cast<IAMStreamConfig*>(this), object);
  }
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Returns S_OK without looking at the type, so the offered list and the current format stay as
// scripted.
STDMETHODIMP TestStream::SetFormat(AM_MEDIA_TYPE*) { return S_OK; }

// Reports the first scripted type as the current format, matching the default the script
// describes.
STDMETHODIMP TestStream::GetFormat(AM_MEDIA_TYPE** type) {
  *type = CreateMediaType(&m_script.types.front());
  return S_OK;
}

STDMETHODIMP TestStream::GetNumberOfCapabilities(int* count, int* size) {
  *count = static_cast<int>(m_script.types.size());
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

// Indexes the same list as GetMediaType, so capability i is media type i; the caps block is
// zero-filled rather than describing a range.
STDMETHODIMP TestStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (index < 0 || index >= static_cast<int>(m_script.types.size())) return S_FALSE;
  *type = CreateMediaType(&m_script.types[static_cast<size_t>(index)]);
  std::memset(caps, 0, sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

// Runs on each start of the streaming thread, so the frame counter restarts at 0 after every Stop
// and Pause cycle.
HRESULT TestStream::OnThreadCreate() {
  ++threadsCreated;
  m_frame = 0;
  return m_script.failThreadCreate ? E_OUTOFMEMORY : S_OK;
}

HRESULT TestStream::OnThreadDestroy() {
  ++threadsDestroyed;
  return S_OK;
}

// fills and inside are raised before any hold, so a test can see a streaming thread parked inside
// FillBuffer while it waits on release.
HRESULT TestStream::FillBuffer(IMediaSample* sample) {
  ++fills;
  ++inside;
  const int frame = m_frame++;
  // The hold is checked before the fail and end cases, so a held frame can still go on to fail or
  // end the stream.
  if (frame == m_script.holdAt && m_script.release != nullptr) {
    WaitForSingleObject(m_script.release, INFINITE);
    // Linger a little: a Stop that did not wait for this thread would return meanwhile.
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  }
  HRESULT hr = S_OK;
  if (frame == m_script.failAt) {
    hr = E_FAIL;
  } else if (m_script.frames >= 0 && frame >= m_script.frames) {
    hr = S_FALSE;
  } else {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The size comes from the connected type: 1024 bytes for the 32x16 YUY2 type and 768 for YV12.
    const LONG size = harness::ImageSize(m_mt);
    std::memset(data, 0x80, static_cast<size_t>(size));
    // Byte 0 keeps only the low 8 bits of the index, so frame 256 reads as 0.
    data[0] = static_cast<BYTE>(frame);
    data[1] = 0;
    sample->SetActualDataLength(size);
    // Frame 2 is stamped 800000 to 1200000.
    REFERENCE_TIME start = frame * kFrameTime;
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
  }
  --inside;
  return hr;
}

// Only an exact match with a scripted type is accepted; a partially specified type does not match
// here.
HRESULT TestStream::CheckMediaType(const CMediaType* type) {
  for (const CMediaType& offered : m_script.types) {
    if (offered == *type) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestStream::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (static_cast<size_t>(position) >= m_script.types.size()) return VFW_S_NO_MORE_ITEMS;
  *type = m_script.types[static_cast<size_t>(position)];
  return S_OK;
}

// Asks for at least two buffers, each the size of the connected picture, and fails the connection
// when the allocator grants less.
HRESULT TestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES wanted = *request;
  wanted.cBuffers = wanted.cBuffers < 2 ? 2 : wanted.cBuffers;
  wanted.cbBuffer = harness::ImageSize(m_mt);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

TestSource::TestSource(StateLog* log, const char* tag)
    : CSource(NAME("Test source"), nullptr, GUID_NULL), m_log(log), m_tag(tag) {}

TestStream* TestSource::AddStream(LPCWSTR name, StreamScript script) {
  HRESULT hr = S_OK;
  return new TestStream(this, name, std::move(script), &hr);  // adds itself to the pin table
}

STDMETHODIMP TestSource::Stop() {
  // Each Stop, Pause and Run is logged before the base class acts, so the log order is the order
  // in which the graph called the filters. The same holds for TestInPlace and TestRenderer.
  if (m_log) m_log->Add(m_tag + ".Stop");
  return CSource::Stop();
}

STDMETHODIMP TestSource::Pause() {
  if (m_log) m_log->Add(m_tag + ".Pause");
  return CSource::Pause();
}

STDMETHODIMP TestSource::Run(REFERENCE_TIME start) {
  if (m_log) m_log->Add(m_tag + ".Run");
  return CSource::Run(start);
}

// ---- In-place transform ------------------------------------------------------------------------

TestInPlace::TestInPlace(std::vector<GUID> subtypes, StateLog* log, const char* tag)
    : CTransInPlaceFilter(NAME("Test in-place"), nullptr, GUID_NULL, nullptr), m_subtypes(std::move(subtypes)),
      m_log(log), m_tag(tag) {}

HRESULT TestInPlace::CheckInputType(const CMediaType* type) {
  // Non-video types are refused even when the subtype list is empty.
  if (*type->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (m_subtypes.empty()) return S_OK;
  for (const GUID& subtype : m_subtypes) {
    if (*type->Subtype() == subtype) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestInPlace::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Byte 1 counts the in-place filters a frame has passed: 0 from the source, 2 after two of these
  // filters, wrapping after 255.
  data[1] = static_cast<BYTE>(data[1] + 1);
  ++transformed;
  return S_OK;
}

STDMETHODIMP TestInPlace::Stop() {
  if (m_log) m_log->Add(m_tag + ".Stop");
  return CTransInPlaceFilter::Stop();
}

STDMETHODIMP TestInPlace::Pause() {
  if (m_log) m_log->Add(m_tag + ".Pause");
  return CTransInPlaceFilter::Pause();
}

STDMETHODIMP TestInPlace::Run(REFERENCE_TIME start) {
  if (m_log) m_log->Add(m_tag + ".Run");
  return CTransInPlaceFilter::Run(start);
}

// ---- Renderer ----------------------------------------------------------------------------------

TestRenderer::TestRenderer(std::vector<GUID> subtypes, StateLog* log, const char* tag) : m_log(log), m_tag(tag) {
  // Each pattern sets only the major type and the subtype, so the sink's partial match accepts any
  // format of a listed subtype; an empty list leaves accepted empty, which accepts everything.
  for (const GUID& subtype : subtypes) {
    CMediaType pattern(&MEDIATYPE_Video);
    pattern.SetSubtype(&subtype);
    accepted.push_back(pattern);
  }
}

STDMETHODIMP TestRenderer::Stop() {
  if (m_log) m_log->Add(m_tag + ".Stop");
  // The event is set before the base Stop, so a source thread held on it can leave FillBuffer
  // while the stop proceeds.
  if (setOnStop != nullptr) SetEvent(setOnStop);
  return HarnessSink::Stop();
}

STDMETHODIMP TestRenderer::Pause() {
  if (m_log) m_log->Add(m_tag + ".Pause");
  return HarnessSink::Pause();
}

STDMETHODIMP TestRenderer::Run(REFERENCE_TIME start) {
  if (m_log) m_log->Add(m_tag + ".Run");
  return HarnessSink::Run(start);
}

// ---- Converter ---------------------------------------------------------------------------------

TestConverter::TestConverter(REFCLSID classId, const GUID& output)
    : CTransformFilter(NAME("Test converter"), nullptr, classId), m_output(output) {}

// The outer unknown and phr are not used; each factory fixes the class id and output subtype pair.
CUnknown* WINAPI TestConverter::CreateYv12(LPUNKNOWN, HRESULT*) {
  return new TestConverter(CLSID_TestYuy2ToYv12, MEDIASUBTYPE_YV12);
}

CUnknown* WINAPI TestConverter::CreateRgb24(LPUNKNOWN, HRESULT*) {
  return new TestConverter(CLSID_TestYuy2ToRgb24, MEDIASUBTYPE_RGB24);
}

HRESULT TestConverter::CheckInputType(const CMediaType* type) {
  return IsVideoInfo(type) && *type->Subtype() == MEDIASUBTYPE_YUY2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TestConverter::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // Exactly one output type is offered. The YV12 type comes from Yv12(). The RGB24 type is 32x16
  // at 24 bits per pixel, which is 1536 bytes.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = m_output == MEDIASUBTYPE_YV12 ? Yv12() : harness::VideoType(MEDIASUBTYPE_RGB24, kWidth, kHeight, 24);
  return S_OK;
}

HRESULT TestConverter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  // The output must carry a readable VIDEOINFOHEADER and exactly the subtype this converter was
  // built for.
  if (CheckInputType(in) != S_OK || !IsVideoInfo(out) || *out->Subtype() != m_output) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT TestConverter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES wanted = *request;
  wanted.cBuffers = 1;
  // One buffer sized from the negotiated output type, not from the input.
  wanted.cbBuffer = harness::ImageSize(m_pOutput->CurrentMediaType());
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&wanted, &actual);
}

HRESULT TestConverter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  in->GetPointer(&from);
  out->GetPointer(&to);
  const LONG size = harness::ImageSize(m_pOutput->CurrentMediaType());
  std::memset(to, 0x10, static_cast<size_t>(size));
  // Carries the frame index and the in-place count over, so tests can follow a frame through the
  // conversion.
  to[0] = from[0];
  to[1] = from[1];
  out->SetActualDataLength(size);
  return S_OK;
}

}  // namespace dshowtest
