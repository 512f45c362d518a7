// The playback reader's IMediaPosition: the duration and the position of its time line, and
// seeking through put_CurrentPosition.
#pragma once

#include <ce/dshow_base.h>

class CFileReaderStream;

// The base class's lock (the stream's worker-thread lock, given at construction) guards only the
// stored duration, start, stop and rate; it is released before ChangeStart seeks under the
// stream's own lock.
class CFileReaderPosition : public CSourcePosition {
 public:
  // outer: the reader filter, whose reference count the interface shares.
  CFileReaderPosition(CFileReaderStream* stream, HRESULT* res, CCritSec* mutex,
                      LPUNKNOWN outer = nullptr);

  // Whole milliseconds of the stream's position, in seconds. Reads the position without a lock.
  STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;

 protected:
  // Seeks to the stored start, rounded to the nearest millisecond.
  HRESULT ChangeStart() override;
  // A stop time or a rate is stored and has no effect.
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

 private:
  CFileReaderStream* stream;  // owned by the filter, which outlives this object
};
