// CRenderedInputPin: end of stream of a renderer becomes EC_COMPLETE once the filter runs.
#include <ce/dshow_base/CBaseInputPin.h>

CRenderedInputPin::CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                     LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, phr, pinName) {}

STDMETHODIMP CRenderedInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_bAtEndOfStream = true;
  // While paused, Run sends the notification (see CBaseFilter::Run for the ordering).
  if (m_pFilter->State() == State_Running) DoCompleteHandling();
  return S_OK;
}

STDMETHODIMP CRenderedInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME start) {
  if (m_bAtEndOfStream) DoCompleteHandling();
  return S_OK;
}

void CRenderedInputPin::DoCompleteHandling() {
  if (!m_bCompleteNotified.exchange(true)) {
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
  }
}
