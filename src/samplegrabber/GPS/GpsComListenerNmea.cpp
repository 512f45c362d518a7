// The NMEA 0183 sentence parsers of the serial GPS source.
//
// Every parser walks the fields from the '$' (field 0, the tag): a field is at most 20
// characters, copied with a terminator into a 21-character buffer; the character after it is a
// ',' (the next field follows), a '*' (the sentence is complete) or the separator skipped after an
// over-long field. A parser stops at the '*', at its field limit or at the end of the text; a NUL
// byte ends the text. Only a sentence that ends within the limit moves currentFix.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GpsComListener.h"

namespace {

constexpr size_t kFieldMax = 20;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Base-10 text to integer as atoi reads it (blanks, sign, digits), saturating at the 32-bit range.
int32_t ToInt(const char* s) {
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t value = 0;
  for (; IsDigit(*s); ++s) {
    value = value * 10 + (*s - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Text to double as atof reads it. Plain decimals of up to 15 digits, which is what receivers
// send, are converted here exactly (an integer mantissa divided by an exact power of ten rounds
// correctly); everything else (exponents, hexadecimal, inf, nan, longer mantissas) goes to strtod.
double ToDouble(const char* text) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* s = text;
  while (IsSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  bool any = false;
  for (; IsDigit(*s); ++s, any = true) {
    if (mantissa == 0 && *s == '0') continue;  // leading zeros carry no digit
    mantissa = mantissa * 10 + uint64_t(*s - '0');
    ++digits;
    if (digits > 15) return std::strtod(text, nullptr);
  }
  if (*s == '.') {
    for (++s; IsDigit(*s); ++s, any = true) {
      ++fraction;
      if (mantissa == 0 && *s == '0') continue;
      mantissa = mantissa * 10 + uint64_t(*s - '0');
      ++digits;
      if (digits > 15 || fraction > 22) return std::strtod(text, nullptr);
    }
  }
  if (!any || *s == 'e' || *s == 'E' || *s == 'x' || *s == 'X') return std::strtod(text, nullptr);
  const double value = static_cast<double>(mantissa) / kPow10[fraction];
  return negative ? -value : value;
}

// A float member: the double narrowed as the hardware does (out of range gives infinity).
float ToFloat(const char* s) {
  const double v = ToDouble(s);
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
}

// A double truncated to 32 bits; NaN gives 0 and the range saturates.
int32_t TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint8_t ToByte(const char* s) { return static_cast<uint8_t>(ToInt(s)); }

// hhmmss (or ddmmyy): each pair of characters read as a decimal number; a fraction is ignored.
void ToPairs(const char* field, size_t length, uint8_t* a, uint8_t* b, uint8_t* c) {
  uint8_t* out[3] = {a, b, c};
  for (size_t k = 0; k < 3; ++k) {
    char pair[3] = {0, 0, 0};
    for (size_t j = 0; j < 2 && 2 * k + j < length; ++j) pair[j] = field[2 * k + j];
    *out[k] = ToByte(pair);
  }
}

void ToTime(const char* field, size_t length, NmeaTime* time) {
  ToPairs(field, length, &time->hour, &time->minute, &time->second);
}

void ToTag(const char* field, size_t length, char (&tag)[6]) {
  std::memcpy(tag, field, length < sizeof tag ? length : sizeof tag);
}

// Calls store(index, field, length) for each field until the '*', the limit or the end of the
// text. True when the sentence ended with its '*' within the limit.
template <class Store>
bool ForEachField(std::string_view sentence, int limit, Store&& store) {
  const size_t end = sentence.find('\0');
  if (end != std::string_view::npos) sentence = sentence.substr(0, end);
  char field[kFieldMax + 1];
  size_t pos = 0;
  for (int i = 0; i < limit; ++i) {
    const size_t length = GpsComListener::NmeaFieldLength(sentence.substr(pos));
    std::memcpy(field, sentence.data() + pos, length);
    field[length] = 0;
    store(i, field, length);
    const size_t next = pos + length;
    if (next >= sentence.size()) return false;
    if (sentence[next] == '*') return true;
    pos = next + 1;
  }
  return false;
}

}  // namespace

size_t GpsComListener::NmeaFieldLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && n < kFieldMax && text[n] != ',' && text[n] != '*') ++n;
  return n;
}

double GpsComListener::ParseNmeaAngle(const char* field) {
  if (!field || !*field) return 0.0;
  const double v = ToDouble(field);
  const double degrees = std::trunc(v / 100);
  const double minutes = v - 100 * degrees;
  return degrees + minutes * (1.0 / 60);
}

int GpsComListener::ParseSentence(std::string_view sentence) {
  if (sentence.size() < 6) return 0;
  const std::string_view tag = sentence.substr(0, 6);
  if (tag == "$GPGGA") return ParseGGA(sentence);
  if (tag == "$GPGLL") return ParseGLL(sentence);
  if (tag == "$GPGSA") return ParseGSA(sentence);
  if (tag == "$GPGSV") return ParseGSV(sentence);
  if (tag == "$GPRMC") return ParseRMC(sentence);
  if (tag == "$GPVTG") return ParseVTG(sentence);
  if (tag == "$GPZDA") return ParseZDA(sentence);
  return 0;
}

int GpsComListener::ParseGGA(std::string_view sentence) {
  const bool complete = ForEachField(sentence, 15, [this](int i, const char* f, size_t n) {
    switch (i) {
      case 0: ToTag(f, n, gga.tag); break;
      case 1: ToTime(f, n, &gga.time); break;
      case 2: gga.fix.latitude = ParseNmeaAngle(f); break;
      case 3: gga.fix.latitudeHemisphere = f[0]; break;
      case 4: gga.fix.longitude = ParseNmeaAngle(f); break;
      case 5: gga.fix.longitudeHemisphere = f[0]; break;
      case 6: gga.quality = f[0]; break;
      case 7: gga.satellites = ToByte(f); break;
      case 8: gga.hdop = ToFloat(f); break;
      case 9: gga.altitude = ToInt(f); break;
      case 10: gga.altitudeUnit = f[0]; break;
      case 11: gga.geoidSeparation = ToFloat(f); break;
      case 12: gga.geoidSeparationUnit = f[0]; break;
      case 13: gga.differentialAge = ToFloat(f); break;
      case 14: gga.differentialStation = TruncateToInt(ToDouble(f)); break;
    }
  });
  if (complete) TakeFix(&gga.fix);
  return complete;
}

int GpsComListener::ParseGLL(std::string_view sentence) {
  const bool complete = ForEachField(sentence, 7, [this](int i, const char* f, size_t n) {
    switch (i) {
      case 0: ToTag(f, n, gll.tag); break;
      case 1: gll.fix.latitude = ParseNmeaAngle(f); break;
      case 2: gll.fix.latitudeHemisphere = f[0]; break;
      case 3: gll.fix.longitude = ParseNmeaAngle(f); break;
      case 4: gll.fix.longitudeHemisphere = f[0]; break;
      case 5: ToTime(f, n, &gll.time); break;
      case 6: gll.status = f[0]; break;
    }
  });
  if (complete) TakeFix(&gll.fix);
  return complete;
}

int GpsComListener::ParseRMC(std::string_view sentence) {
  const bool complete = ForEachField(sentence, 12, [this](int i, const char* f, size_t n) {
    switch (i) {
      case 0: ToTag(f, n, rmc.tag); break;
      case 1: ToTime(f, n, &rmc.time); break;
      case 2: rmc.status = f[0]; break;
      case 3: rmc.fix.latitude = ParseNmeaAngle(f); break;
      case 4: rmc.fix.latitudeHemisphere = f[0]; break;
      case 5: rmc.fix.longitude = ParseNmeaAngle(f); break;
      case 6: rmc.fix.longitudeHemisphere = f[0]; break;
      case 7: rmc.speed = ToFloat(f); break;
      case 8: rmc.course = ToFloat(f); break;
      case 9: ToPairs(f, n, &rmc.date.day, &rmc.date.month, &rmc.date.year); break;
      case 10: rmc.magneticVariation = ToFloat(f); break;
      case 11: rmc.magneticVariationDirection = f[0]; break;
    }
  });
  // The speed getter reads the RMC speed, whether or not the sentence completed a fix.
  speedKnots = rmc.speed;
  if (complete) TakeFix(&rmc.fix);
  return complete;
}

int GpsComListener::ParseGSA(std::string_view sentence) {
  return ForEachField(sentence, 18, [this](int i, const char* f, size_t n) {
    if (i == 0) ToTag(f, n, gsa.tag);
    else if (i == 1) gsa.mode = f[0];
    else if (i == 2) gsa.fixType = f[0];
    else if (i <= 14) gsa.satellites[i - 3] = ToByte(f);
    else if (i == 15) gsa.pdop = ToFloat(f);
    else if (i == 16) gsa.hdop = ToFloat(f);
    else gsa.vdop = ToFloat(f);
  });
}

int GpsComListener::ParseGSV(std::string_view sentence) {
  return ForEachField(sentence, 20, [this](int i, const char* f, size_t n) {
    if (i == 0) {
      ToTag(f, n, gsv.tag);
    } else if (i == 1) {
      gsv.messageCount = f[0];
    } else if (i == 2) {
      gsv.messageNumber = f[0];
    } else if (i == 3) {
      gsv.satellitesInView = ToByte(f);
    } else {
      NmeaGsvSatellite& sat = gsv.satellites[(i - 4) / 4];
      switch ((i - 4) % 4) {
        case 0: sat.number = ToByte(f); break;
        case 1: sat.elevation = ToByte(f); break;
        case 2: sat.azimuth = ToInt(f); break;
        case 3: sat.snr = ToByte(f); break;
      }
    }
  });
}

int GpsComListener::ParseVTG(std::string_view sentence) {
  return ForEachField(sentence, 7, [this](int i, const char* f, size_t n) {
    if (i == 0) ToTag(f, n, vtg.tag);
    else if (i <= 4) vtg.values[i - 1] = ToFloat(f);
  });
}

int GpsComListener::ParseZDA(std::string_view sentence) {
  return ForEachField(sentence, 12, [this](int i, const char* f, size_t n) {
    switch (i) {
      case 0: ToTag(f, n, zda.tag); break;
      case 1: ToTime(f, n, &zda.time); break;
      case 2: zda.day = ToByte(f); break;
      case 3: zda.month = ToByte(f); break;
      case 4: zda.year = ToInt(f); break;
      case 5: zda.zoneHours = ToByte(f); break;
      case 6: zda.zoneMinutes = ToByte(f); break;
    }
  });
}
