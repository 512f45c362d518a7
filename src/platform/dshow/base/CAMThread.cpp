// CAMThread: the request/reply handshake between client threads and one worker thread.
#include <ce/dshow_base/CAMThread.h>

// m_EventSend is manual reset, so a request stays visible until Reply clears it; m_EventComplete
// is auto reset.
CAMThread::CAMThread(HRESULT* phr) : m_EventSend(TRUE, phr), m_EventComplete(FALSE, phr) {}

CAMThread::~CAMThread() { Close(); }

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID param) {
  return static_cast<CAMThread*>(param)->ThreadProc();
}

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  // A second Create fails while the worker thread exists.
  if (ThreadExists()) return FALSE;
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id);
  return m_hThread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD request) {
  // m_AccessLock lets only one client request be in flight at a time.
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = request;
  m_EventSend.Set();
  m_EventComplete.Wait();
  return m_dwReturnVal;
}

void CAMThread::Close() {
  HANDLE thread = m_hThread;
  if (thread == nullptr) return;
  // Close sends no request and waits for ThreadProc to return by itself. The destructor therefore
  // blocks until the worker exits.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  m_hThread = nullptr;
}

DWORD CAMThread::GetRequest() {
  // GetRequest leaves the event set, so CheckRequest still sees the request until Reply resets it.
  m_EventSend.Wait();
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* request) {
  if (!m_EventSend.Check()) return FALSE;
  if (request != nullptr) *request = m_dwParam;
  return TRUE;
}

void CAMThread::Reply(DWORD result) {
  m_dwReturnVal = result;
  // Clear the request before answering: the client may post the next one at once.
  m_EventSend.Reset();
  m_EventComplete.Set();
}
