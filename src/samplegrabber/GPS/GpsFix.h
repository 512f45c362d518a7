// One position as the GPS sources keep it: magnitudes with their hemisphere letters.
#pragma once

struct GpsFix {
  double latitude;          // degrees; a magnitude when filled from the GPS API, as parsed for NMEA
  char latitudeHemisphere;  // 'N' or 'S'; 0 when the sentence field was empty
  double longitude;         // degrees
  char longitudeHemisphere; // 'E' or 'W'; 0 when empty
};
