// The NMEA sentence cutter and parsers: the reference sentences, field rules, fragments, bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "GpsTestSupport.h"
#include "TestComListener.h"

namespace {

// kGga and kRmc are the reference sentences without their line end; tests append "\r\n" where the
// cutter must see a complete line, and CutterTable cuts kGga at 30 characters to make a fragment.
constexpr const char* kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
constexpr const char* kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

// Each test gets its own listener; log and settings are declared before gps, so they are
// constructed before it and destroyed after it.
class NmeaParserTest : public ::testing::Test {
 protected:
  LogCapture log;
  Settings settings;
  TestComListener gps;
};

// The tag member is a six-character array with no room for a terminator, so the string is built
// from exactly six characters and never reads past it.
std::string Tag(const char (&tag)[6]) { return std::string(tag, 6); }

TEST_F(NmeaParserTest, GgaReferenceSentence) {
  gps.Receive(std::string(kGga) + "\r\n");
  const NmeaGga& g = gps.gga;
  // Latitude 4807.038 is ddmm.mmm: 48 + 7.038 / 60 = 48.1173 degrees; longitude 01131.000 gives 11
  // + 31 / 60 = 11.516667.
  EXPECT_NEAR(g.fix.latitude, 48.1173, 1e-9);
  EXPECT_EQ(g.fix.latitudeHemisphere, 'N');
  EXPECT_NEAR(g.fix.longitude, 11.516667, 1e-6);
  EXPECT_EQ(g.fix.longitudeHemisphere, 'E');
  EXPECT_EQ(Tag(g.tag), "$GPGGA");
  EXPECT_EQ(g.time.hour, 12);
  EXPECT_EQ(g.time.minute, 35);
  EXPECT_EQ(g.time.second, 19);
  EXPECT_EQ(g.quality, '1');
  EXPECT_EQ(g.satellites, 8);
  EXPECT_FLOAT_EQ(g.hdop, 0.9f);
  // Altitude 545.4 is stored as 545 with the fraction dropped; the empty differential fields leave
  // zero.
  EXPECT_EQ(g.altitude, 545);
  EXPECT_EQ(g.altitudeUnit, 'M');
  EXPECT_FLOAT_EQ(g.geoidSeparation, 46.9f);
  EXPECT_EQ(g.geoidSeparationUnit, 'M');
  EXPECT_EQ(g.differentialAge, 0.0f);
  EXPECT_EQ(g.differentialStation, 0);
  EXPECT_EQ(gps.Fix(), &gps.gga.fix);
  EXPECT_EQ(gps.GetSatellites(), 8);
}

TEST_F(NmeaParserTest, RmcGllVtgZdaGsa) {
  gps.Receive(std::string(kRmc) + "\r\n");
  EXPECT_EQ(gps.Fix(), &gps.rmc.fix);
  EXPECT_EQ(gps.rmc.status, 'A');
  EXPECT_FLOAT_EQ(gps.rmc.speed, 22.4f);
  EXPECT_FLOAT_EQ(gps.rmc.course, 84.4f);
  EXPECT_EQ(gps.rmc.date.day, 23);
  EXPECT_EQ(gps.rmc.date.month, 3);
  EXPECT_EQ(gps.rmc.date.year, 94);
  EXPECT_FLOAT_EQ(gps.rmc.magneticVariation, 3.1f);
  EXPECT_EQ(gps.rmc.magneticVariationDirection, 'W');

  gps.Receive("$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n");
  EXPECT_EQ(gps.Fix(), &gps.gll.fix);
  // 4916.45 gives 49 + 16.45 / 60 = 49.274167, and 12311.12 gives 123 + 11.12 / 60 = 123.185333.
  EXPECT_NEAR(gps.gll.fix.latitude, 49.274167, 1e-6);
  EXPECT_NEAR(gps.gll.fix.longitude, 123.185333, 1e-6);
  EXPECT_EQ(gps.gll.fix.longitudeHemisphere, 'W');
  EXPECT_EQ(gps.gll.time.hour, 22);
  EXPECT_EQ(gps.gll.time.second, 44);
  EXPECT_EQ(gps.gll.status, 'A');

  gps.Receive("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n");
  // values holds every VTG field in order, the unit letters too; a letter such as T or M reads as
  // 0, so the two courses sit at indexes 0 and 2.
  EXPECT_FLOAT_EQ(gps.vtg.values[0], 54.7f);
  EXPECT_EQ(gps.vtg.values[1], 0.0f);
  EXPECT_FLOAT_EQ(gps.vtg.values[2], 34.4f);
  EXPECT_EQ(gps.vtg.values[3], 0.0f);

  gps.Receive("$GPZDA,201530.00,04,07,2002,03,30*60\r\n");
  EXPECT_EQ(gps.zda.time.hour, 20);
  EXPECT_EQ(gps.zda.time.minute, 15);
  EXPECT_EQ(gps.zda.time.second, 30);
  EXPECT_EQ(gps.zda.day, 4);
  EXPECT_EQ(gps.zda.month, 7);
  EXPECT_EQ(gps.zda.year, 2002);
  EXPECT_EQ(gps.zda.zoneHours, 3);
  EXPECT_EQ(gps.zda.zoneMinutes, 30);

  const NmeaGga ggaBefore = gps.gga;
  gps.Receive("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n");
  EXPECT_EQ(gps.gsa.mode, 'A');
  EXPECT_EQ(gps.gsa.fixType, '3');
  // Empty satellite fields become 0, and all twelve slots are compared.
  const uint8_t used[12] = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(gps.gsa.satellites, used, sizeof used), 0);
  EXPECT_FLOAT_EQ(gps.gsa.pdop, 2.5f);
  EXPECT_FLOAT_EQ(gps.gsa.hdop, 1.3f);
  EXPECT_FLOAT_EQ(gps.gsa.vdop, 2.1f);
  // GSA fills only its own record and never moves the fix.
  EXPECT_EQ(std::memcmp(&gps.gga, &ggaBefore, sizeof ggaBefore), 0);
  // The VTG and ZDA received since the GLL left the fix on it as well.
  EXPECT_EQ(gps.Fix(), &gps.gll.fix);
}

TEST_F(NmeaParserTest, GsvKeepsWhatAShorterMessageLacks) {
  gps.Receive("$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n");
  EXPECT_EQ(gps.gsv.messageCount, '2');
  EXPECT_EQ(gps.gsv.messageNumber, '1');
  EXPECT_EQ(gps.gsv.satellitesInView, 8);
  EXPECT_EQ(gps.gsv.satellites[3].number, 14);
  EXPECT_EQ(gps.gsv.satellites[3].azimuth, 228);
  // This message carries one satellite: it fills slot 0, and slots 1 to 3 keep the first message's
  // values.
  gps.Receive("$GPGSV,2,2,08,15,50,090,42*40\r\n");
  EXPECT_EQ(gps.gsv.messageNumber, '2');
  EXPECT_EQ(gps.gsv.satellites[0].number, 15);
  EXPECT_EQ(gps.gsv.satellites[0].elevation, 50);
  EXPECT_EQ(gps.gsv.satellites[0].azimuth, 90);
  EXPECT_EQ(gps.gsv.satellites[0].snr, 42);
  EXPECT_EQ(gps.gsv.satellites[1].number, 2);
  EXPECT_EQ(gps.gsv.satellites[3].snr, 45);
}

TEST_F(NmeaParserTest, AnglesFieldLengthAndNumbers) {
  struct Angle {
    const char* field;
    double degrees;
  } angles[] = {
      {"", 0.0},          {"4807.038", 48.1173},    {"0512.345", 5.20575},
      {"12345.678", 123.7613}, {"00512.345", 5.20575}, {"abc", 0.0},
      {"-4807.038", -48.1173}, {"1e3", 10.0},
  };
  // A field is ddmm.mmm or dddmm.mmm: 12345.678 gives 123 + 45.678 / 60 = 123.7613. "1e3" reads as
  // the number 1000, so 10 degrees and 0 minutes; text that is no number gives 0, and a sign
  // carries through.
  for (const Angle& a : angles) {
    SCOPED_TRACE(a.field);
    EXPECT_NEAR(GpsComListener::ParseNmeaAngle(a.field), a.degrees, 1e-9);
  }
  struct Length {
    const char* text;
    size_t length;
  } lengths[] = {
      {"", 0}, {"GPGGA,1", 5}, {"12*47", 2}, {",", 0}, {"123456789012345678901234", 20},
  };
  // A field ends at a comma, a '*' or the end of the text, and counts at most 20 characters:
  // "GPGGA,1" gives 5, "12*47" gives 2, the 24 digits give 20.
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(GpsComListener::NmeaFieldLength(l.text), l.length);
  }

  // Integer fields read their leading number and keep its low bits; the station is a truncated
  // double; a fraction of the altitude is dropped.
  gps.Receive("$GPGGA,1235,,,,,1,300,x,-12.7,M,,,,12.9*00\r\n");
  EXPECT_EQ(gps.gga.time.hour, 12);
  EXPECT_EQ(gps.gga.time.minute, 35);
  EXPECT_EQ(gps.gga.time.second, 0);
  // 300 does not fit the byte: 300 & 0xFF = 44.
  EXPECT_EQ(gps.gga.satellites, 300 & 0xFF);
  // The hdop field "x" is no number and reads as 0.
  EXPECT_EQ(gps.gga.hdop, 0.0f);
  EXPECT_EQ(gps.gga.altitude, -12);
  EXPECT_EQ(gps.gga.differentialStation, 12);
  EXPECT_EQ(gps.gga.fix.latitudeHemisphere, 0);
  // The satellite field 200 fits the byte unchanged; only reading it back goes through a signed
  // type, giving 200 - 256.
  gps.Receive("$GPGGA,,,,,,,200,*00\r\n");
  EXPECT_EQ(gps.GetSatellites(), -56);  // read back as signed
}

TEST_F(NmeaParserTest, FieldLimitsAndOverlongFields) {
  gps.Receive(std::string(kGga) + "\r\n");
  ASSERT_EQ(gps.Fix(), &gps.gga.fix);
  // An RMC with the mode field of later versions has one field too many: the record takes the
  // values, the fix stays where it was.
  gps.Receive("$GPRMC,123520,A,4807.038,N,01131.000,E,010.0,084.4,230394,003.1,W,A*00\r\n");
  EXPECT_FLOAT_EQ(gps.rmc.speed, 10.0f);
  EXPECT_EQ(gps.rmc.time.second, 20);
  EXPECT_EQ(gps.Fix(), &gps.gga.fix);
  gps.Receive("$GPGLL,4916.45,N,12311.12,W,225444,A,A*00\r\n");
  EXPECT_EQ(gps.gll.status, 'A');
  EXPECT_EQ(gps.Fix(), &gps.gga.fix);

  // A field of more than 20 characters is cut; the character after the 20 counts as separator.
  gps.Receive("$GPGGA,12351900000000000000X4807.038,S,01131.000,W,1,05,0.9,545.4,M,46.9,M,,*00\r\n");
  // The first 20 characters, 123519 and fourteen zeros, are the time, so the seconds are still 19;
  // X is taken as the separator and 4807.038 becomes the latitude.
  EXPECT_EQ(gps.gga.time.second, 19);
  EXPECT_NEAR(gps.gga.fix.latitude, 48.1173, 1e-9);
  EXPECT_EQ(gps.gga.fix.latitudeHemisphere, 'S');
  EXPECT_EQ(gps.gga.satellites, 5);

  // A shorter sentence keeps the members of the fields it lacks.
  gps.Receive("$GPGGA,123600*00\r\n");
  EXPECT_EQ(gps.gga.time.minute, 36);
  EXPECT_EQ(gps.gga.fix.latitudeHemisphere, 'S');
  EXPECT_EQ(gps.gga.satellites, 5);
}

TEST_F(NmeaParserTest, CutterTable) {
  // 1023 letters after the '$' make 1024 characters with no '*', the most receiveText keeps; one
  // more and the pending text is dropped.
  const std::string star1024(1023, 'A');
  struct Case {
    const char* label;
    std::vector<std::string> reads;
    bool ggaParsed;
    bool rmcParsed;
    std::string pending;  // receiveText afterwards
  } cases[] = {
      {"one sentence", {std::string(kGga) + "\r\n"}, true, false, ""},
      {"split across reads", {std::string(kGga).substr(0, 30), std::string(kGga).substr(30) + "\r\n"},
       true, false, ""},
      {"first half only", {std::string(kGga).substr(0, 30)}, false, false,
       std::string(kGga).substr(0, 30)},
      {"leading fragment, then RMC",
       {"1.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" + std::string(kRmc) + "\r\n"}, false, true, ""},
      {"garbage before a partial sentence", {"garbage\r\n$GPRM"}, false, false, "$GPRM"},
      {"no dollar", {"no sentence at all*\r\n"}, false, false, ""},
      {"other talkers and proprietary",
       {"$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
        "$PGRME,15.0,M,45.0,M,25.0,M*1C\r\n$GPGS*\r\n$GP*\r\n"},
       false, false, ""},
      {"1024 characters without star are kept", {"$" + star1024}, false, false, "$" + star1024},
      {"1025 characters without star are dropped", {"$" + star1024 + "A"}, false, false, ""},
      {"NUL bytes are taken as received",
       {std::string("\0\0", 2) + kGga + std::string("\r\n\0", 3)}, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh listener for each case, so no case sees text left pending by another.
    TestComListener fresh;
    for (const std::string& read : c.reads) fresh.Receive(read);
    // Parsing is judged by values that only the reference sentences set: 8 satellites and speed
    // 22.4.
    EXPECT_EQ(fresh.gga.satellites == 8, c.ggaParsed);
    EXPECT_EQ(fresh.rmc.speed == 22.4f, c.rmcParsed);
    EXPECT_EQ(fresh.receiveText, c.pending);
    // The tag shows whether any sentence reached the gga record at all, so a $GNGGA landing there
    // would fail here.
    EXPECT_EQ(Tag(fresh.gga.tag) == "$GPGGA", c.ggaParsed);
  }
}

TEST_F(NmeaParserTest, SentencesAreCutAtTheFirstStarAfterTheDollar) {
  // A sentence cut short by a new '$' runs to the next '*': its fields come from both.
  gps.Receive("$GPGGA,123519,4807.038,N,$GPRMC,1,A,,,,,022.4*6A\r\n");
  // The GGA takes its first fields from the GGA text and the rest from the RMC text, which is
  // never parsed as RMC, so the speed stays 0.
  EXPECT_EQ(Tag(gps.gga.tag), "$GPGGA");
  EXPECT_EQ(gps.rmc.speed, 0.0f);
  EXPECT_EQ(gps.gga.fix.latitudeHemisphere, 'N');
  EXPECT_TRUE(gps.receiveText.empty());
}

TEST_F(NmeaParserTest, ChecksumsAreNotVerified) {
  // A checksum of FF instead of kGga's 47 still yields the full record.
  gps.Receive("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*FF\r\n");
  EXPECT_EQ(gps.Fix(), &gps.gga.fix);
  EXPECT_EQ(gps.gga.satellites, 8);
}

}  // namespace
