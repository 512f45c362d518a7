// The recording renderer's filter part: the graph state drives the capture files.
#include "CFileCapturerFilter.h"

#include <Log.h>

#include "CFileCapturer.h"
#include "CFileCapturerInputPin.h"

CFileCapturerFilter::CFileCapturerFilter(CFileCapturer* capturer_, LPUNKNOWN outer, CCritSec* lock,
                                         HRESULT* phr)
    : CBaseFilter(NAME("CFileCapturerFilter"), outer, lock, CLSID_FileCapturer, phr),
      capturer(capturer_) {}

CBasePin* CFileCapturerFilter::GetPin(int n) {
  return n == 0 ? static_cast<CBasePin*>(capturer->Pin()) : nullptr;
}

STDMETHODIMP CFileCapturerFilter::Run(REFERENCE_TIME start) {
  LOGV("Starting capture filter...");
  HRESULT hr;
  {
    CAutoLock lock(m_pLock);
    // The base class would pause from stopped through our Pause, which closes the file: pause
    // first, as the graph does, so the file opened here stays open.
    if (m_State == State_Stopped) {
      hr = Pause();
      if (FAILED(hr)) return hr;
    }
    capturer->ForgetWriteFailures();
    // A recording that cannot open its file records nothing: the graph hears of it.
    const HRESULT opened = capturer->OpenFile();
    if (FAILED(opened)) capturer->StopWriting(opened);
    hr = CBaseFilter::Run(start);
  }
  LOGV("Capture filter started");
  return hr;
}

STDMETHODIMP CFileCapturerFilter::Pause() {
  LOGV("Pausing capture filter...");
  HRESULT hr;
  {
    CAutoLock lock(m_pLock);
    capturer->CloseFile(true);
    hr = CBaseFilter::Pause();
  }
  LOGV("Capture filter paused");
  return hr;
}

STDMETHODIMP CFileCapturerFilter::Stop() {
  LOGV("Stopping capture filter...");
  HRESULT hr;
  {
    CAutoLock lock(m_pLock);
    capturer->CloseFile(true);
    LOGV("  - stopping base filter...");
    hr = CBaseFilter::Stop();
  }
  LOGV("Capture filter stopped");
  return hr;
}
