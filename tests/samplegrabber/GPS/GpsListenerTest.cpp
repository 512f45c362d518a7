// The GPS intermediate driver source and its reader module, on a driver of the test's own.
#include <GpsListener.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "GpsTestSupport.h"

namespace {

// A driver that hands out the position the test put in, and can hold a position call until the
// test releases it.
struct FakeDriver {
  static inline std::atomic<bool> openFails{false};
  static inline std::atomic<bool> blockPositions{false};
  static inline HANDLE positionEvent = nullptr;  // the reader's events, as the driver was given
  static inline HANDLE stateEvent = nullptr;
  static inline HANDLE entered = nullptr;      // set when a position call starts (blocking mode)
  static inline HANDLE release = nullptr;      // lets a blocked position call return
  static inline HANDLE stateServed = nullptr;  // set after each device-state call
  static inline HANDLE closed = nullptr;       // set by each close
  static inline std::atomic<int> closes{0};
  static inline std::atomic<DWORD> lastAge{0};
  static inline std::mutex lock;
  static inline GPS_POSITION next{};  // guarded by lock

  static HANDLE Open(HANDLE newLocation, HANDLE stateChange, const WCHAR* name, DWORD flags) {
    if (openFails) {
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return nullptr;
    }
    positionEvent = newLocation;
    stateEvent = stateChange;
    return reinterpret_cast<HANDLE>(0x4711);
  }
  static DWORD GetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAge, DWORD flags) {
    if (device != reinterpret_cast<HANDLE>(0x4711)) return ERROR_INVALID_HANDLE;
    lastAge = maximumAge;
    if (blockPositions) {
      SetEvent(entered);
      WaitForSingleObject(release, INFINITE);
    }
    std::lock_guard<std::mutex> guard(lock);
    const DWORD version = position->dwVersion, size = position->dwSize;
    *position = next;
    position->dwVersion = version;
    position->dwSize = size;
    return ERROR_SUCCESS;
  }
  static DWORD GetDeviceState(GPS_DEVICE* device) {
    const char16_t name[] = u"Fake GPS";
    std::copy(std::begin(name), std::end(name), device->szGPSFriendlyName);
    SetEvent(stateServed);
    return ERROR_SUCCESS;
  }
  static DWORD Close(HANDLE device) {
    ++closes;
    SetEvent(closed);
    return ERROR_SUCCESS;
  }
  static constexpr GpsApiReaderHooks::Driver kTable = {Open, GetPosition, GetDeviceState, Close};
};

GPS_POSITION Position(double lat, double lon, DWORD satellites, float knots,
                      DWORD valid = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE) {
  GPS_POSITION p{};
  p.dwVersion = GPS_VERSION_1;
  p.dwSize = sizeof p;
  p.dwValidFields = valid | GPS_VALID_SPEED | GPS_VALID_SATELLITE_COUNT | GPS_VALID_UTC_TIME;
  p.dblLatitude = lat;
  p.dblLongitude = lon;
  p.dwSatelliteCount = satellites;
  p.flSpeed = knots;
  p.stUTCTime = SYSTEMTIME{2024, 3, 5, 15, 14, 5, 10, 250};
  return p;
}

class GpsListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDriver::openFails = false;
    FakeDriver::blockPositions = false;
    FakeDriver::closes = 0;
    FakeDriver::entered = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    FakeDriver::release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    FakeDriver::stateServed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    FakeDriver::closed = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    GpsApiReaderHooks::SetDriver(&FakeDriver::kTable);
  }
  void TearDown() override {
    if (GpsListener::instance()) GpsListener::terminate();
    GpsApiReaderHooks::SetDriver(nullptr);
    GpsApiReaderHooks::SetStopTimeout(5000);
    for (HANDLE h : {FakeDriver::entered, FakeDriver::release, FakeDriver::stateServed,
                     FakeDriver::closed})
      CloseHandle(h);
  }
  // Hands the next position to the reader and waits until the source has it: the reader serves
  // its events in list order, so the state call after it comes once the position is delivered.
  void Deliver(const GPS_POSITION& position) {
    {
      std::lock_guard<std::mutex> guard(FakeDriver::lock);
      FakeDriver::next = position;
    }
    ASSERT_TRUE(SetEvent(FakeDriver::positionEvent));
    ASSERT_TRUE(SetEvent(FakeDriver::stateEvent));
    ASSERT_EQ(WaitForSingleObject(FakeDriver::stateServed, 10000), WAIT_OBJECT_0);
  }

  LogCapture log;
  Settings settings;
};

TEST_F(GpsListenerTest, PositionsArriveThroughTheReaderThread) {
  GpsListener::create();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  EXPECT_TRUE(log.Logged("+++ initializing gps device..."));
  EXPECT_TRUE(log.Logged("+++ gpsinitdevice succeed!"));
  EXPECT_TRUE(gps->IsConnected());
  EXPECT_FALSE(gps->HasFix());

  Deliver(Position(-33.9, -151.2, 7, 20.0f));
  EXPECT_EQ(FakeDriver::lastAge, 3000u);
  ASSERT_TRUE(gps->HasFix());
  EXPECT_DOUBLE_EQ(gps->GetLatitude(), -33.9);
  EXPECT_DOUBLE_EQ(gps->GetLongitude(), -151.2);
  EXPECT_EQ(gps->GetSatellites(), 7);
  EXPECT_FLOAT_EQ(gps->GetSpeed(), 20.0f * 1.85166f);
  SYSTEMTIME utc{};
  EXPECT_EQ(gps->GetTime(&utc), &utc);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wMinute, 5);
  EXPECT_EQ(utc.wMilliseconds, 250);
  // The maximum age is read at every position event.
  ASSERT_TRUE(Config::GetInstance()->WriteAttribute("USR/GPS", "dwMaximumAge", "1500"));
  Deliver(Position(48.1, 11.5, 8, 0.0f));
  EXPECT_EQ(FakeDriver::lastAge, 1500u);
  EXPECT_DOUBLE_EQ(gps->GetLatitude(), 48.1);

  // The first device state has been logged by now: the reader serves one event at a time.
  const std::string text = log.Text();
  ASSERT_TRUE(log.Logged("+++ gpsdevice:"));
  EXPECT_GT(text.find(" +++ Fake GPS\n"), text.find(" +++ gpsdevice:\n"));

  GpsListener::terminate();
  EXPECT_EQ(FakeDriver::closes, 1);
  EXPECT_EQ(GpsListener::instance(), nullptr);
}

TEST_F(GpsListenerTest, RecordsAreCopiedAsTheyCome) {
  GpsListener::create();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  struct Case {
    const char* label;
    GPS_POSITION position;
    bool fix;
    int8_t satellites;
  } cases[] = {
      {"south west", Position(-33.9, -151.2, 5, 1.0f), true, 5},
      {"no satellites", Position(-33.9, -151.2, 0, 30.0f), false, 0},
      {"256 satellites truncate to 0", Position(10.0, 10.0, 256, 30.0f), false, 0},
      {"257 satellites truncate to 1", Position(10.0, 10.0, 257, 30.0f), true, 1},
      // The record is copied whole; without valid coordinates the position ages out instead.
      {"valid bits missing", Position(1.0, 2.0, 6, 3.0f, 0), true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(gps->SetGPSPosition(c.position), 0u);
    EXPECT_EQ(gps->GetSatellites(), c.satellites);
    EXPECT_EQ(gps->HasFix(), c.fix);
    if (c.fix) {
      EXPECT_DOUBLE_EQ(gps->GetLatitude(), c.position.dblLatitude);
      EXPECT_DOUBLE_EQ(gps->GetLongitude(), c.position.dblLongitude);
      EXPECT_FLOAT_EQ(gps->GetSpeed(), c.position.flSpeed * 1.85166f);
    } else {
      EXPECT_EQ(gps->GetLatitude(), 0.0);
      EXPECT_EQ(gps->GetSpeed(), 0.0f);
    }
  }
}

TEST_F(GpsListenerTest, PositionsWithoutValidCoordinatesAgeOut) {
  DrivenClock clock;
  GpsListener::create();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  gps->SetGPSPosition(Position(48.1, 11.5, 8, 10.0f));
  clock.Advance(3000);
  EXPECT_TRUE(gps->HasFix());
  gps->SetGPSPosition(Position(48.1, 11.5, 8, 10.0f, 0));  // the receiver lost its position
  clock.Advance(1);
  EXPECT_FALSE(gps->HasFix());
  EXPECT_EQ(gps->GetLatitude(), 0.0);
  gps->SetGPSPosition(Position(48.2, 11.5, 8, 10.0f));
  EXPECT_TRUE(gps->HasFix());
  EXPECT_DOUBLE_EQ(gps->GetLatitude(), 48.2);
}

TEST_F(GpsListenerTest, DriverThatCannotOpenLeavesNothingBehind) {
  FakeDriver::openFails = true;
  FakeDriver::positionEvent = nullptr;
  GpsListener::create();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  const std::string text = log.Text();
  ASSERT_TRUE(log.Logged("+++ gpsinitdevice FAILED!")) << text;
  EXPECT_GT(text.find(" +++ gpsinitdevice FAILED!\n"), text.find(" +++ initializing gps device...\n"));
  EXPECT_FALSE(gps->IsConnected());
  EXPECT_FALSE(gps->HasFix());
  gps->SetGPSPosition(Position(48.1, 11.5, 8, 10.0f));
  EXPECT_FALSE(gps->HasFix());
  GpsListener::terminate();
  EXPECT_EQ(FakeDriver::closes, 0);
}

class NullCallback : public GpsApiCallback {
 public:
  DWORD SetGPSPosition(GPS_POSITION) override { return 0; }
  DWORD SetGPSDeviceInfo(GPS_DEVICE) override { return 0; }
};

TEST_F(GpsListenerTest, ReaderModuleArguments) {
  GpsReaderThreadInfo info{nullptr, 0};
  NullCallback callback;
  EXPECT_EQ(gpsinitdevice(&info, nullptr), E_INVALIDARG);
  EXPECT_EQ(info.thread, nullptr);
  EXPECT_EQ(gpsdeinitdevice(&info), E_INVALIDARG);
  ASSERT_EQ(gpsinitdevice(&info, &callback), S_OK);
  EXPECT_NE(info.thread, nullptr);
  GpsReaderThreadInfo second{nullptr, 0};
  EXPECT_EQ(gpsinitdevice(&second, &callback), E_INVALIDARG);  // one device at a time
  EXPECT_EQ(gpsdeinitdevice(&info), S_OK);
  EXPECT_EQ(info.thread, nullptr);
  EXPECT_EQ(FakeDriver::closes, 1);
  // The reader's events are gone with it.
  EXPECT_FALSE(SetEvent(FakeDriver::positionEvent));

  FakeDriver::openFails = true;
  EXPECT_EQ(gpsinitdevice(&info, &callback), HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE));
  EXPECT_EQ(info.thread, nullptr);
  EXPECT_EQ(gpsdeinitdevice(&info), E_INVALIDARG);
}

TEST_F(GpsListenerTest, StopThatTimesOutCutsTheLateThreadOff) {
  GpsApiReaderHooks::SetStopTimeout(20);
  FakeDriver::blockPositions = true;
  GpsListener::create();
  ASSERT_NE(GpsListener::instance(), nullptr);
  ASSERT_TRUE(SetEvent(FakeDriver::positionEvent));
  ASSERT_EQ(WaitForSingleObject(FakeDriver::entered, 10000), WAIT_OBJECT_0);
  // The reader is inside the driver: the stop gives up, the object is deleted.
  GpsListener::terminate();
  EXPECT_EQ(GpsListener::instance(), nullptr);
  EXPECT_EQ(FakeDriver::closes, 0);  // the device stays with the thread that still uses it
  // The late thread returns with a position: it must not deliver it into the deleted object
  // (the sanitizer build sees any such use), and it closes the device itself.
  ASSERT_TRUE(SetEvent(FakeDriver::release));
  ASSERT_EQ(WaitForSingleObject(FakeDriver::closed, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(FakeDriver::closes, 1);
}

TEST_F(GpsListenerTest, TimedOutStopIsReportedAsAFailure) {
  GpsApiReaderHooks::SetStopTimeout(20);
  FakeDriver::blockPositions = true;
  GpsReaderThreadInfo info{nullptr, 0};
  NullCallback callback;
  ASSERT_EQ(gpsinitdevice(&info, &callback), S_OK);
  ASSERT_TRUE(SetEvent(FakeDriver::positionEvent));
  ASSERT_EQ(WaitForSingleObject(FakeDriver::entered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(gpsdeinitdevice(&info), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  EXPECT_EQ(info.thread, nullptr);
  // A new device can be opened while the old thread lingers.
  FakeDriver::blockPositions = false;
  GpsReaderThreadInfo again{nullptr, 0};
  EXPECT_EQ(gpsinitdevice(&again, &callback), S_OK);
  ASSERT_TRUE(SetEvent(FakeDriver::release));
  ASSERT_EQ(WaitForSingleObject(FakeDriver::closed, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(gpsdeinitdevice(&again), S_OK);
  EXPECT_EQ(FakeDriver::closes, 2);
}

TEST_F(GpsListenerTest, SingletonAssertions) {
  GpsListener::terminate();
  EXPECT_TRUE(log.Logged("ASSERT Assert failed.\nCondition: instance()"));
  GpsListener::create();
  GpsListener* first = GpsListener::instance();
  GpsListener::create();
  EXPECT_TRUE(log.Logged("ASSERT Assert failed.\nCondition: !instance()"));
  EXPECT_EQ(GpsListener::instance(), first);
}

}  // namespace
