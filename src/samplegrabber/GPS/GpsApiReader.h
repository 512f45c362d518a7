// The reader of the GPS intermediate driver: opens the driver with a new-position and a
// device-state event and runs a reader thread that hands each new position and device state to
// one callback. The module serves one open device and one callback at a time.
#pragma once

#include <ce/gpsapi.h>
#include <ce/kernel.h>

// Both operations run on the reader thread.
class GpsApiCallback {
 public:
  virtual DWORD SetGPSPosition(GPS_POSITION position) = 0;
  virtual DWORD SetGPSDeviceInfo(GPS_DEVICE device) = 0;

 protected:
  ~GpsApiCallback() = default;
};

struct GpsReaderThreadInfo {
  HANDLE thread;
  DWORD threadId;
};

// E_INVALIDARG without a callback or while a device is open; otherwise S_OK or the failure of
// starting the thread or opening the driver (then nothing is left open).
HRESULT gpsinitdevice(GpsReaderThreadInfo* info, GpsApiCallback* callback);
// Stops the reader thread (up to 5000 ms) and closes the driver. E_INVALIDARG when none is open.
// A thread that does not end in time is cut off from the callback before this returns, and it
// never calls the driver again.
HRESULT gpsdeinitdevice(GpsReaderThreadInfo* info);
HRESULT StartGpsReaderThread(GpsReaderThreadInfo* info);
HRESULT StopGpsReaderThread(GpsReaderThreadInfo* info);
DWORD WINAPI GpsReaderThreadProc(LPVOID param);

namespace GpsApiReaderHooks {
// The driver calls the reader makes; tests put a driver of their own in their place.
struct Driver {
  HANDLE (*open)(HANDLE newLocation, HANDLE stateChange, const WCHAR* name, DWORD flags);
  DWORD (*getPosition)(HANDLE device, GPS_POSITION* position, DWORD maximumAge, DWORD flags);
  DWORD (*getDeviceState)(GPS_DEVICE* device);
  DWORD (*close)(HANDLE device);
};
// Null restores the platform's driver.
void SetDriver(const Driver* driver);
// How long a stop waits for the reader thread (5000 ms unless a test shortens it).
void SetStopTimeout(DWORD milliseconds);
}  // namespace GpsApiReaderHooks
