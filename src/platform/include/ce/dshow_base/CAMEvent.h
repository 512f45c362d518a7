// CAMEvent: a kernel event owned by an object.
#pragma once

#include <ce/kernel.h>

class CAMEvent {
 public:
  // Auto-reset unless manualReset; created clear. A creation failure leaves *phr E_OUTOFMEMORY.
  explicit CAMEvent(BOOL manualReset = FALSE, HRESULT* phr = nullptr);
  ~CAMEvent();
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // True when the event was (or became) signalled within the time-out.
  BOOL Wait(DWORD milliseconds = INFINITE) { return WaitForSingleObject(m_hEvent, milliseconds) == WAIT_OBJECT_0; }
  // Non-blocking test (consumes the signal of an auto-reset event).
  BOOL Check() { return Wait(0); }

 protected:
  HANDLE m_hEvent;
};
