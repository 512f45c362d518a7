// CBaseFilter: filter state, pins, graph membership and event notification.
#pragma once

#include <ce/dshow_base/CCritSec.h>
#include <ce/dshow_base/CRefTime.h>
#include <ce/dshow_base/CUnknown.h>

#include <atomic>

class CBasePin;
struct AMOVIESETUP_FILTER;
typedef AMOVIESETUP_FILTER* LPAMOVIESETUP_FILTER;

// m_pLock (the filter lock, given by the derived class) guards the state changes and the graph
// membership. m_State is atomic because streaming threads read it (IsStopped, CheckStreaming)
// while Stop, Pause and Run write it under the filter lock.
class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID classId, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IBaseFilter, IMediaFilter, IPersist.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  STDMETHODIMP GetClassID(CLSID* classId) override;

  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  // Connected pins become inactive (their streaming ends) when leaving paused or running.
  STDMETHODIMP Stop() override;
  // From stopped, every connected pin becomes active first.
  STDMETHODIMP Pause() override;
  // Pauses first when stopped, then runs every connected pin.
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  // By pin name (what QueryId gives).
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  // The graph is held without a reference (it holds ours).
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

  BOOL IsActive() const { return m_State != State_Stopped; }
  BOOL IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // Changes whenever pins are added or removed, so open pin enumerators notice.
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { ++m_PinVersion; }

  // Current stream time from the reference clock; VFW_E_NO_CLOCK without one.
  virtual HRESULT StreamTime(CRefTime& streamTime);
  // Sends an event to the graph (EC_COMPLETE carries this filter as its second parameter).
  // E_NOTIMPL outside a graph.
  HRESULT NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);
  // Registration data of the filter; the platform never asks for it.
  virtual LPAMOVIESETUP_FILTER GetSetupData() { return nullptr; }

 protected:
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;  // one reference, or null
  CRefTime m_tStart;
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;              // name given by JoinFilterGraph
  IFilterGraph* m_pGraph = nullptr;      // no reference
  IMediaEventSink* m_pSink = nullptr;    // the graph's event sink, no reference
  std::atomic<LONG> m_PinVersion{1};
};
