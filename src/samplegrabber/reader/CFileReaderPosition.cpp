// The playback reader's IMediaPosition.
#include "CFileReaderPosition.h"

#include "CFileReaderStream.h"
#include "Log.h"

CFileReaderPosition::CFileReaderPosition(CFileReaderStream* stream, HRESULT* res, CCritSec* mutex,
                                         LPUNKNOWN outer)
    : CSourcePosition(NAME("File reader position"), outer, res, mutex), stream(stream) {
  CHECK(res);
  if (!CHECK(stream && mutex)) {
    if (res) *res = E_POINTER;
    return;
  }
  // GetDuration gives milliseconds and the base class keeps 100 ns units, hence the factor: a list
  // spanning 90,000 ms gives a duration of 900,000,000 units, which is also the initial stop, so a
  // new time line runs from 0 to its full length at rate 1.
  m_Duration = static_cast<REFERENCE_TIME>(stream->GetDuration()) * 10000;
  m_Stop = m_Duration.GetUnits();
  m_Start = static_cast<REFERENCE_TIME>(0);
  m_Rate = 1.0;
}

STDMETHODIMP CFileReaderPosition::get_CurrentPosition(REFTIME* pllTime) {
  if (!CHECK(pllTime)) return E_POINTER;
  if (!CHECK(stream)) return E_FAIL;
  *pllTime = static_cast<double>(stream->StreamTime() / 10000) * 0.001;
  return S_OK;
}

HRESULT CFileReaderPosition::ChangeStart() {
  if (!CHECK(stream)) return E_FAIL;
  double start = 0;
  double duration = 0;
  {
    // The stored values are copied under the base lock so that the seek below runs without holding
    // it.
    CAutoLock guard(m_pLock);
    start = COARefTime(m_Start);
    duration = COARefTime(m_Duration);
  }
  // A time line of zero length (one recording whose end is its start) has only its start.
  double milliseconds = 0;
  // The stored start in seconds is scaled by stream milliseconds per stored second; while the
  // duration is the one set at construction that ratio is 1000, so a start of 12.3456 s gives
  // 12345.6 + 0.5, truncated below to 12346 ms.
  if (duration > 0) milliseconds = stream->GetDuration() / duration * start + 0.5;
  DWORD target = 0;
  // Clamped into a DWORD: values at or past its maximum seek to the maximum, and zero or negative
  // values seek to 0.
  if (milliseconds >= 4294967295.0)
    target = 0xFFFFFFFFu;
  else if (milliseconds > 0)
    target = static_cast<DWORD>(milliseconds);
  return stream->Seek(target);
}
