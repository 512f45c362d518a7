// The one interface through which the rest of the system reads GPS data, with the parts that both
// sources share: the fix decision, signed position, speed in the chosen unit, and the trip.
#pragma once

#include <ce/kernel.h>

#include <cstdint>
#include <string>

#include "GpsFix.h"

class GpsSource {
 public:
  virtual bool IsConnected() = 0;
  // Fills the caller's record with a UTC time and returns it: here the current system time.
  virtual SYSTEMTIME* GetTime(SYSTEMTIME* time);
  // A connected source with satellites in use and a valid position no older than the maximum age.
  virtual bool HasFix();
  virtual int8_t GetSatellites() = 0;
  virtual double GetLongitude();  // degrees, east positive; 0.0 without a fix
  virtual double GetLatitude();   // degrees, north positive; 0.0 without a fix
  virtual float GetSpeed();       // in GetSpeedUnit; 0 without a fix
  virtual const std::wstring& GetDistanceUnit();
  virtual const std::wstring& GetSpeedUnit();
  // Adds the current speed times the time since the previous call (nothing without a fix).
  virtual void UpdateDistance();
  virtual void ResetDistance();
  virtual float GetTripTime();     // seconds since the trip start
  virtual float GetDistance();     // km or mi
  virtual float GetAverageSpeed(); // trip distance per trip hour; 0 at trip time 0

 protected:
  GpsSource();
  // Not virtual: a source is always deleted through its own class.
  ~GpsSource();
  GpsSource(const GpsSource&) = delete;
  GpsSource& operator=(const GpsSource&) = delete;

  // Chooses the units from "USR/GPS.kmph"; the constructors of both sources call it last.
  void SetUnits();
  // The GPS thread received a valid position: HasFix holds for maximumAge ms from now.
  // Call with dataLock held.
  void NoteValidPosition();

  // dataLock guards currentFix, the fix records, satellites, speedKnots, the class's GPS time and
  // the position age between the GPS thread (writer) and the getters (readers). Re-entrant: the
  // position getters call HasFix, which calls GetSatellites and IsConnected.
  CRITICAL_SECTION dataLock;
  GpsFix* currentFix = nullptr;  // null until the first fix record exists
  int8_t satellites = 0;
  float speedKnots = 0;
  DWORD lastValidTick = 0;  // GetTickCount of the last valid position (the trip start before one)
  DWORD maximumAge = 3000;  // "USR/GPS.dwMaximumAge"

 private:
  // Trip fields: used only by the trip operations on the UI thread, so no lock.
  SYSTEMTIME tripStart{};     // local time of the trip start
  int64_t tripStartCount = 0; // monotonic microseconds of the trip start
  int64_t lastUpdate = 0;     // monotonic microseconds of the previous UpdateDistance
  double distance = 0;
  // Unit fields: fixed by the constructor before any reader exists.
  float speedFactor = 1.85166f;
  std::wstring speedUnit;
  std::wstring distanceUnit;
};
