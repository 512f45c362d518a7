// The serial GPS source end to end: a short NMEA log of a drive, written into a pseudo-terminal,
// read back through the real comm layer at 4800 baud; a receiver that drops out and comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "GpsTestSupport.h"
#include "PseudoTerminal.h"
#include "TestComListener.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GpsComListenerPtyTest, DriveLogComesThrough) {
  LogCapture log;
  Settings settings;
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  setenv("TROVENA_COM5", pty.path().c_str(), 1);
  const std::string drive = ReadFile(std::string(TROVENA_TEST_DATA) + "/drive.nmea");
  ASSERT_FALSE(drive.empty());
  {
    TestComListener gps("COM5:");
    gps.progress = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(gps.IsConnected());
    const termios t = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_FALSE(gps.HasFix());

    ASSERT_TRUE(pty.Write(drive));
    // The last epoch of the log is 14:05:15; wait for its RMC, event by event.
    bool done = false;
    while (!done) {
      ASSERT_EQ(WaitForSingleObject(gps.progress, 10000), WAIT_OBJECT_0);
      gps.Locked([&] { done = gps.rmc.time.second == 15 && gps.receiveText.empty(); });
    }
    ASSERT_TRUE(gps.HasFix());
    EXPECT_EQ(gps.GetSatellites(), 7);
    EXPECT_NEAR(gps.GetLatitude(), -(34 + 36.222 / 60), 1e-9);
    EXPECT_NEAR(gps.GetLongitude(), -(58 + 22.904 / 60), 1e-9);  // 05822.904,W
    EXPECT_FLOAT_EQ(gps.GetSpeed(), 20.0f * 1.85166f);
    gps.Locked([&] {
      EXPECT_EQ(gps.Fix(), &gps.rmc.fix);  // the last sentence of each epoch is its RMC
      EXPECT_EQ(gps.gga.time.second, 15);
      EXPECT_EQ(gps.gsv.messageNumber, '2');
      EXPECT_EQ(gps.gsa.satellites[6], 25);
    });
    CloseHandle(gps.progress);
    gps.progress = nullptr;
  }
  // The source stopped its listener and closed the port before it went.
  EXPECT_FALSE(log.Contains("not closed"));
  EXPECT_FALSE(log.Contains("Assert failed"));
  unsetenv("TROVENA_COM5");
}

// One epoch of a receiver: its GGA and RMC sentences at 14:05:<second>.
std::string Epoch(int second, double knots) {
  char text[256];
  std::snprintf(text, sizeof text,
                "$GPGGA,1405%02d.00,3436.222,S,05822.904,W,1,07,1.1,25.3,M,14.2,M,,*00\r\n"
                "$GPRMC,1405%02d.00,A,3436.222,S,05822.904,W,%.3f,90.0,150324,,*00\r\n",
                second, second, knots);
  return text;
}

// A USB receiver that drops out and comes back under the same name within a recording: the same
// source goes on reading it, the new device at the source's line settings; when it goes for good,
// the source still ends cleanly.
TEST(GpsComListenerPtyTest, ReceiverThatComesBackIsReadByTheSameSource) {
  LogCapture log;
  Settings settings;
  PseudoTerminal pty;
  DeviceLink link;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(link.PointAt(pty.path()));
  setenv("TROVENA_COM5", link.path().c_str(), 1);
  {
    TestComListener gps("COM5:");
    gps.progress = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    auto waitForSecond = [&](int second) {
      bool done = false;
      while (!done) {
        if (WaitForSingleObject(gps.progress, 10000) != WAIT_OBJECT_0) return false;
        gps.Locked([&] { done = gps.rmc.time.second == second; });
      }
      return true;
    };
    ASSERT_TRUE(pty.Write(Epoch(15, 10.0)));
    ASSERT_TRUE(waitForSecond(15));

    pty.CloseMaster();
    PseudoTerminal next;
    ASSERT_TRUE(next.ok());
    ASSERT_TRUE(next.MakeRaw());
    ASSERT_TRUE(next.Write(Epoch(30, 20.0)));
    ASSERT_TRUE(link.PointAt(next.path()));
    ASSERT_TRUE(waitForSecond(30));
    EXPECT_TRUE(gps.IsConnected());
    EXPECT_TRUE(gps.HasFix());
    EXPECT_FLOAT_EQ(gps.GetSpeed(), 20.0f * 1.85166f);
    const termios t = next.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));

    next.CloseMaster();
    CloseHandle(gps.progress);
    gps.progress = nullptr;
  }
  EXPECT_FALSE(log.Contains("not closed"));
  EXPECT_FALSE(log.Contains("CSerial::"));
  EXPECT_FALSE(log.Contains("Assert failed"));
  unsetenv("TROVENA_COM5");
}

}  // namespace
