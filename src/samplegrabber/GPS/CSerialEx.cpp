// The listener thread of a serial port and its start and stop handshake.
//
// Stop handshake: StopListener (any thread but the listener) sets stopListening, then sets the
// event mask again; the platform makes the pending WaitEvent return with no event bits, and a
// mask change that comes just before the wait makes that wait return at once, so no stop is lost.
// The listener checks stopListening after each wait and ends; StopListener waits for its handle.
#include "CSerialEx.h"

#include <Log.h>

CSerialEx::~CSerialEx() {
  if (listenerThread) {
    LOGW("CSerialEx::~CSerialEx - Serial port not closed\n");
    StopListener(INFINITE);
    CSerial::Close();
  }
}

LONG CSerialEx::Open(LPCTSTR device, DWORD inQueue, DWORD outQueue, bool startListener) {
  const LONG error = CSerial::Open(device, inQueue, outQueue, false);
  if (error == ERROR_SUCCESS && startListener) {
    const LONG started = StartListener();
    if (started != ERROR_SUCCESS) return started;
  }
  return lastError;
}

LONG CSerialEx::Close() {
  StopListener(INFINITE);
  return CSerial::Close();
}

LONG CSerialEx::StartListener() {
  lastError = ERROR_SUCCESS;
  if (listenerThread) return ERROR_SUCCESS;
  listenerThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  if (!listenerThread) {
    LOGW("CSerialEx::StartListener - Unable to start COMM watcher thread\n");
    lastError = static_cast<LONG>(::GetLastError());
  }
  return lastError;
}

LONG CSerialEx::StopListener(DWORD timeout) {
  if (listenerThread) {
    stopListening = true;
    SetMask(GetEventMask());
    const DWORD waited = WaitForSingleObject(listenerThread, timeout);
    if (waited != WAIT_OBJECT_0) {
      // The thread still runs: keep its handle and the stop request, and say so.
      const LONG error =
          waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : static_cast<LONG>(::GetLastError());
      lastError = error;
      return error;
    }
    stopListening = false;
    CloseHandle(listenerThread);
    listenerThread = nullptr;
  }
  lastError = ERROR_SUCCESS;
  return ERROR_SUCCESS;
}

void CSerialEx::OnSerialEvent(DWORD events, DWORD errors) {}

DWORD WINAPI CSerialEx::ThreadProc(LPVOID self) {
  return static_cast<CSerialEx*>(self)->ListenerLoop();
}

DWORD CSerialEx::ListenerLoop() {
  do {
    // Not through the virtual table: the thread starts inside the constructor of a derived
    // source, while its construction may still be changing the object's dynamic type.
    const LONG waited = CSerial::WaitEvent();
    if (waited != ERROR_SUCCESS) return static_cast<DWORD>(waited);
    if (!stopListening) {
      const DWORD events = pendingEvents;
      const DWORD mask = eventMask;
      pendingEvents = 0;
      DWORD errors = 0;
      if (!ClearCommError(portHandle, &errors, nullptr))
        lastError = static_cast<LONG>(::GetLastError());
      if (!stopListening && (events & mask) != 0) OnSerialEvent(events & mask, errors);
    }
  } while (!stopListening);
  return 0;
}
