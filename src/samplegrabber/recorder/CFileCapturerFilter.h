// The filter part of the recording renderer: running opens a capture file, pausing and stopping
// close it.
#pragma once

#include <ce/dshow_base.h>

class CFileCapturer;

// Made with the capturer's controlling unknown, so the capturer, the filter and the pin share one
// reference count. Its lock is the capturer's filter lock.
class CFileCapturerFilter : public CBaseFilter {
 public:
  CFileCapturerFilter(CFileCapturer* capturer, LPUNKNOWN outer, CCritSec* lock, HRESULT* phr);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Opens a file (its result is not the filter's), then runs.
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  // Close the file (waiting for the sample in progress), then change state.
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

 private:
  CFileCapturer* capturer;
};
