// The GPS intermediate driver source: singleton, reader set-up and tear-down, the two callbacks.
#include "GpsListener.h"
#include "Hold.h"

#include <Log.h>
#include <Util.h>

std::atomic<GpsListener*> GpsListener::theInstance{nullptr};

void GpsListener::create() {
  if (CHECK(!instance())) theInstance = new GpsListener();
}

void GpsListener::terminate() {
  if (CHECK(instance())) delete theInstance.exchange(nullptr);
}

GpsListener* GpsListener::instance() { return theInstance; }

GpsListener::GpsListener() {
  currentFix = &fixRecord;
  ResetDistance();
  LOGI("initializing gps device...");
  // From here on the reader thread may call back at any moment: every member it writes is set.
  initResult = gpsinitdevice(&readerThread, this);
  if (FAILED(initResult))
    LOGI("gpsinitdevice FAILED!");
  else
    LOGI("gpsinitdevice succeed!");
  SetUnits();
}

GpsListener::~GpsListener() {
  // Without dataLock: the reader thread may need it to finish a callback. A reader that does not
  // stop in time is cut off from this object before gpsdeinitdevice returns.
  gpsdeinitdevice(&readerThread);
}

DWORD GpsListener::SetGPSPosition(GPS_POSITION position) {
  Hold hold(&dataLock);
  speedKnots = position.flSpeed;
  satellites = static_cast<int8_t>(static_cast<uint8_t>(position.dwSatelliteCount));
  utcTime = position.stUTCTime;
  if (position.dblLatitude > 0) {
    fixRecord.latitude = position.dblLatitude;
    fixRecord.latitudeHemisphere = 'N';
  } else {
    fixRecord.latitude = -position.dblLatitude;
    fixRecord.latitudeHemisphere = 'S';
  }
  if (position.dblLongitude > 0) {
    fixRecord.longitude = position.dblLongitude;
    fixRecord.longitudeHemisphere = 'E';
  } else {
    fixRecord.longitude = -position.dblLongitude;
    fixRecord.longitudeHemisphere = 'W';
  }
  // The position counts for its age only when the driver says its coordinates are valid.
  const DWORD both = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
  if ((position.dwValidFields & both) == both) NoteValidPosition();
  return 0;
}

DWORD GpsListener::SetGPSDeviceInfo(GPS_DEVICE device) {
  std::wstring name;
  for (size_t i = 0; i < GPS_MAX_FRIENDLY_NAME && device.szGPSFriendlyName[i]; ++i)
    name += static_cast<wchar_t>(device.szGPSFriendlyName[i]);
  LOGI("gpsdevice:");
  LOGI("%s", Util::ApiStringToCp1251(name));
  return 0;
}

bool GpsListener::IsConnected() {
  Hold hold(&dataLock);
  return SUCCEEDED(initResult);
}

SYSTEMTIME* GpsListener::GetTime(SYSTEMTIME* time) {
  Hold hold(&dataLock);
  *time = utcTime;
  return time;
}

int8_t GpsListener::GetSatellites() {
  Hold hold(&dataLock);
  return satellites;
}
