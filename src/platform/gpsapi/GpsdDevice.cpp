// The gpsd client behind an open GPS device: TPV reports give time, position, speed, heading and
// altitude; SKY reports the satellites and the dilutions of precision; DEVICE(S) reports the
// receiver. Each part keeps the tick of its arrival for GPSGetPosition's maximum age.
#include "GpsdDevice.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace ce::gpsapi {
namespace {

// gpsd reports speed in metres per second, but the record holds knots: 10 m/s becomes 19.44 knots.
constexpr double kKnotsPerMeterPerSecond = 1.943844;
// The pause between reconnection attempts while gpsd cannot be reached. A stop request cuts it
// short.
constexpr int kReconnectMs = 1000;

// These are exactly the bits TakeFix can set. GetPosition ages them by fixTick and every other bit
// by skyTick.
constexpr DWORD kFixParts = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE |
                            GPS_VALID_SPEED | GPS_VALID_HEADING | GPS_VALID_MAGNETIC_VARIATION |
                            GPS_VALID_ALTITUDE_WRT_SEA_LEVEL | GPS_VALID_ALTITUDE_WRT_ELLIPSOID;

std::mutex stateLock;
GPS_DEVICE publishedState = [] {
  GPS_DEVICE d{};
  d.dwVersion = GPS_VERSION_1;
  d.dwSize = sizeof(GPS_DEVICE);
  d.dwServiceState = SERVICE_STATE_OFF;
  d.dwDeviceState = SERVICE_STATE_OFF;
  return d;
}();

SYSTEMTIME UtcFromTimespec(const timespec& ts) {
  tm parts{};
  time_t seconds = ts.tv_sec;
  gmtime_r(&seconds, &parts);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(parts.tm_year + 1900);
  st.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  st.wDay = static_cast<WORD>(parts.tm_mday);
  st.wHour = static_cast<WORD>(parts.tm_hour);
  st.wMinute = static_cast<WORD>(parts.tm_min);
  st.wSecond = static_cast<WORD>(parts.tm_sec);
  // Nanoseconds are truncated to milliseconds: 123456789 ns gives 123.
  st.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return st;
}

// ASCII into the record's 16-bit text, always terminated; other bytes become '?'.
template <size_t N>
void CopyText(char16_t (&out)[N], const std::string& text) {
  // At most N-1 characters are copied and the rest of the array is zeroed. For N = 4, "gpsd"
  // becomes "gps".
  size_t i = 0;
  for (; i + 1 < N && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = c < 0x80 ? static_cast<char16_t>(c) : u'?';
  }
  for (; i < N; ++i) out[i] = 0;
}

// Unsigned subtraction stays correct when the tick counter wraps: since 0xFFFFFFF0 and now 0x10
// give an age of 32 ms. A maximumAge of 0 accepts only data from the current tick.
bool Age(DWORD since, DWORD maximumAge) { return GetTickCount() - since <= maximumAge; }

}  // namespace

bool ParseAddress(const std::string& text, GpsdAddress* address) {
  // The text is parsed into a local and copied out only on success, so a rejected text leaves
  // *address unchanged.
  GpsdAddress parsed;
  std::string rest;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    // A bracketed host must be non-empty and may be followed only by a port or nothing.
    // "[::1]:2947" gives host ::1 and port 2947; "[]" is refused.
    if (close == std::string::npos || close == 1) return false;
    parsed.host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    // Without brackets, the last colon separates the port. "gps.local" keeps the default port,
    // ":2947" is refused for its empty host and "host:" for its empty port.
    const size_t colon = text.rfind(':');
    parsed.host = text.substr(0, colon);
    if (colon != std::string::npos) rest = text.substr(colon);
    if (parsed.host.empty()) return false;
  }
  if (!rest.empty()) {
    parsed.port = rest.substr(1);
    // The port needs one to five digits with a value from 1 to 65535, so "0" and "70000" are
    // refused.
    if (parsed.port.empty() || parsed.port.size() > 5) return false;
    for (char c : parsed.port)
      if (c < '0' || c > '9') return false;
    if (std::atoi(parsed.port.c_str()) == 0 || std::atoi(parsed.port.c_str()) > 65535) return false;
  }
  *address = parsed;
  return true;
}

GpsdAddress AddressFromEnvironment() {
  GpsdAddress address;
  const char* text = std::getenv("TROVENA_GPSD");
  // An unset, empty or unparsable value leaves the defaults in place.
  if (text && *text) ParseAddress(text, &address);
  return address;
}

void PublishDeviceState(const GPS_DEVICE& device) {
  std::lock_guard<std::mutex> guard(stateLock);
  publishedState = device;
}

GPS_DEVICE CurrentDeviceState() {
  std::lock_guard<std::mutex> guard(stateLock);
  return publishedState;
}

GpsdDevice::GpsdDevice(HANDLE newLocation, HANDLE stateChange)
    : KernelObject(ObjectKind::Other), newLocationEvent(newLocation), stateChangeEvent(stateChange) {
  // Version and size are set once here, so every record GetPosition copies out carries them. The
  // service reads as starting up until Connect succeeds.
  position.dwVersion = GPS_VERSION_1;
  position.dwSize = sizeof(GPS_POSITION);
  device.dwVersion = GPS_VERSION_1;
  device.dwSize = sizeof(GPS_DEVICE);
  device.dwServiceState = SERVICE_STATE_STARTING_UP;
  device.dwDeviceState = SERVICE_STATE_OFF;
  CopyText(device.szGPSMultiplexPrefix, "GPD:");
  CopyText(device.szGPSFriendlyName, "gpsd");
}

std::shared_ptr<GpsdDevice> GpsdDevice::Open(HANDLE newLocation, HANDLE stateChange, DWORD* error) {
  std::shared_ptr<GpsdDevice> dev(new GpsdDevice(newLocation, stateChange));
  dev->address = AddressFromEnvironment();
  dev->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (dev->stopFd < 0) {
    *error = Win32ErrorFromErrno(errno);
    return nullptr;
  }
  // Connecting before the thread starts makes an unreachable gpsd fail the open at once, with
  // ERROR_SERVICE_NOT_ACTIVE, instead of retrying in the background.
  if (!dev->Connect()) {
    *error = ERROR_SERVICE_NOT_ACTIVE;
    return nullptr;
  }
  // The raw pointer stays valid for the thread's whole life: the destructor calls Stop, which
  // joins the thread before any member is destroyed.
  dev->client = std::thread([raw = dev.get()] { raw->Run(); });
  *error = ERROR_SUCCESS;
  return dev;
}

GpsdDevice::~GpsdDevice() {
  Stop();
  // The descriptor is closed only after Stop has joined the thread, so Run never polls a closed
  // descriptor.
  if (stopFd >= 0) ::close(stopFd);
}

void GpsdDevice::Stop() {
  std::call_once(stopped, [this] {
    const uint64_t one = 1;
    // The eventfd is never read back, so it stays readable and every later poll in Run and
    // WaitForStop sees the stop.
    if (stopFd >= 0) (void)!write(stopFd, &one, sizeof one);
    if (client.joinable()) client.join();
    // Disconnect comes after the join because gps belongs to the client thread while that thread
    // runs.
    Disconnect();
    GPS_DEVICE copy;
    {
      std::lock_guard<std::mutex> guard(lock);
      device.dwServiceState = SERVICE_STATE_OFF;
      device.dwDeviceState = SERVICE_STATE_OFF;
      copy = device;
    }
    // The off state is published without setting stateChangeEvent, so no event fires after
    // GPSCloseDevice returns.
    PublishDeviceState(copy);
  });
}

bool GpsdDevice::Connect() {
  if (gps_open(address.host.c_str(), address.port.c_str(), &gps) != 0) return false;
  // WATCH_ENABLE | WATCH_JSON asks gpsd to stream its JSON reports. If that request fails, the
  // connection just opened is closed again.
  if (gps_stream(&gps, WATCH_ENABLE | WATCH_JSON, nullptr) < 0) {
    gps_close(&gps);
    return false;
  }
  connected = true;
  SetServiceState(SERVICE_STATE_ON);
  return true;
}

void GpsdDevice::Disconnect() {
  // The flag keeps gps_close from running twice on one connection, because Run disconnects on a
  // lost link and Stop disconnects again later.
  if (!connected) return;
  gps_close(&gps);
  connected = false;
}

void GpsdDevice::SetServiceState(DWORD state) {
  GPS_DEVICE copy;
  {
    std::lock_guard<std::mutex> guard(lock);
    device.dwServiceState = state;
    // Without a running service nothing is known of the receiver, so the device state drops to off
    // as well.
    if (state != SERVICE_STATE_ON) device.dwDeviceState = SERVICE_STATE_OFF;
    copy = device;
  }
  PublishDeviceState(copy);
  if (stateChangeEvent) SetEvent(stateChangeEvent);
}

bool GpsdDevice::WaitForStop(int ms) {
  pollfd fd{stopFd, POLLIN, 0};
  for (;;) {
    const int n = poll(&fd, 1, ms);
    // An interrupted poll restarts with the full timeout. A timeout or any other error gives
    // false.
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void GpsdDevice::Run() {
  for (;;) {
    if (!connected) {
      // While disconnected, each failed attempt costs kReconnectMs, and a stop during the wait
      // ends the thread.
      if (WaitForStop(kReconnectMs)) return;
      if (!Connect()) continue;
    }
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {gps.gps_fd, POLLIN, 0}};
    // Waits with no timeout on both descriptors. A poll error other than EINTR ends the thread.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (!fds[1].revents) continue;
    // libgps may hold further reports in its buffer after one read: take them all before the
    // next poll, which only sees the socket.
    bool lost = false;
    do {
      if (gps_read(&gps, nullptr, 0) < 0) {
        lost = true;
        break;
      }
      Apply();
    } while (gps_waiting(&gps, 0));
    // A failed read, a hang-up or an error drops the connection and shows the service as starting
    // up. The next pass of the loop waits kReconnectMs, then reconnects.
    if (lost || (fds[1].revents & (POLLHUP | POLLERR))) {
      Disconnect();
      SetServiceState(SERVICE_STATE_STARTING_UP);
    }
  }
}

void GpsdDevice::TakeFix(const gps_fix_t& fix, gps_mask_t set) {
  // Runs under lock. The valid bits are rebuilt from this report alone, so a part the report lacks
  // loses its bit even though its older value stays in position.
  DWORD fields = 0;
  // Time needs TIME_SET and a positive seconds count. Latitude and longitude need at least a 2D
  // fix, and the altitudes need a 3D fix.
  if ((set & TIME_SET) && fix.time.tv_sec > 0) {
    position.stUTCTime = UtcFromTimespec(fix.time);
    fields |= GPS_VALID_UTC_TIME;
  }
  if (fix.mode >= MODE_2D && std::isfinite(fix.latitude) && std::isfinite(fix.longitude)) {
    position.dblLatitude = fix.latitude;
    position.dblLongitude = fix.longitude;
    fields |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
  }
  if (std::isfinite(fix.speed)) {
    position.flSpeed = static_cast<float>(fix.speed * kKnotsPerMeterPerSecond);
    fields |= GPS_VALID_SPEED;
  }
  if (std::isfinite(fix.track)) {
    position.flHeading = static_cast<float>(fix.track);
    fields |= GPS_VALID_HEADING;
  }
  if (std::isfinite(fix.magnetic_var)) {
    position.dblMagneticVariation = fix.magnetic_var;
    fields |= GPS_VALID_MAGNETIC_VARIATION;
  }
  if (fix.mode == MODE_3D && std::isfinite(fix.altMSL)) {
    position.flAltitudeWRTSeaLevel = static_cast<float>(fix.altMSL);
    fields |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
  }
  if (fix.mode == MODE_3D && std::isfinite(fix.altHAE)) {
    position.flAltitudeWRTEllipsoid = static_cast<float>(fix.altHAE);
    fields |= GPS_VALID_ALTITUDE_WRT_ELLIPSOID;
  }
  position.FixType = fix.mode == MODE_3D   ? GPS_FIX_3D
                     : fix.mode == MODE_2D ? GPS_FIX_2D
                                           : GPS_FIX_UNKNOWN;
  // Quality is unknown below a 2D fix, and it is DGPS only when gpsd reports a DGPS status.
  position.FixQuality = fix.mode < MODE_2D            ? GPS_FIX_QUALITY_UNKNOWN
                        : fix.status == STATUS_DGPS_FIX ? GPS_FIX_QUALITY_DGPS
                                                        : GPS_FIX_QUALITY_GPS;
  fixFields = fields;
  fixTick = GetTickCount();
}

void GpsdDevice::TakeSky() {
  DWORD fields = GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_USED_PRNS |
                 GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS;
  position.dwSatelliteCount = gps.satellites_used > 0 ? static_cast<DWORD>(gps.satellites_used) : 0;
  position.dwSatellitesInView =
      gps.satellites_visible > 0 ? static_cast<DWORD>(gps.satellites_visible) : 0;
  // All arrays are cleared so that entries from an earlier, longer sky view do not linger past the
  // new count.
  std::memset(position.rgdwSatellitesUsedPRNs, 0, sizeof position.rgdwSatellitesUsedPRNs);
  std::memset(position.rgdwSatellitesInViewPRNs, 0, sizeof position.rgdwSatellitesInViewPRNs);
  std::memset(position.rgdwSatellitesInViewElevation, 0,
              sizeof position.rgdwSatellitesInViewElevation);
  std::memset(position.rgdwSatellitesInViewAzimuth, 0, sizeof position.rgdwSatellitesInViewAzimuth);
  std::memset(position.rgdwSatellitesInViewSignalToNoiseRatio, 0,
              sizeof position.rgdwSatellitesInViewSignalToNoiseRatio);
  bool elevation = false, azimuth = false, snr = false;
  int used = 0, seen = 0;
  // The loop is capped at MAXCHANNELS. Used PRNs are gathered over every visible satellite, but
  // the in-view arrays stop after GPS_MAX_SATELLITES entries.
  const int visible = gps.satellites_visible < MAXCHANNELS ? gps.satellites_visible : MAXCHANNELS;
  for (int i = 0; i < visible; ++i) {
    const satellite_t& sat = gps.skyview[i];
    if (sat.used && used < GPS_MAX_SATELLITES)
      position.rgdwSatellitesUsedPRNs[used++] = static_cast<DWORD>(sat.PRN > 0 ? sat.PRN : 0);
    if (seen >= GPS_MAX_SATELLITES) continue;
    position.rgdwSatellitesInViewPRNs[seen] = static_cast<DWORD>(sat.PRN > 0 ? sat.PRN : 0);
    // A validity bit is set when any satellite has a finite, non-negative value; entries without
    // one stay 0. Values are rounded, e.g. 42.6 to 43.
    if (std::isfinite(sat.elevation) && sat.elevation >= 0) {
      position.rgdwSatellitesInViewElevation[seen] = static_cast<DWORD>(std::lround(sat.elevation));
      elevation = true;
    }
    if (std::isfinite(sat.azimuth) && sat.azimuth >= 0) {
      position.rgdwSatellitesInViewAzimuth[seen] = static_cast<DWORD>(std::lround(sat.azimuth));
      azimuth = true;
    }
    if (std::isfinite(sat.ss) && sat.ss >= 0) {
      position.rgdwSatellitesInViewSignalToNoiseRatio[seen] = static_cast<DWORD>(std::lround(sat.ss));
      snr = true;
    }
    ++seen;
  }
  if (elevation) fields |= GPS_VALID_SATELLITES_IN_VIEW_ELEVATION;
  if (azimuth) fields |= GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH;
  if (snr) fields |= GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
  if (std::isfinite(gps.dop.pdop)) {
    position.flPositionDilutionOfPrecision = static_cast<float>(gps.dop.pdop);
    fields |= GPS_VALID_POSITION_DILUTION_OF_PRECISION;
  }
  if (std::isfinite(gps.dop.hdop)) {
    position.flHorizontalDilutionOfPrecision = static_cast<float>(gps.dop.hdop);
    fields |= GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
  }
  if (std::isfinite(gps.dop.vdop)) {
    position.flVerticalDilutionOfPrecision = static_cast<float>(gps.dop.vdop);
    fields |= GPS_VALID_VERTICAL_DILUTION_OF_PRECISION;
  }
  skyFields = fields;
  skyTick = GetTickCount();
}

void GpsdDevice::TakeDevices() {
  // libgps keeps older bits in the mask: a DEVICE report (one receiver, activated or closed)
  // speaks for itself; a DEVICES list only when no DEVICE report came with it.
  const devconfig_t* active = nullptr;
  bool on = false;
  // A DEVICE report counts as on when its activation time is set, and a DEVICES list takes its
  // first entry as on. With neither, the device reads as off with empty names.
  if (gps.set & DEVICE_SET) {
    active = &gps.dev;
    on = gps.dev.activated.tv_sec > 0;
  } else if (gps.devices.ndevices > 0) {
    active = &gps.devices.list[0];
    on = true;
  }
  device.dwDeviceState = on ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
  const std::string path = active ? std::string(active->path) : std::string();
  const std::string driver = active ? std::string(active->driver) : std::string();
  CopyText(device.szGPSDriverPrefix, path);
  std::string friendly = "gpsd";
  if (!driver.empty()) friendly += " " + driver;
  // Builds "gpsd <driver> on <path>", leaving out each empty part. CopyText truncates the result
  // to the field.
  if (!path.empty()) friendly += " on " + path;
  CopyText(device.szGPSFriendlyName, friendly);
}

void GpsdDevice::Apply() {
  const gps_mask_t set = gps.set;
  // The parts to take come from the libgps mask of what the last read set. A report touching none
  // of them changes nothing and sets no event.
  const bool fix = (set & (TIME_SET | LATLON_SET | MODE_SET | SPEED_SET)) != 0;
  const bool sky = (set & SATELLITE_SET) != 0;
  const bool devices = (set & (DEVICE_SET | DEVICELIST_SET)) != 0;
  if (!fix && !sky && !devices) return;
  GPS_DEVICE copy;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (fix) TakeFix(gps.fix, set);
    if (sky) TakeSky();
    if (devices) TakeDevices();
    // ftLastDataReceived moves only for position or sky data, never for receiver reports.
    if (fix || sky) {
      SYSTEMTIME now;
      GetSystemTime(&now);
      SystemTimeToFileTime(&now, &device.ftLastDataReceived);
    }
    copy = device;
  }
  PublishDeviceState(copy);
  // Events are set only after the lock is released and the state published, so a woken reader
  // finds the new data.
  if ((fix || sky) && newLocationEvent) SetEvent(newLocationEvent);
  if (devices && stateChangeEvent) SetEvent(stateChangeEvent);
}

void GpsdDevice::GetPosition(GPS_POSITION* out, DWORD maximumAge) {
  std::lock_guard<std::mutex> guard(lock);
  *out = position;
  // The whole record is copied, then its valid bits are rebuilt by age. With maximumAge 2000, a
  // fix 3000 ms old and a sky report 500 ms old, only the sky bits remain.
  DWORD fields = 0;
  if (fixFields && Age(fixTick, maximumAge)) fields |= fixFields & kFixParts;
  // Masking with ~kFixParts keeps sky data from claiming fix bits.
  if (skyFields && Age(skyTick, maximumAge)) fields |= skyFields & ~kFixParts;
  out->dwValidFields = fields;
  out->dwFlags = 0;
}

}  // namespace ce::gpsapi
