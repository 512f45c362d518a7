// The GPS intermediate driver on gpsd: record checks, the gpsd address, and a real gpsd fed by
// gpsfake with a log of our own.
#include <ce/gpsapi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "GpsFake.h"
#include "GpsdDevice.h"

namespace {

// Starts every record with the version and size the API checks first, so each test can spoil one
// field and be sure that field alone causes the rejection.
GPS_POSITION EmptyPosition() {
  GPS_POSITION p{};
  p.dwVersion = GPS_VERSION_1;
  p.dwSize = sizeof p;
  return p;
}

// Stops at the first zero or after GPS_MAX_FRIENDLY_NAME characters, whichever comes first, and
// narrows each wide character by truncation, so only ASCII text survives unchanged.
std::string FriendlyName(const GPS_DEVICE& d) {
  std::string s;
  for (size_t i = 0; i < GPS_MAX_FRIENDLY_NAME && d.szGPSFriendlyName[i]; ++i)
    s += static_cast<char>(d.szGPSFriendlyName[i]);
  return s;
}

// The monotonic clock with an offset the test can add to; the rest of the time it runs.
std::atomic<int64_t> clockOffset{0};
// Stands in for the monotonic clock so the test can age data by adding microseconds to clockOffset
// instead of sleeping. The atomic keeps the test's addition and any concurrent read from racing.
int64_t OffsetClock() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() + clockOffset;
}

TEST(GpsApiTest, RecordsAndArgumentsAreChecked) {
  GPS_POSITION position = EmptyPosition();
  // One below the size a valid record has (344, checked later), so only the size check can reject
  // it.
  position.dwSize = 343;
  EXPECT_EQ(GPSGetPosition(nullptr, &position, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  position = EmptyPosition();
  position.dwVersion = 2;
  EXPECT_EQ(GPSGetPosition(nullptr, &position, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  position = EmptyPosition();
  // The record is valid here, so the call gets as far as the handle check; that is why this error
  // differs from the two above.
  EXPECT_EQ(GPSGetPosition(reinterpret_cast<HANDLE>(0x1230), &position, 3000, 0),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  GPS_DEVICE device{};
  device.dwVersion = GPS_VERSION_1;
  device.dwSize = 100;
  EXPECT_EQ(GPSGetDeviceState(&device), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GPSCloseDevice(reinterpret_cast<HANDLE>(0x1230)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The open returns a handle, so it reports failure as null plus the thread's last error, here
  // for a device name the driver refuses.
  EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, L"GPD1:", 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GpsApiTest, GpsdAddressSetting) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"127.0.0.1:2947", true, "127.0.0.1", "2947"},
      {"localhost", true, "localhost", "2947"},
      {"gps.local:40000", true, "gps.local", "40000"},
      {"[::1]:2948", true, "::1", "2948"},
      {"[::1]", true, "::1", "2947"},
      {":2947", false, "", ""},
      {"host:", false, "", ""},
      {"host:0", false, "", ""},
      {"host:65536", false, "", ""},
      {"host:12a", false, "", ""},
      {"[::1", false, "", ""},
  };
  // Each accepted address must give both parts. A missing port becomes 2947, brackets are stripped
  // from an IPv6 host, and a port must be nonempty digits from 1 to 65535.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ce::gpsapi::GpsdAddress address;
    ASSERT_EQ(ce::gpsapi::ParseAddress(c.text, &address), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
  }
}

TEST(GpsApiTest, OpenFailsWithoutGpsd) {
  // FreePort only returns a port nothing was listening on at that moment, so the open finds no
  // gpsd and must fail at once with ERROR_SERVICE_NOT_ACTIVE.
  const std::string address = "127.0.0.1:" + std::to_string(GpsFake::FreePort());
  setenv("TROVENA_GPSD", address.c_str(), 1);
  SetLastError(0);
  EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  unsetenv("TROVENA_GPSD");
}

TEST(GpsApiTest, PositionsFromGpsd) {
  GpsFake gpsd(std::string(TROVENA_TEST_DATA) + "/munich.nmea");
  if (!gpsd.ok()) GTEST_SKIP() << "gpsd cannot start here: " << gpsd.why();
  setenv("TROVENA_GPSD", gpsd.address().c_str(), 1);
  // Replacing the monotonic clock lets the test age the last position without waiting in real
  // time.
  ce::ClockHooks hooks;
  hooks.monotonicMicroseconds = OffsetClock;
  ce::SetClockHooks(&hooks);

  // Auto-reset events: each wait consumes one signal, so the loop below waits once per report.
  HANDLE newLocation = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE stateChange = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE device = GPSOpenDevice(newLocation, stateChange, nullptr, 0);
  ASSERT_NE(device, nullptr) << GetLastError();

  // Wait, report by report, until position and satellites have both come.
  const DWORD wanted = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_SPEED |
                       GPS_VALID_UTC_TIME | GPS_VALID_SATELLITE_COUNT;
  GPS_POSITION position = EmptyPosition();
  // (gpsd may send a sky report before it has seen which satellites the fix uses.)
  for (int reports = 0;
       (position.dwValidFields & wanted) != wanted || position.dwSatelliteCount == 0; ++reports) {
    ASSERT_LT(reports, 1000);
    ASSERT_EQ(WaitForSingleObject(newLocation, 20000), WAIT_OBJECT_0);
    ASSERT_EQ(GPSGetPosition(device, &position, 3000, 0), static_cast<DWORD>(ERROR_SUCCESS));
  }
  EXPECT_EQ(position.dwVersion, 1u);
  // 344 is the size set in EmptyPosition, handed back unchanged.
  EXPECT_EQ(position.dwSize, 344u);
  EXPECT_NEAR(position.dblLatitude, 48.1173, 0.001);
  EXPECT_NEAR(position.dblLongitude, 11.516667, 1e-6);
  EXPECT_NEAR(position.flSpeed, 10.0, 0.01);  // knots
  EXPECT_EQ(position.dwSatelliteCount, 9u);
  EXPECT_EQ(position.dwSatellitesInView, 10u);
  EXPECT_EQ(position.rgdwSatellitesUsedPRNs[0], 1u);
  EXPECT_EQ(position.stUTCTime.wYear, 2024);
  EXPECT_EQ(position.stUTCTime.wMonth, 6);
  EXPECT_EQ(position.stUTCTime.wHour, 9);
  EXPECT_EQ(position.stUTCTime.wMinute, 30);
  // gpsd reports 2D until the epoch's GSA has told it the fix type.
  EXPECT_TRUE(position.FixType == GPS_FIX_3D || position.FixType == GPS_FIX_2D) << position.FixType;
  EXPECT_TRUE(position.dwValidFields & GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION);
  EXPECT_NEAR(position.flHorizontalDilutionOfPrecision, 0.8, 0.01);

  GPS_DEVICE state{};
  state.dwVersion = GPS_VERSION_1;
  state.dwSize = sizeof state;
  ASSERT_EQ(GPSGetDeviceState(&state), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(state.dwServiceState, static_cast<DWORD>(SERVICE_STATE_ON));
  EXPECT_EQ(state.dwDeviceState, static_cast<DWORD>(SERVICE_STATE_ON));
  // Any friendly name containing "gpsd" passes.
  EXPECT_NE(FriendlyName(state).find("gpsd"), std::string::npos);

  // The receiver goes away: the driver notices, and the last position ages out.
  gpsd.Stop();
  // Rereads the state after each change signal until the service leaves ON, allowing at most 100
  // changes.
  for (int changes = 0; state.dwServiceState == SERVICE_STATE_ON; ++changes) {
    ASSERT_LT(changes, 100);
    ASSERT_EQ(WaitForSingleObject(stateChange, 20000), WAIT_OBJECT_0);
    ASSERT_EQ(GPSGetDeviceState(&state), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // Ten seconds (10,000,000 µs) forward. The third argument is the maximum age in ms, so with 3000
  // the 10 s old fix loses all its valid marks, and with 20000 below the same fix counts again.
  clockOffset += 10'000'000;
  ASSERT_EQ(GPSGetPosition(device, &position, 3000, 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(position.dwValidFields, 0u);
  EXPECT_NEAR(position.dblLatitude, 48.1173, 0.001);  // the values stay, only unmarked
  ASSERT_EQ(GPSGetPosition(device, &position, 20000, 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(position.dwValidFields & wanted, wanted);

  EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_SUCCESS));
  // A second close of the same handle must fail, so the first one really removed it.
  EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(newLocation);
  CloseHandle(stateChange);
  // Later tests must get the real clock back.
  ce::SetClockHooks(nullptr);
  unsetenv("TROVENA_GPSD");
}

}  // namespace
