// The shared GPS source behaviour: fix decision and its age, signs, units, and the trip, on a
// clock the test drives.
#include <gtest/gtest.h>

#include <cstdio>

#include "GpsTestSupport.h"
#include "TestComListener.h"

namespace {

// A fix sentence with the given position, satellites and (RMC) speed in knots.
std::string Gga(const char* lat, char ns, const char* lon, char ew, int satellites) {
  char text[160];
  std::snprintf(text, sizeof text, "$GPGGA,120000,%s,%c,%s,%c,1,%02d,0.9,10.0,M,0.0,M,,*00\r\n",
                lat, ns, lon, ew, satellites);
  return text;
}
std::string Rmc(double knots) {
  char text[160];
  std::snprintf(text, sizeof text, "$GPRMC,120000,A,4807.038,N,01131.000,E,%.6f,0.0,010124,,*00\r\n",
                knots);
  return text;
}

class GpsSourceTest : public ::testing::Test {
 protected:
  LogCapture log;
  DrivenClock clock;
};

TEST_F(GpsSourceTest, SignsFollowTheHemisphereLetters) {
  Settings settings;
  TestComListener gps;
  gps.connected = true;
  struct Case {
    const char* label;
    std::string sentence;
    double latitude, longitude;
  } cases[] = {
      {"north east", Gga("4807.038", 'N', "01131.000", 'E', 8), 48.1173, 11.516667},
      {"south west", Gga("3436.222", 'S', "05822.932", 'W', 8), -34.6037, -58.382200},
      {"letters missing", "$GPGGA,120000,3436.222,,05822.932,,1,08,0.9,10.0,M,0.0,M,,*00\r\n",
       -34.6037, -58.382200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gps.Receive(c.sentence);
    ASSERT_TRUE(gps.HasFix());
    EXPECT_NEAR(gps.GetLatitude(), c.latitude, 1e-6);
    EXPECT_NEAR(gps.GetLongitude(), c.longitude, 1e-6);
  }
}

TEST_F(GpsSourceTest, NoFixMeansZeroes) {
  Settings settings;
  TestComListener gps;
  // Connected, satellites from a GGA that has a field too many: satellites but no fix record.
  gps.connected = true;
  gps.Receive("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,10.0,M,0.0,M,,,EXTRA*00\r\n");
  EXPECT_TRUE(gps.HasFix());
  EXPECT_EQ(gps.GetLatitude(), 0.0);
  EXPECT_EQ(gps.GetLongitude(), 0.0);

  // Zero satellites: no fix whatever the receiver says about position and speed.
  gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 0) + Rmc(30));
  EXPECT_FALSE(gps.HasFix());
  EXPECT_EQ(gps.GetSpeed(), 0.0f);
  EXPECT_EQ(gps.GetLatitude(), 0.0);

  // Not connected: no fix with satellites.
  gps.connected = false;
  gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 8));
  EXPECT_FALSE(gps.IsConnected());
  EXPECT_FALSE(gps.HasFix());
}

TEST_F(GpsSourceTest, SpeedUnits) {
  struct Case {
    const char* label;
    const char* xml;
    float speed;  // for 10 knots
    const wchar_t* speedUnit;
    const wchar_t* distanceUnit;
  } cases[] = {
      {"default km/h", "<config/>", 18.5166f, L"km/h", L"km"},
      {"miles", "<config><GPS kmph=\"false\"/></config>", 11.5078f, L"m/h", L"mi"},
      {"unreadable setting", "<config><GPS kmph=\"yes\"/></config>", 18.5166f, L"km/h", L"km"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Settings settings(c.xml);
    TestComListener gps;
    gps.connected = true;
    gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 8) + Rmc(10));
    EXPECT_FLOAT_EQ(gps.GetSpeed(), c.speed);
    EXPECT_EQ(gps.GetSpeedUnit(), c.speedUnit);
    EXPECT_EQ(gps.GetDistanceUnit(), c.distanceUnit);
  }
}

TEST_F(GpsSourceTest, FixExpiresAfterTheMaximumAge) {
  struct Case {
    const char* label;
    const char* xml;
    int64_t age;
  } cases[] = {
      {"default 3000 ms", "<config/>", 3000},
      {"configured 1000 ms", "<config><GPS dwMaximumAge=\"1000\"/></config>", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Settings settings(c.xml);
    TestComListener gps;
    gps.connected = true;
    gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 8) + Rmc(10));
    clock.Advance(c.age);
    EXPECT_TRUE(gps.HasFix());
    clock.Advance(1);
    // The receiver went quiet: its last position must not stay on every frame.
    EXPECT_FALSE(gps.HasFix());
    EXPECT_EQ(gps.GetLatitude(), 0.0);
    EXPECT_EQ(gps.GetSpeed(), 0.0f);
    gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 8));
    EXPECT_TRUE(gps.HasFix());
  }
}

TEST_F(GpsSourceTest, TripDistanceCountsIntervalsWithAFix) {
  Settings settings;
  TestComListener gps;
  gps.connected = true;
  const double knots50 = 50 / 1.85166;
  const std::string fix = Gga("4807.038", 'N', "01131.000", 'E', 8) + Rmc(knots50);
  gps.Receive(fix);
  gps.UpdateDistance();
  EXPECT_EQ(gps.GetAverageSpeed(), 0.0f);  // trip time 0

  clock.Advance(3'600'000);
  gps.Receive(fix);  // the speed seen at the end of the interval counts
  gps.UpdateDistance();
  EXPECT_NEAR(gps.GetDistance(), 50.0, 1e-3);
  EXPECT_NEAR(gps.GetTripTime(), 3600.0, 1e-3);
  EXPECT_NEAR(gps.GetAverageSpeed(), 50.0, 1e-3);

  // An interval that ends without a fix is dropped, not counted later.
  clock.Advance(1'800'000);
  gps.Receive(Gga("4807.038", 'N', "01131.000", 'E', 0));
  gps.UpdateDistance();
  EXPECT_NEAR(gps.GetDistance(), 50.0, 1e-3);
  clock.Advance(1'800'000);
  gps.Receive(fix);
  gps.UpdateDistance();
  EXPECT_NEAR(gps.GetDistance(), 75.0, 1e-3);
  EXPECT_NEAR(gps.GetAverageSpeed(), 75.0 / 2, 1e-3);

  gps.ResetDistance();
  EXPECT_EQ(gps.GetDistance(), 0.0f);
  EXPECT_EQ(gps.GetTripTime(), 0.0f);
  EXPECT_EQ(gps.GetAverageSpeed(), 0.0f);
}

TEST_F(GpsSourceTest, SettingTheClockDoesNotMoveTheTrip) {
  Settings settings;
  TestComListener gps;
  gps.connected = true;
  const std::string fix = Gga("4807.038", 'N', "01131.000", 'E', 8) + Rmc(100 / 1.85166);
  gps.Receive(fix);
  gps.UpdateDistance();
  clock.Advance(1000);
  clock.JumpWallClock(3'600'000);  // daylight saving starts
  gps.Receive(fix);
  gps.UpdateDistance();
  EXPECT_NEAR(gps.GetTripTime(), 1.0, 1e-6);
  EXPECT_NEAR(gps.GetDistance(), 100.0 / 3600, 1e-5);
  clock.JumpWallClock(-7'200'000);
  EXPECT_NEAR(gps.GetTripTime(), 1.0, 1e-6);
}

TEST_F(GpsSourceTest, TimeIsTheSystemUtcTime) {
  Settings settings;
  TestComListener gps;
  SYSTEMTIME expected, got{};
  GetSystemTime(&expected);
  EXPECT_EQ(gps.GetTime(&got), &got);
  EXPECT_EQ(got.wYear, expected.wYear);
  EXPECT_EQ(got.wHour, expected.wHour);
  EXPECT_EQ(got.wMinute, expected.wMinute);
}

}  // namespace
