// The serial GPS source as a singleton, and on a port that cannot be opened.
#include <GpsComListener.h>
#include <gtest/gtest.h>

#include "GpsTestSupport.h"

namespace {

TEST(GpsComListenerTest, PortThatCannotOpenLeavesASourceWithoutConnection) {
  LogCapture log;
  Settings settings;
  GpsComListener::create("COM98:", 4800);
  GpsComListener* gps = GpsComListener::instance();
  ASSERT_NE(gps, nullptr);
  EXPECT_TRUE(log.Logged(
      "ASSERT Assert failed.\nCondition: Open(Util::Utf8ToApiString(deviceName).c_str()) == "
      "ERROR_SUCCESS"))
      << log.Text();
  EXPECT_FALSE(gps->IsConnected());
  EXPECT_FALSE(gps->HasFix());
  EXPECT_EQ(gps->GetSatellites(), 0);
  EXPECT_EQ(gps->GetLatitude(), 0.0);
  EXPECT_EQ(gps->GetSpeed(), 0.0f);
  GpsComListener::terminate();
  EXPECT_EQ(GpsComListener::instance(), nullptr);
  // The listener thread ended after its first wait; nothing was closed that was never open.
  EXPECT_TRUE(log.Logged("!!! CSerial::WaitEvent - Device is not opened\n"));
  EXPECT_FALSE(log.Contains("Close - Method called when device is not open"));
  EXPECT_FALSE(log.Contains("Serial port not closed"));
}

TEST(GpsComListenerTest, SingletonAssertions) {
  LogCapture log;
  Settings settings;
  GpsComListener::terminate();
  EXPECT_TRUE(log.Logged("ASSERT Assert failed.\nCondition: instance()")) << log.Text();
  GpsComListener::create("COM98:", 4800);
  GpsComListener* first = GpsComListener::instance();
  GpsComListener::create("COM97:", 9600);
  EXPECT_TRUE(log.Logged("ASSERT Assert failed.\nCondition: !instance()"));
  EXPECT_EQ(GpsComListener::instance(), first);
  GpsComListener::terminate();
  EXPECT_EQ(GpsComListener::instance(), nullptr);
}

}  // namespace
