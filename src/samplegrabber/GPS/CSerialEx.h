// A serial port with a listener, the "COMM watcher thread", that waits for comm events and hands
// each one to OnSerialEvent.
#pragma once

#include "CSerial.h"

class CSerialEx : public CSerial {
 public:
  CSerialEx() = default;
  ~CSerialEx() override;

  // CSerial::Open without overlapped I/O, then StartListener when asked.
  LONG Open(LPCTSTR device, DWORD inQueue = 0, DWORD outQueue = 0,
            bool startListener = false) override;
  // StopListener without time-out, then CSerial::Close.
  LONG Close() override;

  virtual LONG StartListener();
  // Sets the stop flag, changes the event mask to wake the pending wait and waits for the thread.
  // When the time-out runs out first, the stop request stands, the thread handle is kept and
  // ERROR_TIMEOUT is returned; a later call waits again.
  virtual LONG StopListener(DWORD timeout = INFINITE);
  // Runs on the listener thread with the occurred events (masked) and the comm error flags.
  virtual void OnSerialEvent(DWORD events, DWORD errors);

 protected:
  bool IsListening() const { return listenerThread != nullptr; }
  HANDLE ListenerThread() const { return listenerThread; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID self);
  DWORD ListenerLoop();

  // Set by StopListener (another thread), read by the listener between waits.
  std::atomic<bool> stopListening{false};
  HANDLE listenerThread = nullptr;  // used only by the thread that starts and stops the listener
};
