// CAMThread: a worker thread driven by numbered requests from client threads.
#pragma once

#include <ce/dshow_base/CAMEvent.h>
#include <ce/dshow_base/CCritSec.h>

// Handshake: a client thread calls CallWorker(request), which holds m_AccessLock, stores the
// request, sets the request event and waits for the reply event. The worker sees the request in
// GetRequest (blocking) or CheckRequest (polling) and answers with Reply, which clears the request
// event and sets the reply event.
class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Held by CallWorker for a whole request and reply: one client request at a time. Client
  // threads may also take it to serialise their own calls; the worker never takes it.
  CCritSec m_AccessLock;
  // For the worker thread's own use; nothing here takes it.
  CCritSec m_WorkerLock;

  // Starts the worker (ThreadProc). FALSE when it already runs or cannot be started.
  BOOL Create();
  // Client side: sends a request and waits for the worker's Reply, whose value it returns.
  DWORD CallWorker(DWORD request);
  // Waits for the worker to end and closes its handle.
  void Close();
  BOOL ThreadExists() const { return m_hThread != nullptr; }

  // Worker side.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* request);
  void Reply(DWORD result);
  // Signalled while a request waits for its reply.
  HANDLE GetRequestHandle() const { return m_EventSend; }
  DWORD GetRequestParam() const { return m_dwParam; }

  virtual DWORD ThreadProc() = 0;

 private:
  static DWORD WINAPI InitialThreadProc(LPVOID param);

  CAMEvent m_EventSend;      // manual reset: set by CallWorker, cleared by Reply; the worker waits
  CAMEvent m_EventComplete;  // auto reset: set by Reply; CallWorker waits
  DWORD m_dwParam = 0;       // written by CallWorker before the request event is set
  DWORD m_dwReturnVal = 0;   // written by Reply before the reply event is set
  HANDLE m_hThread = nullptr;
};
