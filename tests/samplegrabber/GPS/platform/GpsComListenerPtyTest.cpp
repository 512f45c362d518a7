// The serial GPS source end to end: a short NMEA log of a drive, written into a pseudo-terminal,
// read back through the real comm layer at 4800 baud.
#include <gtest/gtest.h>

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

}  // namespace
