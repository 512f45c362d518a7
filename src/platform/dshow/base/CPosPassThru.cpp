// CPosPassThru: position and seeking requests of an input pin passed to the pin upstream.
#include <ce/dshow_base/CMediaPosition.h>

CPosPassThru::CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin)
    : CMediaPosition(name, outer, phr), m_pPin(pin) {
  // The object is still built with a null pin; SetPin can supply one later, and until then every
  // forwarded call returns E_NOTIMPL.
  if (pin == nullptr && phr != nullptr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IMediaSeeking is answered here; every other interface is resolved by CMediaPosition.
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CMediaPosition::NonDelegatingQueryInterface(iid, object);
}

HRESULT CPosPassThru::SetPin(IPin* pin) {
  // Only the pointer is stored and no reference is taken.
  m_pPin = pin;
  return S_OK;
}

// The upstream pin is looked up again on each call, so a reconnection takes effect at once.
// ConnectedTo hands back a referenced pin, which is released right after the query, while the
// returned interface keeps its own reference for the caller to release. Every failure (no pin, not
// connected, interface missing) maps to E_NOTIMPL, and position must be non-null because it is
// cleared first.
HRESULT CPosPassThru::GetPeer(IMediaPosition** position) {
  *position = nullptr;
  if (m_pPin == nullptr) return E_NOTIMPL;
  IPin* upstream = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&upstream))) return E_NOTIMPL;
  HRESULT hr = upstream->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position));
  upstream->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Same lookup as GetPeer, for IMediaSeeking instead of IMediaPosition.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  if (m_pPin == nullptr) return E_NOTIMPL;
  IPin* upstream = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&upstream))) return E_NOTIMPL;
  HRESULT hr = upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
  upstream->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Each call takes the peer, forwards, and drops the peer again.
#define CE_FORWARD(getter, type, call)  \
  type* peer = nullptr;                 \
  HRESULT hr = getter(&peer);           \
  if (FAILED(hr)) return hr;            \
  hr = peer->call;                      \
  peer->Release();                      \
  return hr

// Each IMediaSeeking method below goes through GetPeerSeeking: with no reachable upstream seeking
// interface it returns E_NOTIMPL and leaves its out-parameters untouched; otherwise the upstream
// HRESULT comes back unchanged.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetCapabilities(capabilities));
}
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, CheckCapabilities(capabilities));
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, IsFormatSupported(format));
}
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, QueryPreferredFormat(format));
}
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetTimeFormat(format));
}
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, IsUsingTimeFormat(format));
}
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, SetTimeFormat(format));
}
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetDuration(duration));
}
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetStopPosition(stop));
}
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetCurrentPosition(current));
}
// The conversion is done entirely upstream; both formats are passed through as given.
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  // Positions and flags go upstream as they are, and any value upstream writes back through the
  // pointers reaches the caller directly.
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetPositions(current, stop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetAvailable(earliest, latest));
}
// The rate is not checked here; the upstream filter decides whether it is accepted.
STDMETHODIMP CPosPassThru::SetRate(double rate) { CE_FORWARD(GetPeerSeeking, IMediaSeeking, SetRate(rate)); }
STDMETHODIMP CPosPassThru::GetRate(double* rate) { CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetRate(rate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) {
  CE_FORWARD(GetPeerSeeking, IMediaSeeking, GetPreroll(preroll));
}

// The IMediaPosition group uses GetPeer and REFTIME values; no conversion between the two
// interfaces is made, so each group depends on upstream supporting that same interface.
STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) {
  CE_FORWARD(GetPeer, IMediaPosition, get_Duration(length));
}
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) {
  CE_FORWARD(GetPeer, IMediaPosition, put_CurrentPosition(time));
}
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
  CE_FORWARD(GetPeer, IMediaPosition, get_CurrentPosition(time));
}
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) { CE_FORWARD(GetPeer, IMediaPosition, get_StopTime(time)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) { CE_FORWARD(GetPeer, IMediaPosition, put_StopTime(time)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) {
  CE_FORWARD(GetPeer, IMediaPosition, get_PrerollTime(time));
}
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time) {
  CE_FORWARD(GetPeer, IMediaPosition, put_PrerollTime(time));
}
STDMETHODIMP CPosPassThru::put_Rate(double rate) { CE_FORWARD(GetPeer, IMediaPosition, put_Rate(rate)); }
STDMETHODIMP CPosPassThru::get_Rate(double* rate) { CE_FORWARD(GetPeer, IMediaPosition, get_Rate(rate)); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) {
  CE_FORWARD(GetPeer, IMediaPosition, CanSeekForward(canSeek));
}
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) {
  CE_FORWARD(GetPeer, IMediaPosition, CanSeekBackward(canSeek));
}
