// The shared half of both GPS sources: fix decision, signed coordinates, speed units and the trip.
#include "GpsSource.h"
#include "Hold.h"

#include <Config.h>
#include <Language.h>

namespace {

// Both GPS sources agree on this default with the GPS intermediate driver reader.
constexpr int kDefaultMaximumAge = 3000;

int64_t MonotonicMicroseconds() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

// Whole milliseconds between two monotonic readings, in seconds as float.
float ElapsedSeconds(int64_t earlier, int64_t later) {
  const int64_t ms = (later - earlier) / 1000;
  return static_cast<float>(ms) * 0.001f;
}

}  // namespace

GpsSource::GpsSource() {
  InitializeCriticalSection(&dataLock);
  const int age = GetConfigValue("USR/GPS.dwMaximumAge", kDefaultMaximumAge);
  maximumAge = static_cast<DWORD>(age);
  lastValidTick = GetTickCount();
}

GpsSource::~GpsSource() { DeleteCriticalSection(&dataLock); }

void GpsSource::SetUnits() {
  Language* language = Language::GetInstance();
  if (GetConfigValue("USR/GPS.kmph", true)) {
    speedFactor = 1.85166f;
    speedUnit = language->Translate("VideoSettings/SpeedFormat/KPH", L"km/h");
    distanceUnit = language->Translate("VideoSettings/SpeedFormat/KM", L"km");
  } else {
    speedFactor = 1.15078f;
    speedUnit = language->Translate("VideoSettings/SpeedFormat/MPH", L"m/h");
    distanceUnit = language->Translate("VideoSettings/SpeedFormat/MI", L"mi");
  }
}

void GpsSource::NoteValidPosition() { lastValidTick = GetTickCount(); }

SYSTEMTIME* GpsSource::GetTime(SYSTEMTIME* time) {
  GetSystemTime(time);
  return time;
}

bool GpsSource::HasFix() {
  Hold hold(&dataLock);
  if (GetSatellites() == 0 || !IsConnected()) return false;
  // A receiver that went quiet must not keep its last position on every frame.
  return GetTickCount() - lastValidTick <= maximumAge;
}

double GpsSource::GetLongitude() {
  Hold hold(&dataLock);
  if (!currentFix || !HasFix()) return 0.0;
  return currentFix->longitudeHemisphere == 'E' ? currentFix->longitude : -currentFix->longitude;
}

double GpsSource::GetLatitude() {
  Hold hold(&dataLock);
  if (!currentFix || !HasFix()) return 0.0;
  return currentFix->latitudeHemisphere == 'N' ? currentFix->latitude : -currentFix->latitude;
}

float GpsSource::GetSpeed() {
  Hold hold(&dataLock);
  if (!HasFix()) return 0;
  return speedFactor * speedKnots;
}

const std::wstring& GpsSource::GetDistanceUnit() { return distanceUnit; }

const std::wstring& GpsSource::GetSpeedUnit() { return speedUnit; }

void GpsSource::ResetDistance() {
  GetLocalTime(&tripStart);
  tripStartCount = MonotonicMicroseconds();
  lastUpdate = tripStartCount;
  distance = 0;
}

float GpsSource::GetTripTime() { return ElapsedSeconds(tripStartCount, MonotonicMicroseconds()); }

void GpsSource::UpdateDistance() {
  // The tick clock, not the wall clock: setting the clock must not add or remove distance.
  const int64_t now = MonotonicMicroseconds();
  if (IsConnected() && HasFix()) {
    const float dt = ElapsedSeconds(lastUpdate, now);
    distance += static_cast<double>(GetSpeed()) * (static_cast<double>(dt) * (1.0 / 3600));
  }
  lastUpdate = now;
}

float GpsSource::GetDistance() { return static_cast<float>(distance); }

float GpsSource::GetAverageSpeed() {
  const float tripTime = GetTripTime();
  if (tripTime <= 0) return 0;
  return static_cast<float>(distance / (static_cast<double>(tripTime) * (1.0 / 3600)));
}
