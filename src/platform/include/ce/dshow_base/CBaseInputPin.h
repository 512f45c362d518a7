// CBaseInputPin and CRenderedInputPin: input pins receiving samples through IMemInputPin.
#pragma once

#include <ce/dshow_base/CBasePin.h>

#include <atomic>

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  // Adds IMemInputPin.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // Our own CMemAllocator, made on the first request.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // Checks the streaming state and records the sample's properties (SampleProps); a sample
  // carrying a type this pin refuses ends the stream with EC_ERRORABORT. Derived classes call
  // this first and go on only with S_OK.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  // S_OK when a Receive may block (downstream of this filter may), else S_FALSE.
  STDMETHODIMP ReceiveCanBlock() override;

  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;

  HRESULT BreakConnect() override;
  // Decommits the allocator and clears flushing and run-time errors.
  HRESULT Inactive() override;

  // VFW_E_WRONG_STATE when stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a run-time
  // error, else S_OK.
  virtual HRESULT CheckStreaming();
  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }
  // The properties of the sample being received (valid inside Receive).
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }
  IMemAllocator* PeekAllocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference, or null
  BOOL m_bReadOnly = FALSE;
  std::atomic<bool> m_bFlushing{false};  // set by BeginFlush (control thread), read by Receive
  AM_SAMPLE2_PROPERTIES m_SampleProps{};  // streaming thread only
};

// An input pin of a renderer: end of stream while running notifies EC_COMPLETE; while paused the
// notification waits for Run. Stopping or flushing forgets the end of stream.
class CRenderedInputPin : public CBaseInputPin {
 public:
  CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP EndFlush() override;
  HRESULT Active() override;
  HRESULT Run(REFERENCE_TIME start) override;

 protected:
  // Sends EC_COMPLETE once per stream.
  void DoCompleteHandling();

  // Set by EndOfStream on the streaming thread and read by Run on the control thread (and the
  // other way round for the state), so that an end of stream racing a Run is notified once.
  std::atomic<bool> m_bAtEndOfStream{false};
  std::atomic<bool> m_bCompleteNotified{false};
};
