// The values of the last NMEA 0183 sentence of each type that the serial GPS source reads. Each
// record starts with its tag; the three position sentences start with their GpsFix instead, so
// that currentFix can point at the record itself.
#pragma once

#include <cstdint>

#include "GpsFix.h"

struct NmeaTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

struct NmeaDate {
  uint8_t day;
  uint8_t month;
  uint8_t year;  // two digits
};

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
//   1 time, 2-5 position, 6 quality, 7 satellites, 8 HDOP, 9-10 altitude, 11-12 geoid
//   separation, 13 age of differential data, 14 differential station
struct NmeaGga {
  GpsFix fix;
  char tag[6];
  NmeaTime time;
  char quality;
  uint8_t satellites;
  float hdop;
  int32_t altitude;
  char altitudeUnit;
  float geoidSeparation;
  char geoidSeparationUnit;
  float differentialAge;
  int32_t differentialStation;
};

// $GPGLL,4916.45,N,12311.12,W,225444,A*31
//   1-4 position, 5 time, 6 status
struct NmeaGll {
  GpsFix fix;
  char tag[6];
  NmeaTime time;
  char status;
};

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A
//   1 time, 2 status, 3-6 position, 7 speed in knots, 8 course, 9 date, 10-11 magnetic variation
struct NmeaRmc {
  GpsFix fix;
  char tag[6];
  NmeaTime time;
  char status;
  float speed;
  float course;
  NmeaDate date;
  float magneticVariation;
  char magneticVariationDirection;
};

// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
//   1 mode, 2 fix type, 3-14 satellites used, 15 PDOP, 16 HDOP, 17 VDOP
struct NmeaGsa {
  char tag[6];
  char mode;
  char fixType;
  uint8_t satellites[12];
  float pdop;
  float hdop;
  float vdop;
};

struct NmeaGsvSatellite {
  uint8_t number;
  uint8_t elevation;
  int32_t azimuth;
  uint8_t snr;
};

// $GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75
//   1 message count, 2 message number, 3 satellites in view, 4-19 four satellites of four fields
struct NmeaGsv {
  char tag[6];
  char messageNumber;
  char messageCount;
  uint8_t satellitesInView;
  NmeaGsvSatellite satellites[4];
};

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48
//   1-4 the numeric values of the first four fields (the reference letters read as 0)
struct NmeaVtg {
  char tag[6];
  float values[4];
};

// $GPZDA,201530.00,04,07,2002,00,00*60
//   1 time, 2 day, 3 month, 4 year, 5-6 local zone hours and minutes
struct NmeaZda {
  char tag[6];
  NmeaTime time;
  uint8_t day;
  uint8_t month;
  int32_t year;
  uint8_t zoneHours;
  uint8_t zoneMinutes;
};
