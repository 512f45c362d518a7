// A serial GPS source on a port name without a device: the records, the pending text and the
// connection are open to the test, and text goes straight into the sentence cutter.
#pragma once

#include <GpsComListener.h>

class TestComListener : public GpsComListener {
 public:
  explicit TestComListener(const char* port = "COM99:") : GpsComListener(port, 4800) {}

  // The receive path after the read: append, cut, parse; under dataLock as on the listener.
  void Receive(const char* data, size_t length) {
    EnterCriticalSection(&dataLock);
    ReceiveText(data, length);
    LeaveCriticalSection(&dataLock);
  }
  void Receive(const std::string& text) { Receive(text.data(), text.size()); }
  bool IsConnected() override { return connected || GpsComListener::IsConnected(); }

  // After each event of the listener thread, progress is set (when the test made one).
  void OnSerialEvent(DWORD events, DWORD errors) override {
    GpsComListener::OnSerialEvent(events, errors);
    if (progress) SetEvent(progress);
  }
  // Runs f under dataLock, as a reader beside the listener thread must.
  template <class F>
  void Locked(F&& f) {
    EnterCriticalSection(&dataLock);
    f();
    LeaveCriticalSection(&dataLock);
  }
  HANDLE progress = nullptr;

  bool connected = false;
  using GpsComListener::gga;
  using GpsComListener::gll;
  using GpsComListener::gsa;
  using GpsComListener::gsv;
  using GpsComListener::receiveText;
  using GpsComListener::rmc;
  using GpsComListener::vtg;
  using GpsComListener::zda;
  const GpsFix* Fix() const { return currentFix; }
};
