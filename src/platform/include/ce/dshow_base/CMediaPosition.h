// Position classes: CMediaPosition (IMediaPosition on a counted object), CSourcePosition (the
// position of a source, stored and handed to change hooks) and CPosPassThru (an input pin's
// position requests passed to the pin upstream).
#pragma once

#include <ce/dshow_base/CCritSec.h>
#include <ce/dshow_base/CRefTime.h>
#include <ce/dshow_base/CUnknown.h>

#define OATRUE (-1)
#define OAFALSE (0)

// IMediaPosition with IDispatch answered without a type library.
class CMediaPosition : public IMediaPosition, public CUnknown {
 public:
  CMediaPosition(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);

  DECLARE_IUNKNOWN
  // IMediaPosition, IDispatch.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;
};

// Keeps duration, start, stop and rate; the put_ calls store the value under the lock given at
// construction, release it, then call the change hook, whose result they return.
class CSourcePosition : public CMediaPosition {
 public:
  CSourcePosition(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, CCritSec* lock);

  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override = 0;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* canSeek) override;
  STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

 protected:
  virtual HRESULT ChangeStart() = 0;
  virtual HRESULT ChangeStop() = 0;
  virtual HRESULT ChangeRate() = 0;

  CCritSec* m_pLock;  // guards the four values below
  CRefTime m_Duration;
  CRefTime m_Start;
  CRefTime m_Stop;
  double m_Rate = 1.0;
};

// Every IMediaPosition and IMediaSeeking call goes to the pin connected to m_pPin (the pin the
// object belongs to, held without a reference); E_NOTIMPL when there is none or it has no
// such interface.
class CPosPassThru : public IMediaSeeking, public CMediaPosition {
 public:
  CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin);

  DECLARE_IUNKNOWN
  // IMediaSeeking, IMediaPosition, IDispatch.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* canSeek) override;
  STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

  // Points the object at another pin.
  HRESULT SetPin(IPin* pin);

 protected:
  // The upstream pin's interface (one reference), or E_NOTIMPL.
  HRESULT GetPeer(IMediaPosition** position);
  HRESULT GetPeerSeeking(IMediaSeeking** seeking);

 private:
  IPin* m_pPin;
};
