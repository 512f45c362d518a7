// CMediaPosition and CSourcePosition: IMediaPosition on a counted object, and a source's stored
// position.
#include <ce/dshow_base/CMediaPosition.h>

CMediaPosition::CMediaPosition(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

STDMETHODIMP CMediaPosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IMediaPosition derives from IDispatch, so both requests return the same interface pointer.
  if (iid == IID_IMediaPosition || iid == IID_IDispatch) {
    return GetInterface(static_cast<IMediaPosition*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// No type information is offered, so callers can't use IDispatch names; the dispatch methods below
// all return E_NOTIMPL.
STDMETHODIMP CMediaPosition::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CMediaPosition::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

STDMETHODIMP CMediaPosition::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

CSourcePosition::CSourcePosition(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, CCritSec* lock)
    : CMediaPosition(name, outer, phr), m_pLock(lock) {
  // A missing lock is reported only through *phr. The object is still built, and every method that
  // locks would use the null pointer.
  if (lock == nullptr && phr != nullptr) *phr = E_POINTER;
}

STDMETHODIMP CSourcePosition::get_Duration(REFTIME* length) {
  if (length == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *length = COARefTime(m_Duration);
  return S_OK;
}

STDMETHODIMP CSourcePosition::put_CurrentPosition(REFTIME time) {
  {
    CAutoLock lock(m_pLock);
    // The value is stored under the lock, but ChangeStart runs after the lock is freed, so it may
    // take the lock itself.
    m_Start = COARefTime(time);
  }
  return ChangeStart();
}

STDMETHODIMP CSourcePosition::get_StopTime(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *time = COARefTime(m_Stop);
  return S_OK;
}

STDMETHODIMP CSourcePosition::put_StopTime(REFTIME time) {
  {
    CAutoLock lock(m_pLock);
    m_Stop = COARefTime(time);
  }
  return ChangeStop();
}

STDMETHODIMP CSourcePosition::get_PrerollTime(REFTIME*) { return E_NOTIMPL; }

STDMETHODIMP CSourcePosition::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

STDMETHODIMP CSourcePosition::put_Rate(double rate) {
  {
    CAutoLock lock(m_pLock);
    m_Rate = rate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourcePosition::get_Rate(double* rate) {
  if (rate == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *rate = m_Rate;
  return S_OK;
}

// These seek checks always answer true and do not look at the stored position.
STDMETHODIMP CSourcePosition::CanSeekForward(LONG* canSeek) {
  if (canSeek == nullptr) return E_POINTER;
  *canSeek = OATRUE;
  return S_OK;
}

STDMETHODIMP CSourcePosition::CanSeekBackward(LONG* canSeek) {
  if (canSeek == nullptr) return E_POINTER;
  *canSeek = OATRUE;
  return S_OK;
}
