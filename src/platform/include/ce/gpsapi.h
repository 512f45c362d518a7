// The GPS intermediate driver of the platform layer, backed by gpsd. The gpsd address comes from
// the environment: TROVENA_GPSD=host:port (default 127.0.0.1:2947; "[::1]:2947" for IPv6).
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#define GPS_MAX_SATELLITES 12
#define GPS_MAX_PREFIX_NAME 16
#define GPS_MAX_FRIENDLY_NAME 64
#define GPS_VERSION_1 1
#define GPS_VERSION_CURRENT GPS_VERSION_1

typedef enum {
  GPS_FIX_UNKNOWN = 0,
  GPS_FIX_2D,
  GPS_FIX_3D,
} GPS_FIX_TYPE;

typedef enum {
  GPS_FIX_SELECTION_UNKNOWN = 0,
  GPS_FIX_SELECTION_AUTO,
  GPS_FIX_SELECTION_MANUAL,
} GPS_FIX_SELECTION;

typedef enum {
  GPS_FIX_QUALITY_UNKNOWN = 0,
  GPS_FIX_QUALITY_GPS,
  GPS_FIX_QUALITY_DGPS,
} GPS_FIX_QUALITY;

// dwValidFields of GPS_POSITION.
#define GPS_VALID_UTC_TIME 0x00000001
#define GPS_VALID_LATITUDE 0x00000002
#define GPS_VALID_LONGITUDE 0x00000004
#define GPS_VALID_SPEED 0x00000008
#define GPS_VALID_HEADING 0x00000010
#define GPS_VALID_MAGNETIC_VARIATION 0x00000020
#define GPS_VALID_ALTITUDE_WRT_SEA_LEVEL 0x00000040
#define GPS_VALID_ALTITUDE_WRT_ELLIPSOID 0x00000080
#define GPS_VALID_POSITION_DILUTION_OF_PRECISION 0x00000100
#define GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION 0x00000200
#define GPS_VALID_VERTICAL_DILUTION_OF_PRECISION 0x00000400
#define GPS_VALID_SATELLITE_COUNT 0x00000800
#define GPS_VALID_SATELLITES_USED_PRNS 0x00001000
#define GPS_VALID_SATELLITES_IN_VIEW 0x00002000
#define GPS_VALID_SATELLITES_IN_VIEW_PRNS 0x00004000
#define GPS_VALID_SATELLITES_IN_VIEW_ELEVATION 0x00008000
#define GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH 0x00010000
#define GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO 0x00020000

#define GPS_DATA_FLAGS_HARDWARE_OFF 0x00000001

// Service and device states of GPS_DEVICE.
#define SERVICE_STATE_OFF 0
#define SERVICE_STATE_ON 1
#define SERVICE_STATE_STARTING_UP 2
#define SERVICE_STATE_SHUTTING_DOWN 3
#define SERVICE_STATE_UNLOADING 4
#define SERVICE_STATE_UNINITIALIZED 5
#define SERVICE_STATE_UNKNOWN 0xffffffff

// Version 1 position record, 344 bytes as on the device.
typedef struct _GPS_POSITION {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwValidFields;
  DWORD dwFlags;
  SYSTEMTIME stUTCTime;
  double dblLatitude;   // degrees, north positive
  double dblLongitude;  // degrees, east positive
  float flSpeed;        // knots
  float flHeading;      // degrees from true north
  double dblMagneticVariation;
  float flAltitudeWRTSeaLevel;
  float flAltitudeWRTEllipsoid;
  GPS_FIX_QUALITY FixQuality;
  GPS_FIX_TYPE FixType;
  GPS_FIX_SELECTION SelectionType;
  float flPositionDilutionOfPrecision;
  float flHorizontalDilutionOfPrecision;
  float flVerticalDilutionOfPrecision;
  DWORD dwSatelliteCount;
  DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
  DWORD dwSatellitesInView;
  DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
} GPS_POSITION, *PGPS_POSITION;
static_assert(sizeof(GPS_POSITION) == 344, "GPS_POSITION version 1 is 344 bytes");
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32, "GPS_POSITION layout");
static_assert(offsetof(GPS_POSITION, dwSatelliteCount) == 96, "GPS_POSITION layout");

// Version 1 device record, 216 bytes as on the device: its texts are 16-bit UTF-16 units (the
// device's WCHAR), not wchar_t.
typedef struct _GPS_DEVICE {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwServiceState;
  DWORD dwDeviceState;
  FILETIME ftLastDataReceived;
  char16_t szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
  char16_t szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];
  char16_t szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
} GPS_DEVICE, *PGPS_DEVICE;
static_assert(sizeof(GPS_DEVICE) == 216, "GPS_DEVICE version 1 is 216 bytes");
static_assert(offsetof(GPS_DEVICE, szGPSFriendlyName) == 88, "GPS_DEVICE layout");

// Connects to gpsd and starts watching it. The new-location event is set for each position or
// sky report, the device-state event when the connection or the receiver changes (either may be
// null). Fails (null, last error ERROR_SERVICE_NOT_ACTIVE) when gpsd cannot be reached; once open,
// a lost connection is re-established in the background.
HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, const WCHAR* deviceName,
                     DWORD flags);
// Copies the latest position. Parts older than maximumAge milliseconds keep their values but lose
// their dwValidFields bits. The record must say version 1 and size 344 (ERROR_INVALID_PARAMETER).
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAge, DWORD flags);
// The state of the driver and its receiver; the record must say version 1 and size 216.
DWORD GPSGetDeviceState(GPS_DEVICE* device);
DWORD GPSCloseDevice(HANDLE device);
