// The recording renderer's input pin "Input": accepts the video formats the built-in settings
// allow and hands each sample to the capturer while a file is open.
#pragma once

#include <ce/dshow_base.h>

class CFileCapturer;
class CFileCapturerFilter;

class CFileCapturerInputPin : public CRenderedInputPin {
 public:
  CFileCapturerInputPin(CFileCapturer* capturer, CFileCapturerFilter* filter, CCritSec* filterLock,
                        CCritSec* receiveLock, HRESULT* phr);

  // MEDIATYPE_Video with FORMAT_VideoInfo, an even picture size and a subtype enabled under
  // "SYS/Encoder/AllowedFormats"; otherwise VFW_E_INVALID_MEDIA_TYPE.
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Under the receive lock: the capturer's Write while a file is open, else S_OK (dropped).
  STDMETHODIMP Receive(IMediaSample* sample) override;
  // Receive never waits for anything downstream.
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

 private:
  CFileCapturer* capturer;
  CCritSec* receiveLock;
};
