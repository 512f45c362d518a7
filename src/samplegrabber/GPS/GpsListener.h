// The GPS source that reads the platform's GPS intermediate driver through the reader module, and
// unlike the NMEA source also serves the receiver's UTC time.
#pragma once

#include <atomic>

#include "GpsApiReader.h"
#include "GpsSource.h"

class GpsListener final : public GpsApiCallback, public GpsSource {
 public:
  // The singleton of one recording; a second create or a terminate without instance only logs.
  static void create();
  static void terminate();
  static GpsListener* instance();

  // Reader thread: copies speed, satellites, UTC time and the position as magnitudes with
  // hemisphere letters, whatever the record's valid fields say.
  DWORD SetGPSPosition(GPS_POSITION position) override;
  // Reader thread: logs the receiver's friendly name.
  DWORD SetGPSDeviceInfo(GPS_DEVICE device) override;

  // True when the driver opened, for the whole life of the object.
  bool IsConnected() override;
  // The UTC time of the last position.
  SYSTEMTIME* GetTime(SYSTEMTIME* time) override;
  int8_t GetSatellites() override;

 private:
  GpsListener();
  ~GpsListener();

  GpsReaderThreadInfo readerThread{nullptr, 0};
  HRESULT initResult = E_FAIL;
  GpsFix fixRecord{};      // guarded by dataLock
  SYSTEMTIME utcTime{};    // guarded by dataLock

  static std::atomic<GpsListener*> theInstance;
};
