// The GPS intermediate driver source end to end: gpsd fed by gpsfake with the drive log, read
// through the platform driver and the reader thread.
#include <GpsListener.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "GpsFake.h"
#include "GpsTestSupport.h"

namespace {

TEST(GpsListenerGpsdTest, DriveComesThroughGpsd) {
  LogCapture log;
  Settings settings;
  GpsFake gpsd(std::string(TROVENA_TEST_DATA) + "/drive.nmea");
  if (!gpsd.ok()) GTEST_SKIP() << "gpsd cannot start here: " << gpsd.why();
  setenv("TROVENA_GPSD", gpsd.address().c_str(), 1);

  GpsListener::create();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  EXPECT_TRUE(log.Logged("+++ gpsinitdevice succeed!"));
  ASSERT_TRUE(gps->IsConnected());
  // gpsd reports about every 50 ms; the source exposes no event, so look until a fix with its
  // position is there (satellites may come before the first position).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(gps->HasFix() && gps->GetLatitude() != 0.0 && gps->GetSpeed() != 0.0f) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(gps->HasFix());
  EXPECT_EQ(gps->GetSatellites(), 7);
  EXPECT_NEAR(gps->GetLatitude(), -34.6037, 1e-6);
  EXPECT_NEAR(gps->GetLongitude(), -58.3822, 0.001);
  EXPECT_NEAR(gps->GetSpeed(), 20.0 * 1.85166, 0.05);
  SYSTEMTIME utc{};
  gps->GetTime(&utc);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wMonth, 3);
  EXPECT_EQ(utc.wDay, 15);
  EXPECT_EQ(utc.wHour, 14);
  EXPECT_EQ(utc.wMinute, 5);
  GpsListener::terminate();
  EXPECT_TRUE(log.Logged("+++ gpsdevice:"));
  unsetenv("TROVENA_GPSD");
}

TEST(GpsListenerGpsdTest, NoGpsdMeansNoConnection) {
  LogCapture log;
  Settings settings;
  const std::string address = "127.0.0.1:" + std::to_string(GpsFake::FreePort());
  setenv("TROVENA_GPSD", address.c_str(), 1);
  GpsListener::create();
  ASSERT_NE(GpsListener::instance(), nullptr);
  EXPECT_TRUE(log.Logged("+++ gpsinitdevice FAILED!"));
  EXPECT_FALSE(GpsListener::instance()->IsConnected());
  EXPECT_FALSE(GpsListener::instance()->HasFix());
  GpsListener::terminate();
  unsetenv("TROVENA_GPSD");
}

}  // namespace
