// CBaseOutputPin: an output pin delivering samples to an IMemInputPin through an allocator.
#pragma once

#include <ce/dshow_base/CBasePin.h>

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CBaseOutputPin() override;

  // The peer must be an IMemInputPin.
  HRESULT CheckConnect(IPin* pin) override;
  // Chooses the allocator (DecideAllocator).
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;

  // The input pin's allocator when it has one and it takes our buffer sizes, else our own
  // (InitAllocator); DecideBufferSize sets the sizes either way.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT InitAllocator(IMemAllocator** allocator);

  // A sample from the allocator (blocks while none is free).
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    DWORD flags);
  // Receive on the connected input pin; VFW_E_NOT_CONNECTED without one.
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Commits the allocator.
  HRESULT Active() override;
  // Decommits the allocator, which wakes a GetDeliveryBuffer waiting on it.
  HRESULT Inactive() override;

  // Control calls that belong to input pins.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin; }
  IMemAllocator* PeekAllocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference while connected
  IMemInputPin* m_pInputPin = nullptr;    // one reference while connected
};
