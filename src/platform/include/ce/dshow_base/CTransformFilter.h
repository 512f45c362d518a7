// CTransformFilter: a filter with one input and one output pin that turns each input sample
// into an output sample (copy transform).
#pragma once

#include <ce/dshow_base/CBaseFilter.h>
#include <ce/dshow_base/CBaseInputPin.h>
#include <ce/dshow_base/CBaseOutputPin.h>

#include <atomic>

class CTransformFilter;
class CPosPassThru;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  // The filter's CheckInputType, and CheckTransform against the output type when connected.
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;

  // Under the filter's receive lock.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);
  ~CTransformOutputPin() override;

  // Adds IMediaPosition and IMediaSeeking, passed upstream through the input pin.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // Needs a connected input pin (E_UNEXPECTED otherwise).
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // CheckTransform with the input type.
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  // The filter's output types once the input is connected.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;

 protected:
  CTransformFilter* m_pTransformFilter;
  IUnknown* m_pPosition = nullptr;  // the CPosPassThru, made on the first request (owned)
};

// Locks: m_csFilter is the filter lock (state changes, connections); m_csReceive is held while a
// sample goes through (Receive, EndOfStream) and taken by Stop, so that Stop returns only after
// the sample in progress has left the filter.
class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID classId);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  // Makes the pins (input "XForm In", output "XForm Out") unless the derived class made them.
  CBasePin* GetPin(int n) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // The transform itself; the default has none (E_UNEXPECTED).
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
  virtual HRESULT CheckInputType(const CMediaType* in) = 0;
  virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;

  // At the first Pause after Stop, and at Stop (under the receive lock).
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT AlterQuality(Quality q) { return S_FALSE; }
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION direction) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) { return S_OK; }

  // A sample from the input pin: a fresh output sample, Transform, delivery. Transform S_FALSE
  // drops the sample.
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  CCritSec* pStateLock() { return &m_csFilter; }

 protected:
  // An output sample carrying the input sample's times and flags.
  HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample);

  friend class CTransformInputPin;
  friend class CTransformOutputPin;

  bool m_bEOSDelivered = false;
  // Written by Receive on the streaming thread and cleared by Pause on the control thread.
  std::atomic<bool> m_bSampleSkipped{false};
  std::atomic<bool> m_bQualityChanged{false};
  CCritSec m_csFilter;
  CCritSec m_csReceive;
  CTransformInputPin* m_pInput = nullptr;    // owned
  CTransformOutputPin* m_pOutput = nullptr;  // owned
};
