// CVideoCapturePin: format negotiation, stream configuration and the live buffer loop.
#include "CVideoCapturePin.h"

#include "CVideoCaptureFilter.h"

#include <algorithm>
#include <cstring>

namespace ce {

namespace {

// Minimum and maximum sizes and intervals are set equal, so each caps entry describes exactly one
// camera format.
void FillCaps(const VideoFormat& format, VIDEO_STREAM_CONFIG_CAPS* caps) {
  std::memset(caps, 0, sizeof *caps);
  const SIZE size{format.width, format.height};
  caps->guid = FORMAT_VideoInfo;
  caps->VideoStandard = AnalogVideo_None;
  caps->InputSize = size;
  caps->MinCroppingSize = size;
  caps->MaxCroppingSize = size;
  caps->CropGranularityX = 1;
  caps->CropGranularityY = 1;
  caps->CropAlignX = 1;
  caps->CropAlignY = 1;
  caps->MinOutputSize = size;
  caps->MaxOutputSize = size;
  caps->OutputGranularityX = 1;
  caps->OutputGranularityY = 1;
  caps->MinFrameInterval = format.avgTimePerFrame;
  caps->MaxFrameInterval = format.avgTimePerFrame;
  // Bits per second are bytes*8*UNITS divided by the frame interval. For example, 614400 bytes at
  // 333333 gives about 147.5 million.
  const LONGLONG bits = static_cast<LONGLONG>(ImageBytes(format)) * 8 * UNITS / format.avgTimePerFrame;
  // Clamped so that a very high rate still fits in a LONG.
  caps->MinBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(bits, 0x7FFFFFFF));
  caps->MaxBitsPerSecond = caps->MinBitsPerSecond;
}

}  // namespace

// m_runEvent is an auto-reset event, set by Run, that wakes the paused buffer loop.
CVideoCapturePin::CVideoCapturePin(HRESULT* phr, CVideoCaptureFilter* filter)
    : CSourceStream(NAME("Video capture pin"), phr, filter, L"Capture"),
      CPinCategory(PIN_CATEGORY_CAPTURE),
      m_capture(filter),
      m_runEvent(FALSE, phr) {}

CVideoCapturePin::~CVideoCapturePin() = default;

STDMETHODIMP CVideoCapturePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), object);
  if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

void CVideoCapturePin::CameraChanged() {
  m_selected.reset();
  // Raising the type version puts existing media type enumerators out of sync, so they pick up the
  // new camera's formats.
  IncrementTypeVersion();
}

// ---- IAMStreamConfig ------------------------------------------------------------------------

STDMETHODIMP CVideoCapturePin::SetFormat(AM_MEDIA_TYPE* type) {
  // Takes the filter lock and then the camera lock, the same order Load uses.
  CAutoLock lock(m_pFilter->pStateLock());
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  CAutoLock cameraLock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  // A null type clears the selection, and the pin goes back to offering every camera format.
  if (type == nullptr) {
    m_selected.reset();
    IncrementTypeVersion();
    return S_OK;
  }
  VideoFormat format;
  if (!ReadVideoType(*type, &format)) return VFW_E_INVALIDMEDIATYPE;
  const std::vector<VideoFormat>& formats = camera->Formats();
  // Only a format the camera lists exactly, compared with VideoFormat equality, can be selected.
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) return VFW_E_INVALIDMEDIATYPE;
  m_selected = format;
  IncrementTypeVersion();
  return S_OK;
}

STDMETHODIMP CVideoCapturePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  *type = nullptr;
  CAutoLock lock(m_pFilter->pStateLock());
  // While connected, the answer is the connection type, without touching the camera.
  if (IsConnected()) {
    *type = CreateMediaType(&m_mt);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  CAutoLock cameraLock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  // Otherwise the answer is the selected format, or the camera's first listed format.
  const CMediaType current = MakeVideoType(m_selected ? *m_selected : camera->Formats().front());
  *type = CreateMediaType(&current);
  return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVideoCapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (count == nullptr || size == nullptr) return E_POINTER;
  CAutoLock lock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  *count = 0;
  *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  *count = static_cast<int>(camera->Formats().size());
  return S_OK;
}

STDMETHODIMP CVideoCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (type == nullptr || caps == nullptr) return E_POINTER;
  *type = nullptr;
  if (index < 0) return E_INVALIDARG;
  CAutoLock lock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  const std::vector<VideoFormat>& formats = camera->Formats();
  // An index past the last format returns S_FALSE, not an error.
  if (static_cast<size_t>(index) >= formats.size()) return S_FALSE;
  const VideoFormat& format = formats[static_cast<size_t>(index)];
  const CMediaType offered = MakeVideoType(format);
  *type = CreateMediaType(&offered);
  if (*type == nullptr) return E_OUTOFMEMORY;
  // The caller's buffer is filled as VIDEO_STREAM_CONFIG_CAPS, the size GetNumberOfCapabilities
  // reports.
  FillCaps(format, reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps));
  return S_OK;
}

// ---- Negotiation -----------------------------------------------------------------------------

STDMETHODIMP CVideoCapturePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  {
    // The camera lock is held only for this check and released before the base Connect calls the
    // downstream pin, which keeps it a leaf lock.
    CAutoLock cameraLock(m_capture->CameraLock());
    if (m_capture->Camera() == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  }
  return CSourceStream::Connect(receivePin, type);
}

HRESULT CVideoCapturePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  CAutoLock lock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  if (camera == nullptr) return VFW_S_NO_MORE_ITEMS;
  // With a selection, exactly one type is offered; otherwise every camera format is offered, one
  // per position.
  if (m_selected) {
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = MakeVideoType(*m_selected);
  } else {
    const std::vector<VideoFormat>& formats = camera->Formats();
    if (static_cast<size_t>(position) >= formats.size()) return VFW_S_NO_MORE_ITEMS;
    *type = MakeVideoType(formats[static_cast<size_t>(position)]);
  }
  return type->IsValid() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CVideoCapturePin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(m_capture->CameraLock());
  CameraSource* camera = m_capture->Camera();
  VideoFormat format;
  if (camera == nullptr || !ReadVideoType(*type, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (m_selected) return format == *m_selected ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  const std::vector<VideoFormat>& formats = camera->Formats();
  return std::find(formats.begin(), formats.end(), format) != formats.end() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoCapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  VideoFormat format;
  // Buffers are sized from the negotiated connection type m_mt, and three are requested.
  if (!ReadVideoType(m_mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  const LONG bytes = ImageBytes(format);
  return ce::SetBufferProperties(allocator, *request, bytes, 3);
}

// ---- Streaming -------------------------------------------------------------------------------

HRESULT CVideoCapturePin::Active() {
  HRESULT hr = CSourceStream::Active();
  // A camera that would not start leaves no thread behind; its buffers go back as well.
  if (FAILED(hr)) CBaseOutputPin::Inactive();
  return hr;
}

HRESULT CVideoCapturePin::Run(REFERENCE_TIME start) {
  HRESULT hr = CSourceStream::Run(start);
  // Set after the base Run so that a paused loop waiting in DoBufferProcessingLoop wakes up and
  // starts capturing.
  m_runEvent.Set();
  return hr;
}

HRESULT CVideoCapturePin::OnThreadCreate() {
  VideoFormat format;
  if (!ReadVideoType(m_mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Not Camera(): this thread must not take the filter lock, which Pause holds while it waits for
  // this start. The camera was bound when the pin connected and cannot change while it is.
  m_streamCamera = m_capture->BoundCamera();
  if (m_streamCamera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  // The frame interval gives each sample's stop time, and the first sample after a start is marked
  // as a discontinuity.
  m_period = format.avgTimePerFrame;
  m_firstSample = true;
  // A Start failure goes back through the thread start to Active, which then decommits.
  return m_streamCamera->Start(format);
}

HRESULT CVideoCapturePin::OnThreadDestroy() {
  // The camera stops only once the buffer loop has returned.
  if (m_streamCamera != nullptr) m_streamCamera->Stop();
  m_streamCamera = nullptr;
  return S_OK;
}

// Replaces the base loop: run and pause commands are answered here, and the loop stays alive for
// them; stop and exit return to ThreadProc.
HRESULT CVideoCapturePin::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  for (;;) {
    Command command;
    if (CheckRequest(&command)) {
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
        continue;
      }
      return S_OK;  // stop or exit: answered by ThreadProc
    }
    // While not running, no samples are produced; the thread sleeps until a command arrives or Run
    // sets the event.
    if (m_pFilter->State() != State_Running) {
      HANDLE wake[2] = {GetRequestHandle(), m_runEvent};
      WaitForMultipleObjects(2, wake, FALSE, INFINITE);
      continue;
    }
    IMediaSample* sample = nullptr;
    // Blocks until the allocator has a free buffer; a failure means the buffers were decommitted.
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
      // Decommitted: a stop is on its way.
      WaitForSingleObject(GetRequestHandle(), INFINITE);
      continue;
    }
    hr = FillBuffer(sample);
    if (hr == S_OK) {
      // A delivered sample is released here, since downstream holds its own reference if it keeps
      // the sample.
      hr = Deliver(sample);
      sample->Release();
      // S_FALSE or an error from downstream ends the loop without EndOfStream or an event.
      if (hr != S_OK) return S_OK;  // downstream refused: end silently
    } else if (hr == S_FALSE) {
      sample->Release();  // a request first
    } else {
      sample->Release();
      // Any other failure sends EndOfStream downstream, then reports EC_ERRORABORT with the
      // failing code.
      DeliverEndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
}

HRESULT CVideoCapturePin::FillBuffer(IMediaSample* sample) {
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG length = 0;
  REFERENCE_TIME start = 0;
  hr = m_streamCamera->Capture(GetRequestHandle(), *this, data, sample->GetSize(), &length, &start);
  // Any result other than S_OK, including S_FALSE, is passed back unchanged for
  // DoBufferProcessingLoop to sort out.
  if (hr != S_OK) return hr;
  // Stop is start plus one frame. For example, start 1,000,000 at period 333,333 gives stop
  // 1,333,333.
  REFERENCE_TIME stop = start + m_period;
  sample->SetTime(&start, &stop);
  sample->SetActualDataLength(length);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(m_firstSample);
  m_firstSample = false;
  return S_OK;
}

// Uses stream time when the filter can supply it; otherwise converts the performance counter to
// 100 ns units.
REFERENCE_TIME CVideoCapturePin::Now() {
  CRefTime streamTime;
  if (SUCCEEDED(m_pFilter->StreamTime(streamTime))) return streamTime;
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  // Splits the counter into whole seconds and a remainder so that counter*UNITS does not overflow.
  // For example, counter 25,000,005 at frequency 10^7 gives 2*UNITS+5, which is 20,000,005.
  return static_cast<REFERENCE_TIME>(counter.QuadPart / frequency.QuadPart * UNITS +
                                     counter.QuadPart % frequency.QuadPart * UNITS / frequency.QuadPart);
}

}  // namespace ce
