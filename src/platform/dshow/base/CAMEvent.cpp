// CAMEvent: a kernel event owned by an object.
#include <ce/dshow_base/CAMEvent.h>

CAMEvent::CAMEvent(BOOL manualReset, HRESULT* phr) : m_hEvent(CreateEvent(nullptr, manualReset, FALSE, nullptr)) {
  if (m_hEvent == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
  if (m_hEvent != nullptr) CloseHandle(m_hEvent);
}
