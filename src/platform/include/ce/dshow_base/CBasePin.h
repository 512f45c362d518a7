// CBasePin: connection, media type agreement and the connection type of a pin.
#pragma once

#include <ce/dshow_base/CBaseFilter.h>
#include <ce/dshow_base/CMediaType.h>

#include <atomic>

// Locks: m_pLock is the filter lock (connection and state changes). The connection media type
// has its own small lock, m_connectionLock: ConnectionMediaType is called on streaming threads
// while Stop may hold the filter lock and wait for those threads, so it never takes the filter
// lock. SetMediaType, Disconnect and a completed or broken connection update m_mt and
// m_Connected under m_connectionLock. Derived classes read m_mt directly: it cannot change while
// the filter is active.
//
// Pins have no reference count of their own: AddRef and Release go to the filter, which owns
// its pins.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
           PIN_DIRECTION direction);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  // IPin, IQualityControl.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // Agrees a type (the given one, or the receiving pin's types first and then our own, unless
  // m_bTryMyTypesFirst) and connects. VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED,
  // VFW_E_NO_ACCEPTABLE_TYPES / VFW_E_TYPE_NOT_ACCEPTED when no type fits.
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // This side only; S_FALSE when not connected.
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  // A copy of the connection type (free it with FreeMediaType); VFW_E_NOT_CONNECTED and a zeroed
  // type when not connected. Never takes the filter lock.
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  // S_OK when CheckMediaType accepts the type, else S_FALSE.
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  // The types of GetMediaType(0, 1, ...).
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override = 0;
  STDMETHODIMP EndFlush() override = 0;
  // Remembers the segment (CurrentStartTime, CurrentStopTime, CurrentRate).
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* sink) override;

  // Overridables of a connection.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // Stores the connection type (under the connection lock).
  virtual HRESULT SetMediaType(const CMediaType* type);
  // Refuses a pin of the same direction (VFW_E_INVALID_DIRECTION).
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receivePin);
  // The types this pin proposes: S_OK for a position it fills, VFW_S_NO_MORE_ITEMS past the end.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
  void IncrementTypeVersion() { ++m_TypeVersion; }

  // Called by the filter on state changes of connected pins.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

  BOOL IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  BOOL IsStopped() const { return m_pFilter->IsStopped(); }
  CMediaType& CurrentMediaType() { return m_mt; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  double CurrentRate() const { return m_dRate; }
  LPWSTR Name() const { return m_pName; }
  BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
  void SetReconnectWhenActive(bool reconnect) { m_bCanReconnectWhenActive = reconnect; }

 protected:
  HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* pattern, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
  HRESULT DisconnectInternal();
  // Changes m_Connected (taking a reference on the new pin) under the connection lock.
  void SetConnected(IPin* pin);

  WCHAR* m_pName = nullptr;
  std::atomic<IPin*> m_Connected{nullptr};  // one reference while connected
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  std::atomic<bool> m_bRunTimeError{false};  // read by streaming threads
  bool m_bCanReconnectWhenActive = false;
  bool m_bTryMyTypesFirst = false;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink = nullptr;  // no reference
  std::atomic<LONG> m_TypeVersion{1};
  CMediaType m_mt;
  CRefTime m_tStart;
  CRefTime m_tStop{static_cast<REFERENCE_TIME>(0x7FFFFFFFFFFFFFFFLL)};
  double m_dRate = 1.0;

 private:
  CCritSec m_connectionLock;  // guards m_mt and m_Connected changes against ConnectionMediaType
};
