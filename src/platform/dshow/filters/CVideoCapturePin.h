// CVideoCapturePin: the capture pin of the video capture filter, with IAMStreamConfig.
#pragma once

#include "CameraSource.h"

#include <ce/dshow_base/CAMEvent.h>
#include <ce/dshow_base/CPinCategory.h>
#include <ce/dshow_base/CSource.h>

#include <optional>

namespace ce {

class CVideoCaptureFilter;

// Negotiation offers the camera's formats in order, or only the one SetFormat chose; the choice
// is guarded by the filter's camera lock, which negotiation takes instead of the filter lock. The
// streaming thread starts the camera in the connection's
// format, delivers frames only while the filter runs (a live source has nothing to show while
// paused) and never takes the filter lock.
class CVideoCapturePin : public CSourceStream, public IAMStreamConfig, public CPinCategory, private StreamClock {
 public:
  CVideoCapturePin(HRESULT* phr, CVideoCaptureFilter* filter);
  ~CVideoCapturePin() override;

  DECLARE_IUNKNOWN
  // Adds IAMStreamConfig and IKsPropertySet (the capture category).
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // Before the pin is connected: the pin offers only this type (one of the capabilities) from
  // now on; a null type offers every capability again. VFW_E_NOT_STOPPED, VFW_E_ALREADY_CONNECTED,
  // VFW_E_INVALIDMEDIATYPE for a type that is no capability.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
  // The connection type, else the chosen one, else the first capability.
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  // S_FALSE past the last capability.
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  // The filter's camera changed (under the camera lock): the choice of SetFormat is forgotten.
  void CameraChanged();

  // Without a camera behind the filter: VFW_E_NO_CAPTURE_HARDWARE, which no converter can mend.
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;

 protected:
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // A camera that cannot start fails the Pause; the pin is then ready for the next one.
  HRESULT Active() override;
  // Wakes the streaming thread, which waits while the filter is paused.
  HRESULT Run(REFERENCE_TIME start) override;

  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;
  // The buffer loop of a live source: while paused it waits for Run or a request; a frame is
  // captured into each buffer and delivered as the base loop does.
  HRESULT DoBufferProcessingLoop() override;
  // S_OK with a frame; S_FALSE when a request arrived before the frame (the camera has no end of
  // stream); an error when the camera fails (end of stream and EC_ERRORABORT follow).
  HRESULT FillBuffer(IMediaSample* sample) override;

 private:
  REFERENCE_TIME Now() override;

  CVideoCaptureFilter* m_capture;
  std::optional<VideoFormat> m_selected;  // SetFormat's choice; camera lock
  // Auto reset: set by Run on the control thread, waited for by the paused streaming thread.
  CAMEvent m_runEvent;
  // Streaming thread only, set by OnThreadCreate.
  CameraSource* m_streamCamera = nullptr;
  REFERENCE_TIME m_period = 0;
  bool m_firstSample = true;
};

}  // namespace ce
