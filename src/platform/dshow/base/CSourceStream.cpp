// CSourceStream: the streaming thread of a source pin and its buffer loop.
#include <ce/dshow_base/CSource.h>

CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CAMThread(phr), CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pFilter(filter) {
  HRESULT hr = m_pFilter->AddPin(this);
  // Registration failure is reported through phr, but the object stays alive.
  if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  // S_FALSE while the filter is already active; an unconnected pin succeeds without starting a
  // thread.
  if (m_pFilter->IsActive()) return S_FALSE;
  if (!IsConnected()) return S_OK;
  // The allocator is committed before the thread starts, so the first GetDeliveryBuffer can
  // succeed.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (!Create()) return E_FAIL;
  hr = Init();
  if (FAILED(hr)) {
    // The thread has ended (OnThreadCreate failed): no request may wait for it.
    Close();
    return hr;
  }
  // The thread answers the pause and enters DoBufferProcessingLoop.
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;
  // Decommitting first wakes the thread if it waits for a buffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  // Stop makes the buffer loop return, Exit ends ThreadProc, and Close follows only after both
  // succeed.
  if (ThreadExists()) {
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return S_OK;
}

BOOL CSourceStream::CheckRequest(Command* command) {
  DWORD request = 0;
  // Looks without waiting; a pending request still needs a Reply.
  if (!CAMThread::CheckRequest(&request)) return FALSE;
  if (command != nullptr) *command = static_cast<Command>(request);
  return TRUE;
}

DWORD CSourceStream::ThreadProc() {
  Command command;
  do {
    command = GetRequest();
    // Until the thread is initialised, every other request is answered with E_UNEXPECTED.
    if (command != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (command != CMD_INIT);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    OnThreadDestroy();
    // The failure code goes back as the reply, so the caller's Init returns it.
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);

  do {
    command = GetRequest();
    switch (command) {
      case CMD_PAUSE:
      // Both commands start the loop; it returns only once a stop or exit is pending, and the next
      // GetRequest picks that up and answers it.
      case CMD_RUN:
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
      case CMD_EXIT:
        Reply(S_OK);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  } while (command != CMD_EXIT);

  OnThreadDestroy();
  return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  for (;;) {
    Command command;
    if (CheckRequest(&command)) {
      // A run or pause arriving while the loop already streams is just acknowledged.
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
        continue;
      }
      return S_OK;  // stop or exit: answered by ThreadProc
    }

    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
      // The allocator is decommitted (a stop is on its way): wait for the request.
      WaitForSingleObject(GetRequestHandle(), INFINITE);
      continue;
    }

    hr = FillBuffer(sample);
    if (hr == S_OK) {
      hr = Deliver(sample);
      sample->Release();
      // A refused delivery ends the loop without an end of stream or an error event.
      if (hr != S_OK) return S_OK;  // downstream refused: end silently
    } else if (hr == S_FALSE) {
      sample->Release();
      DeliverEndOfStream();
      return S_OK;
    } else {
      sample->Release();
      DeliverEndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType offered;
  if (FAILED(GetMediaType(&offered))) return E_FAIL;
  // The single type from GetMediaType is the only one accepted, and it must match exactly.
  return offered == *type ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* type) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (position < 0) return E_INVALIDARG;
  // Only position 0 exists; any higher position gets VFW_S_NO_MORE_ITEMS.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(type);
}
