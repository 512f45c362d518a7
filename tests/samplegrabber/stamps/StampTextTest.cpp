// The data stamp's text: local and GPS date lines with the zone, speed and position lines, the
// source choice, the once-per-second refresh and the stamp sizes.
#include <GpsSource.h>
#include <StampText.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "StampTestSupport.h"

namespace {

// A GPS source whose fix, time, speed and position the test sets.
class FakeGps : public GpsSource {
 public:
  FakeGps() { SetUnits(); }
  ~FakeGps() = default;

  // Only GetTime ignores the fix flag: with fix false, the satellite count, speed and both
  // coordinates read as zero, but the time is still handed out.
  bool IsConnected() override { return true; }
  int8_t GetSatellites() override { return fix ? 6 : 0; }
  bool HasFix() override { return fix; }
  // Copies utc into the caller's struct and returns that same pointer.
  SYSTEMTIME* GetTime(SYSTEMTIME* time) override {
    *time = utc;
    return time;
  }
  float GetSpeed() override { return fix ? speed : 0; }
  double GetLongitude() override { return fix ? longitude : 0.0; }
  double GetLatitude() override { return fix ? latitude : 0.0; }

  bool fix = true;
  // SYSTEMTIME order is year, month, day of week, day, hour, minute, second, milliseconds: 31
  // January 2011 09:30:05, the same UTC instant the fixture sets on the wall clock.
  SYSTEMTIME utc{2011, 1, 1, 31, 9, 30, 5, 0};
  float speed = 54.3f;
  double longitude = 37.617635;
  double latitude = 55.755814;
};

// The two singletons as the chooser sees them.
FakeGps* apiSource = nullptr;
FakeGps* nmeaSource = nullptr;
// Either pointer may be null, which the tests use to mean that source was never made.
GpsSource* Choose(bool api) { return api ? apiSource : nmeaSource; }

// gpsTime and gpsEnable default to false, so most callers name only the three stamp switches.
StampSwitches Switches(bool dateTime, bool speed, bool position, bool gpsTime = false,
                       bool gpsEnable = false) {
  StampSwitches s;
  s.dateTime = dateTime, s.speed = speed, s.position = position;
  s.gpsTime = gpsTime, s.gpsEnable = gpsEnable;
  return s;
}

// Local time is three hours ahead of UTC; the clock stands at 31.01.2011 09:30:05 UTC.
class StampTextTest : public ::testing::Test {
 protected:
  // The offset of 180 minutes makes local time 12:30:05 for the 09:30:05 UTC instant, so a line
  // showing 12:30 came from the local clock.
  StampTextTest() : clock(180) { clock.Set(2011, 1, 31, 9, 30, 5); }
  // The globals point at this fixture's nmea and api members, so they are cleared before those
  // members are destroyed.
  ~StampTextTest() override {
    apiSource = nullptr;
    nmeaSource = nullptr;
  }
  // Destroys the current Settings before the new one is built, so only one of the test's settings
  // trees exists at a time.
  void Configure(const std::string& xml) {
    settings.reset();
    settings.emplace(xml);
  }

  WallClock clock;
  std::optional<Settings> settings{std::in_place};
  FakeGps nmea;
  FakeGps api;
};

// Neither pointer is set here, so every choice of source comes back null and only the local date
// line can appear.
TEST_F(StampTextTest, LocalDateLineWithoutSource) {
  struct Row {
    const char* label;
    bool gpsTime, gpsEnable;
  };
  const Row rows[] = {
      {"local time", false, false},
      {"GPS time, GPS off", true, false},
      {"GPS time, GPS on but no source made", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    StampText text(Switches(true, true, true, row.gpsTime, row.gpsEnable), &Choose);
    EXPECT_EQ(text.BuildText(clock.Now()), L"31.01.2011 12:30:05");
    EXPECT_EQ(text.DataStampLines(), 1);
  }

  // With speed and position on but no source, those lines vanish too, CreateDataStamp returns null
  // and no stamp is made.
  StampText nothing(Switches(false, true, true), &Choose);
  EXPECT_EQ(nothing.BuildText(clock.Now()), L"");
  EXPECT_EQ(nothing.DataStampLines(), 0);
  EXPECT_EQ(nothing.CreateDataStamp(320), nullptr);
}

TEST_F(StampTextTest, FourLinesWithFix) {
  nmeaSource = &nmea;
  // A negative longitude is printed with its sign and the same six decimals.
  nmea.longitude = -0.127758;  // west of Greenwich
  StampText text(Switches(true, true, true), &Choose);
  EXPECT_EQ(text.BuildText(clock.Now()),
            L"31.01.2011 12:30:05\n54.3 km/h\nlon: -0.127758\nlat: 55.755814");
  EXPECT_EQ(text.DataStampLines(), 4);

  // Without the date line the text starts directly at the speed line, with no leading newline.
  StampText gpsOnly(Switches(false, true, true), &Choose);
  EXPECT_EQ(gpsOnly.BuildText(clock.Now()), L"54.3 km/h\nlon: -0.127758\nlat: 55.755814");
  StampText speedOnly(Switches(true, true, false), &Choose);
  EXPECT_EQ(speedOnly.BuildText(clock.Now()), L"31.01.2011 12:30:05\n54.3 km/h");
}

TEST_F(StampTextTest, NoFixShowsOnlyTheLocalDate) {
  nmeaSource = &nmea;
  nmea.fix = false;
  for (bool gpsTime : {false, true}) {
    SCOPED_TRACE(gpsTime ? "GPS time" : "local time");
    StampText text(Switches(true, true, true, gpsTime, gpsTime), &Choose);
    EXPECT_EQ(text.BuildText(clock.Now()), L"31.01.2011 12:30:05");
    // A source without a fix still sizes the stamp for four lines, while a null source (see below)
    // counts only the date line.
    EXPECT_EQ(text.DataStampLines(), 4);  // sized for the lines a fix brings
  }
  StampText noDate(Switches(false, true, true), &Choose);
  EXPECT_EQ(noDate.BuildText(clock.Now()), L"");
}

// With the local offset also at 180 minutes, the "missing" and "not a number" rows showing
// 09:30:05 prove the GPS time is shifted by the setting and not by the local clock.
TEST_F(StampTextTest, GpsTimeShiftedByTheZone) {
  struct Row {
    const char* label;
    const char* zone;  // null: no setting
    const wchar_t* line;
  };
  const Row rows[] = {
      {"east", "+180", L"31.01.2011 12:30:05 (GMT+3:00)"},
      {"unsigned east", "180", L"31.01.2011 12:30:05 (GMT+3:00)"},
      {"west with minutes", "-90", L"31.01.2011 08:00:05 (GMT-1:30)"},
      {"zero", "0", L"31.01.2011 09:30:05 (GMT+0:00)"},
      {"the settings page's zero", "+0", L"31.01.2011 09:30:05 (GMT+0:00)"},
      {"missing", nullptr, L"31.01.2011 09:30:05 (GMT+0:00)"},
      {"under an hour west", "-30", L"31.01.2011 09:00:05 (GMT-0:30)"},
      {"half hour east", "+330", L"31.01.2011 15:00:05 (GMT+5:30)"},
      {"the day before", "-720", L"30.01.2011 21:30:05 (GMT-12:00)"},
      {"the day after", "+840", L"31.01.2011 23:30:05 (GMT+14:00)"},
      {"not a number", "GMT", L"31.01.2011 09:30:05 (GMT+0:00)"},
  };
  apiSource = &api;
  // For "-90": 09:30:05 minus 1:30 is 08:00:05; for "-720": minus 12 hours crosses into 30.01 at
  // 21:30:05.
  api.utc = SYSTEMTIME{2011, 1, 1, 31, 9, 30, 5, 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string gps = "<GPS api=\"true\">";
    // A null zone leaves out the Settings element altogether.
    if (row.zone) gps += std::string("<Settings timeZone=\"") + row.zone + "\"/>";
    Configure("<config>" + gps + "</GPS></config>");
    StampText text(Switches(true, false, false, true, true), &Choose);
    EXPECT_EQ(text.BuildText(clock.Now()), row.line);
  }
}

TEST_F(StampTextTest, GpsTimeAcrossMidnightAndMonthEnd) {
  apiSource = &api;
  // 22:45 plus three hours runs past midnight of 29 February 2012, so the day and the month both
  // roll over to 01.03.
  api.utc = SYSTEMTIME{2012, 2, 3, 29, 22, 45, 0, 0};  // leap day
  Configure("<config><GPS api=\"true\"><Settings timeZone=\"+180\"/></GPS></config>");
  StampText text(Switches(true, true, false, true, true), &Choose);
  EXPECT_EQ(text.BuildText(clock.Now()), L"01.03.2012 01:45:00 (GMT+3:00)\n54.3 km/h");
}

// The api attribute picks the chooser's argument; the speeds differ only so the text shows which
// source was read, with one decimal.
TEST_F(StampTextTest, SourceChosenByApiSettingDefaultingToNmea) {
  nmeaSource = &nmea;
  apiSource = &api;
  nmea.speed = 10.0f;
  api.speed = 20.0f;
  struct Row {
    const char* label;
    const char* xml;
    const wchar_t* text;
  };
  const Row rows[] = {
      {"missing", "<config/>", L"10.0 km/h"},
      {"false", "<config><GPS api=\"false\"/></config>", L"10.0 km/h"},
      {"true", "<config><GPS api=\"true\"/></config>", L"20.0 km/h"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Configure(row.xml);
    StampText text(Switches(false, true, false), &Choose);
    EXPECT_EQ(text.BuildText(clock.Now()), row.text);
  }

  // Only the driver source exists and the setting is missing: no GPS lines, one-line stamp.
  nmeaSource = nullptr;
  Configure("<config/>");
  StampText text(Switches(true, true, true), &Choose);
  // The chooser gets false and returns the null NMEA pointer, so the API source that does exist is
  // not used.
  EXPECT_EQ(text.DataStampLines(), 1);
  EXPECT_EQ(text.BuildText(clock.Now()), L"31.01.2011 12:30:05");
}

TEST_F(StampTextTest, SwitchesFromSettings) {
  struct Row {
    const char* label;
    const char* xml;
    bool dateTime, speed, position, gpsTime, gpsEnable;
  };
  // As these rows show, gpsTime needs getTime together with api="true", while gpsEnable follows
  // the enable attribute alone.
  const Row rows[] = {
      {"defaults", "<config/>", true, true, true, false, false},
      {"GPS time without the driver source",
       "<config><GPS getTime=\"true\" enable=\"true\"/></config>", true, true, true, false, true},
      {"GPS time from the driver source",
       "<config><GPS getTime=\"true\" api=\"true\"/></config>", true, true, true, true, false},
      {"stamps off",
       "<config><Application><Stamp dateTime=\"false\" speed=\"false\" position=\"false\"/>"
       "</Application></config>",
       false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Configure(row.xml);
    const StampSwitches s = StampSwitches::FromSettings();
    EXPECT_EQ(s.dateTime, row.dateTime);
    EXPECT_EQ(s.speed, row.speed);
    EXPECT_EQ(s.position, row.position);
    EXPECT_EQ(s.gpsTime, row.gpsTime);
    EXPECT_EQ(s.gpsEnable, row.gpsEnable);
  }
}

TEST_F(StampTextTest, RefreshAtMostOncePerSecond) {
  nmeaSource = &nmea;
  StampText text(Switches(false, true, false), &Choose);
  // A fresh data stamp has no text until the first Update.
  auto stamp = text.CreateDataStamp(320);
  ASSERT_NE(stamp, nullptr);
  EXPECT_FALSE(stamp->HasText());

  text.Update(stamp.get());
  EXPECT_EQ(stamp->GetText(), L"54.3 km/h");
  nmea.speed = 60.0f;
  // 999 ms after the last refresh the text keeps its old value even though the speed changed.
  clock.Advance(999);
  text.Update(stamp.get());
  EXPECT_EQ(stamp->GetText(), L"54.3 km/h") << "second refresh within the same second";
  // After 1000 ms in all the new speed appears.
  clock.Advance(1);
  text.Update(stamp.get());
  EXPECT_EQ(stamp->GetText(), L"60.0 km/h");

  nmea.speed = 70.0f;
  // A backward jump of 5 s also counts as a change and refreshes the text.
  clock.Advance(-5000);  // the clock is set back
  text.Update(stamp.get());
  EXPECT_EQ(stamp->GetText(), L"70.0 km/h");

  // A null stamp must simply be ignored.
  text.Update(nullptr);  // no data stamp: nothing to do
}

TEST_F(StampTextTest, NewStampGetsItsTextAtOnce) {
  StampText text(Switches(true, false, false), &Choose);
  auto first = text.CreateDataStamp(320);
  text.Update(first.get());
  EXPECT_EQ(first->GetText(), L"31.01.2011 12:30:05");

  // Pause and run within the same second: the next file's header makes new, blank stamps.
  clock.Advance(300);
  auto second = text.CreateDataStamp(320);
  text.Update(second.get());
  EXPECT_TRUE(second->HasText());
  EXPECT_EQ(second->GetText(), L"31.01.2011 12:30:05");
}

TEST_F(StampTextTest, StampSizes) {
  nmeaSource = &nmea;
  struct Row {
    const char* label;
    StampSwitches switches;
    bool source;
    int height;  // 0: no data stamp
  };
  const Row rows[] = {
      {"all with source", Switches(true, true, true), true, 72},
      {"speed and date", Switches(true, true, false), true, 36},
      {"position only", Switches(false, false, true), true, 36},
      {"all without source", Switches(true, true, true), false, 18},
      {"GPS lines without source", Switches(false, true, true), false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    nmeaSource = row.source ? &nmea : nullptr;
    StampText text(row.switches, &Choose);
    auto stamp = text.CreateDataStamp(640);
    if (row.height == 0) {
      EXPECT_EQ(stamp, nullptr);
      continue;
    }
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->Width(), 640);
    EXPECT_EQ(stamp->Height(), row.height);
    // Data stamps are placed at the top (no DT_BOTTOM); the site stamp below adds DT_BOTTOM.
    EXPECT_EQ(stamp->Format(), UINT(DT_EXPANDTABS));
  }

  auto site = StampText::CreateSiteStamp(320);
  EXPECT_EQ(site->Width(), 320);
  EXPECT_EQ(site->Height(), 18);
  EXPECT_EQ(site->Format(), UINT(DT_EXPANDTABS | DT_BOTTOM));
  // Unlike a data stamp, the site stamp already has text when it is created.
  EXPECT_TRUE(site->HasText());
  EXPECT_FALSE(site->GetText().empty());
}

}  // namespace
