// One open GPS intermediate driver device: a gpsd connection and the client thread that turns
// gpsd's reports into the driver's position and device records.
#pragma once

#include <ce/gpsapi.h>
#include <ce/handles.h>

#include <gps.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace ce::gpsapi {

// The gpsd address: TROVENA_GPSD as host:port, [v6 host]:port or host.
struct GpsdAddress {
  std::string host = "127.0.0.1";
  std::string port = "2947";
};
GpsdAddress AddressFromEnvironment();
// False when the text is no address.
bool ParseAddress(const std::string& text, GpsdAddress* address);

// The process-wide driver state that GPSGetDeviceState reports; the last device to change it wins.
void PublishDeviceState(const GPS_DEVICE& device);
GPS_DEVICE CurrentDeviceState();

class GpsdDevice : public KernelObject {
 public:
  // Connects to gpsd and starts the client thread; null (with *error) when gpsd cannot be reached.
  static std::shared_ptr<GpsdDevice> Open(HANDLE newLocation, HANDLE stateChange, DWORD* error);
  ~GpsdDevice() override;

  // The latest position with the valid bits of parts older than maximumAge cleared.
  void GetPosition(GPS_POSITION* out, DWORD maximumAge);

  // Stops and joins the client thread and drops the connection. Called by GPSCloseDevice; safe to
  // call twice.
  void Stop();
  void OnLastHandleClosed() override { Stop(); }

 private:
  GpsdDevice(HANDLE newLocation, HANDLE stateChange);
  void Run();
  bool Connect();
  void Disconnect();
  // Takes one report from libgps into the records; signals the events it concerns.
  void Apply();
  void TakeFix(const gps_fix_t& fix, gps_mask_t set);
  void TakeSky();
  void TakeDevices();
  void SetServiceState(DWORD state);
  // Waits for the stop request up to ms milliseconds; true when a stop was asked.
  bool WaitForStop(int ms);

  const HANDLE newLocationEvent;  // set by the client thread; owned by the opener
  const HANDLE stateChangeEvent;  // likewise
  GpsdAddress address;
  // Written once by Stop; the client thread polls it beside the gpsd socket.
  int stopFd = -1;
  std::thread client;
  std::once_flag stopped;

  // Used by the client thread only (and by Open before the thread starts).
  gps_data_t gps{};
  bool connected = false;

  std::mutex lock;  // guards the records below between the client thread and GPSGetPosition
  GPS_POSITION position{};
  DWORD fixFields = 0;   // dwValidFields from the last position report
  DWORD fixTick = 0;     // GetTickCount when it arrived
  DWORD skyFields = 0;   // dwValidFields from the last sky report
  DWORD skyTick = 0;
  GPS_DEVICE device{};
};

}  // namespace ce::gpsapi
