// The GPS panel drawn onto a 16-bit picture and probed by its pixels: texts and layout by the
// source's state, the translations and the opacity setting.
#include <Config.h>
#include <GpsComListener.h>
#include <GpsListener.h>
#include <GpsPanel.h>
#include <Language.h>
#include <VideoRoutines.h>
#include <VideoWindow.h>
#include <ce/screen.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "GpsFake.h"
#include "GpsTestSupport.h"
#include "LayoutScreens.h"
#include "PanelTestSupport.h"
#include "PseudoTerminal.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBackground = RGB(0, 0, 255);

// One line of the panel: its line number, title and value.
struct Line {
  int line;
  std::wstring title;
  std::wstring value;
};

int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

class GpsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GpsPanelTesting::Reset();
    picture.Fill(kBackground);
    ASSERT_TRUE(pty.ok());
    setenv("TROVENA_COM61", pty.path().c_str(), 1);  // COM61: is the receiver, COM62: nothing
    unsetenv("TROVENA_COM62");
  }
  void TearDown() override {
    DisableGPS();
    GpsPanelTesting::Reset();
    unsetenv("TROVENA_COM61");
  }
  // The "USR" branch holds the given GPS element.
  void UseSettings(const std::string& gps) {
    settings.reset();
    settings = std::make_unique<Settings>("<config>" + gps + "</config>");
  }
  // Every text line of both columns is where the layout puts it: the box at (border, border), the
  // titles one border inside it, the values a spacing beside the widest title.
  void ExpectLines(const std::vector<Line>& lines, int border, int spacing) {
    std::wstring titles;
    int last = 0;
    for (const Line& l : lines) {
      const size_t breaks = static_cast<size_t>(&l == &lines.front() ? l.line : l.line - last);
      titles.append(breaks, L'\n');
      titles += l.title;
      last = l.line;
    }
    const int lineHeight = TextSize(L"X").cy;
    const int valuesX = 2 * border + TextSize(titles).cx + spacing;
    for (const Line& l : lines) {
      SCOPED_TRACE(testing::Message() << "line " << l.line);
      const int y = 2 * border + l.line * lineHeight;
      EXPECT_TRUE(ShowsText(picture, 2 * border, y, l.title));
      if (!l.value.empty()) {
        EXPECT_TRUE(ShowsText(picture, valuesX, y, l.value));
      }
    }
    // Lines that hold no item are blank across the box.
    for (int line = 0; line < last; ++line) {
      bool used = false;
      for (const Line& l : lines) used |= l.line == line;
      if (!used) {
        EXPECT_TRUE(Blank(picture, RECT{2 * border, 2 * border + line * lineHeight, valuesX,
                                        2 * border + (line + 1) * lineHeight}))
            << "line " << line;
      }
    }
  }

  // 5 min 7 s into the trip the receiver reports 19.766 knots (36.6 km/h) with 7 satellites.
  void FeedFix(DrivenClock& clock, GpsComListener* gps) {
    clock.Advance(307000);
    ASSERT_TRUE(pty.Write(Nmea("GPGGA,140515.00,3436.222,S,05822.904,W,1,07,1.1,25.3,M,14.2,M,,") +
                          Nmea("GPRMC,140515.00,A,3436.222,S,05822.904,W,19.766,90.0,150324,,")));
    ASSERT_TRUE(WaitFor([&] { return gps->HasFix() && gps->GetSpeed() > 36.0f; }));
  }
  // Loads a language file of the given entries into the settings tree (after UseSettings);
  // unloaded and removed by the test's end.
  void UseLanguage(const std::string& entries) {
    languageFile = std::string("/tmp/gps-panel-language-") + std::to_string(getpid()) + ".xml";
    std::ofstream(languageFile, std::ios::binary) << "<root>" << entries << "</root>";
    ASSERT_TRUE(Language::GetInstance()->LoadFile(languageFile));
  }
  ~GpsPanelTest() override {
    if (languageFile.empty()) return;
    Language::GetInstance()->Unload();
    std::remove(languageFile.c_str());
  }

  LogCapture log;
  std::unique_ptr<Settings> settings;
  std::string languageFile;
  PseudoTerminal pty;
  ProbeDc picture{240, 320, 16};
};

TEST_F(GpsPanelTest, AFixShowsTheFiveValuesBesideTheirTitles) {
  UseSettings(R"(<GPS enable="true" com="true"><Settings port="COM61:"/>)"
              R"(<Display transparency="255"/></GPS>)");
  DrivenClock clock;
  EnableGPS();
  GpsComListener* gps = GpsComListener::instance();
  ASSERT_NE(gps, nullptr);
  ASSERT_NE(gpsFont, nullptr);

  FeedFix(clock, gps);
  DrawGPS(picture.dc());

  // The drawing counted the 307 s at 36.6 km/h: 3.1 km, 37 km/h on average.
  const std::vector<Line> lines = {{0, L"speed", L"36.6 km/h"},
                                   {1, L"trip time", L"0:05:07"},
                                   {2, L"distance", L"3.1 km"},
                                   {3, L"avg. speed", L"37 km/h"},
                                   {5, L"satellites", L"7"}};
  ExpectLines(lines, 10, 10);

  const SIZE titles = TextSize(L"speed\ntrip time\ndistance\navg. speed\n\nsatellites");
  const SIZE values = TextSize(L"36.6 km/h\n0:05:07\n3.1 km\n37 km/h\n\n7");
  const int width = RoundUp(titles.cx + values.cx + 10, 10) + 20;
  const int height = titles.cy + 20;
  EXPECT_EQ(picture.At(10, 10), kBlack);
  EXPECT_EQ(picture.At(9, 10), kBackground);
  EXPECT_EQ(picture.At(10, 9), kBackground);
  EXPECT_EQ(picture.At(10 + width - 1, 10 + height - 1), kBlack);
  EXPECT_EQ(picture.At(10 + width, 10 + height - 1), kBackground);
  EXPECT_EQ(picture.At(10 + width - 1, 10 + height), kBackground);
  // The bitmap keeps a reserve of four borders for wider values.
  EXPECT_EQ(gpsBitmapWidth, width + 40);
  EXPECT_EQ(gpsBitmapHeight, height);
  const HBITMAP made = gpsBitmap;
  DrawGPS(picture.dc());
  EXPECT_EQ(gpsBitmap, made);

  const HFONT font = gpsFont;
  DisableGPS();
  EXPECT_EQ(GpsComListener::instance(), nullptr);
  EXPECT_EQ(gpsBitmap, nullptr);
  EXPECT_EQ(gpsBitmapContext, nullptr);
  EXPECT_EQ(gpsBitmapWidth, 0);
  EXPECT_EQ(gpsBitmapHeight, 0);
  EXPECT_EQ(gpsFont, font);
  EXPECT_FALSE(log.Contains("Assert failed"));
}

// On every screen the panel of a long fast trip lies inside the screen and clear of the recording
// buttons, with its text inside its box; its lines are as high as on 480 x 640 and grow from there
// with the screen's metric scale, as the system font does.
TEST_F(GpsPanelTest, ThePanelFitsBesideTheButtonsOnEveryScreen) {
  UseSettings(R"(<GPS enable="true" com="true"><Settings port="COM61:"/><Display transparency="255"/></GPS>)");
  const SIZE natural = ce::screen::GetNaturalSize();
  const DWORD orientation = ce::screen::GetOrientation();
  ce::screen::SetNaturalSize(480, 640);
  CreateGPSFont();
  const int line480 = TextSize(L"X").cy;
  for (const LayoutScreen& screen : LayoutScreens()) {
    SCOPED_TRACE(screen.label);
    ce::screen::SetNaturalSize(screen.width, screen.height);
    const int s = ce::screen::GetMetricScale();
    GpsPanelTesting::Reset();
    DrivenClock clock;
    EnableGPS();
    GpsComListener* gps = GpsComListener::instance();
    ASSERT_NE(gps, nullptr);
    // Ten hours at 100 knots: 185.2 km/h, 1852.0 km, 10:00:00 and 12 satellites.
    clock.Advance(36000000);
    ASSERT_TRUE(pty.Write(Nmea("GPGGA,140515.00,3436.222,S,05822.904,W,1,12,1.1,25.3,M,14.2,M,,") +
                          Nmea("GPRMC,140515.00,A,3436.222,S,05822.904,W,100.0,90.0,150324,,")));
    ASSERT_TRUE(WaitFor([&] { return gps->HasFix() && gps->GetSpeed() > 185.0f && gps->GetSatellites() == 12; }));
    ProbeDc shot(screen.width, screen.height, 16);
    shot.Fill(kBackground);
    DrawGPS(shot.dc());
    InitButtonMaps();

    // The box: its black; the text: what is neither black nor the background.
    RECT box{screen.width, screen.height, 0, 0}, ink = box;
    const auto* bits = static_cast<const uint16_t*>(shot.bits());
    const int stride = (screen.width * 2 + 3) / 4 * 2;
    const uint16_t black = 0, background = 0x001F;
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x) {
        const uint16_t pixel = bits[static_cast<size_t>(y) * stride + x];
        if (pixel == background) continue;
        RECT& r = pixel == black ? box : ink;
        r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                 std::max<LONG>(r.bottom, y + 1)};
      }
    ASSERT_LT(box.left, box.right) << "no panel";
    ASSERT_LT(ink.left, ink.right) << "no text";
    EXPECT_TRUE(box.right < screen.width && box.bottom < screen.height)
        << "the panel reaches the screen's edge: " << box.right << " x " << box.bottom;
    EXPECT_TRUE(ink.left > box.left && ink.top > box.top && ink.right < box.right && ink.bottom < box.bottom)
        << "the text reaches the box's edge";
    for (const BtnMap::Entry& e : recordingMap.entries) {
      const CBtn& b = *e.button;
      EXPECT_TRUE(b._x >= box.right || b._x + b._width <= box.left || b._y >= box.bottom || b._y + b._height <= box.top)
          << "button " << b.bitmapId << " at (" << b._x << ", " << b._y << ") covers the panel up to " << box.right
          << " x " << box.bottom;
    }
    const int line = TextSize(L"X").cy;
    EXPECT_NEAR(line, line480 * std::max(s, 2) / 2.0, s) << "480 x 640's line " << line480 << " at s = " << s;
    DisableGPS();
  }
  ce::screen::SetNaturalSize(natural.cx, natural.cy);
  ce::screen::SetOrientation(orientation);
}

// The trip distance runs on the video window's 1 s timer while nothing paints the panel (the
// program hidden, or the preview off): a minute at 36 km/h is 600 m, whatever the speed is when the
// panel is painted again.
TEST_F(GpsPanelTest, TheDistanceRunsOnTheSecondTimerWhileNothingPaints) {
  struct Row {
    const char* label;
    bool hidden, previewOff;
  } rows[] = {{"hidden", true, false}, {"preview off", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // One fix holds for the whole stretch.
    UseSettings(R"(<GPS enable="true" com="true" dwMaximumAge="120000"><Settings port="COM61:"/></GPS>)");
    DrivenClock clock;
    EnableGPS();
    GpsComListener* gps = GpsComListener::instance();
    ASSERT_NE(gps, nullptr);
    // 36 km/h is 19.438 knots.
    ASSERT_TRUE(pty.Write(Nmea("GPGGA,140515.00,3436.222,S,05822.904,W,1,07,1.1,25.3,M,14.2,M,,") +
                          Nmea("GPRMC,140515.00,A,3436.222,S,05822.904,W,19.438,90.0,150324,,")));
    ASSERT_TRUE(WaitFor([&] { return gps->HasFix() && gps->GetSpeed() > 35.9f; }));
    DrawGPS(picture.dc());
    const float before = gps->GetDistance();

    routineHidden = row.hidden;
    previewOn = !row.previewOff;
    for (int second = 0; second < 60; ++second) {
      clock.Advance(1000);
      EXPECT_EQ(VideoWindowProc(mainWindow, WM_TIMER, TIMER_KEEPALIVE, 0), 0);
    }
    // The driver speeds up just as the panel comes back.
    ASSERT_TRUE(pty.Write(Nmea("GPRMC,140615.00,A,3436.222,S,05822.904,W,38.877,90.0,150324,,")));
    ASSERT_TRUE(WaitFor([&] { return gps->GetSpeed() > 71.9f; }));
    routineHidden = false;
    previewOn = true;
    DrawGPS(picture.dc());
    EXPECT_NEAR(gps->GetDistance() - before, 0.6f, 0.001f);
    DisableGPS();
  }
}

// A receiver that drops out and comes back under the same name within the recording: the trip
// time, distance and average speed go on from where they stood, and the minute without data adds
// no distance. One epoch a second, each followed by the video window's second tick; a fix is held
// for a second.
TEST_F(GpsPanelTest, TheTripGoesOnWhenTheReceiverComesBack) {
  DeviceLink link;
  ASSERT_TRUE(link.PointAt(pty.path()));
  setenv("TROVENA_COM61", link.path().c_str(), 1);
  UseSettings(R"(<GPS enable="true" com="true" dwMaximumAge="1000"><Settings port="COM61:"/></GPS>)");
  DrivenClock clock;
  EnableGPS();
  GpsComListener* gps = GpsComListener::instance();
  ASSERT_NE(gps, nullptr);
  int epoch = 0;
  // Ten seconds at the speed, the latitude moving on a little at each epoch to tell them apart.
  auto drive = [&](PseudoTerminal& receiver, const std::string& knots) {
    for (int second = 0; second < 10; ++second, ++epoch) {
      const std::string latitude = "3436." + std::to_string(100 + epoch);
      ASSERT_TRUE(receiver.Write(
          Nmea("GPGGA,140515.00," + latitude + ",S,05822.904,W,1,07,1.1,25.3,M,14.2,M,,") +
          Nmea("GPRMC,140515.00,A," + latitude + ",S,05822.904,W," + knots + ",90.0,150324,,")));
      const double expected = -(34 + (36 + (100 + epoch) / 1000.0) / 60);
      ASSERT_TRUE(WaitFor([&] { return std::fabs(gps->GetLatitude() - expected) < 1e-9; }));
      clock.Advance(1000);
      EXPECT_EQ(VideoWindowProc(mainWindow, WM_TIMER, TIMER_KEEPALIVE, 0), 0);
    }
  };
  ASSERT_NO_FATAL_FAILURE(drive(pty, "19.438"));  // 36 km/h
  EXPECT_NEAR(gps->GetDistance(), 0.1f, 0.001f);

  pty.CloseMaster();
  for (int second = 0; second < 60; ++second) {
    clock.Advance(1000);
    EXPECT_EQ(VideoWindowProc(mainWindow, WM_TIMER, TIMER_KEEPALIVE, 0), 0);
  }
  EXPECT_FALSE(gps->HasFix());
  EXPECT_NEAR(gps->GetDistance(), 0.1f, 0.001f);

  PseudoTerminal back;
  ASSERT_TRUE(back.ok());
  ASSERT_TRUE(back.MakeRaw());
  ASSERT_TRUE(link.PointAt(back.path()));
  ASSERT_NO_FATAL_FAILURE(drive(back, "38.877"));  // 72 km/h
  EXPECT_NEAR(gps->GetTripTime(), 80.0f, 0.001f);
  EXPECT_NEAR(gps->GetDistance(), 0.3f, 0.001f);
  EXPECT_NEAR(gps->GetAverageSpeed(), 0.3f * 3600 / 80, 0.05f);
  DisableGPS();
}

TEST_F(GpsPanelTest, WithoutFixOrConnectionTheValuesStayOut) {
  struct Row {
    const char* label;
    const char* port;
    std::vector<Line> lines;
    bool valuesColumn;
  } rows[] = {
      {"connected without fix", "COM61:",
       {{0, L"speed", L"-"}, {1, L"trip time", L"-"}, {2, L"distance", L"-"},
        {3, L"avg. speed", L"-"}, {5, L"satellites", L"-"}},
       true},
      {"port not opened", "COM62:", {{0, L"GPS not connected", L""}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GpsPanelTesting::Reset();
    picture.Fill(kBackground);
    UseSettings(std::string(R"(<GPS enable="true" com="true"><Settings port=")") + row.port +
                R"("/><Display transparency="255"/></GPS>)");
    EnableGPS();
    ASSERT_NE(GpsComListener::instance(), nullptr);
    DrawGPS(picture.dc());
    ExpectLines(row.lines, 10, 10);
    if (!row.valuesColumn) {
      // Only the titles are measured: no spacing, no values column.
      const int width = RoundUp(TextSize(L"GPS not connected").cx, 10) + 20;
      EXPECT_EQ(picture.At(10 + width - 1, 12), kBlack);
      EXPECT_EQ(picture.At(10 + width, 12), kBackground);
    }
    DisableGPS();
  }
}

TEST_F(GpsPanelTest, TranslationsSetTheSeparatorsAndTheBorder) {
  UseSettings(R"(<GPS enable="true" com="true"><Settings port="COM61:"/>)"
              R"(<Display transparency="255"/></GPS>)");
  UseLanguage(R"(<GPSSettings><Formats border="0"><Distance separators="3"/></Formats>)"
              R"(</GPSSettings>)");
  EnableGPS();
  DrawGPS(picture.dc());

  // Three blank lines before the distance in both columns; the box at (0, 0), its width the
  // columns and the spacing exactly.
  ExpectLines({{0, L"speed", L"-"}, {1, L"trip time", L"-"}, {5, L"distance", L"-"},
               {6, L"avg. speed", L"-"}, {8, L"satellites", L"-"}},
              0, 10);
  const SIZE titles = TextSize(L"speed\ntrip time\n\n\n\ndistance\navg. speed\n\nsatellites");
  const int width = titles.cx + TextSize(L"-").cx + 10;
  EXPECT_EQ(picture.At(0, 0), kBlack);
  EXPECT_EQ(picture.At(width - 1, titles.cy - 1), kBlack);
  EXPECT_EQ(picture.At(width, 0), kBackground);
  EXPECT_EQ(picture.At(0, titles.cy), kBackground);
  EXPECT_EQ(gpsBitmapWidth, width);
}

// Layout numbers of a translation file are held to 0..255 before any sum: separators, border and
// spacing of INT_MAX lay the panel out as 255 would.
TEST_F(GpsPanelTest, HugeLayoutNumbersAreHeldTo255) {
  UseSettings(R"(<GPS enable="true" com="true"><Settings port="COM61:"/>)"
              R"(<Display transparency="255"/><Font size="2147483647"/></GPS>)");
  UseLanguage(R"(<GPSSettings><Formats border="2147483647" spacing="2147483647">)"
              R"(<Speed separators="2147483647"/></Formats></GPSSettings>)");
  EnableGPS();
  DrawGPS(picture.dc());
  // 255 line breaks fill each column's text: nothing else fits.
  const SIZE column = TextSize(std::wstring(255, L'\n'));
  EXPECT_EQ(gpsBitmapWidth, RoundUp(2 * column.cx + 255, 255) + 2 * 255 + 4 * 255);
  EXPECT_EQ(gpsBitmapHeight, column.cy + 2 * 255);
  // The panel starts at (255, 255), past this picture.
  EXPECT_EQ(picture.CountNot(kBackground), 0);
}

TEST_F(GpsPanelTest, TranslatedFormatsAreUsedWhereTheyFitTheirValues) {
  struct Row {
    const char* label;
    const char* formats;  // the Formats element's children
    std::vector<Line> lines;
  } rows[] = {
      // Speed's "%s" would read the speed as a text and satellites' "%ld" a long: their own
      // formats stand in. Fewer conversions than values are fine.
      {"conversions that do not take the values",
       R"(<Speed format="%s"/><TripTime format="%d h %02d min"/><Distance format="%.2f %s"/>)"
       R"(<Satellites title="sats" format="%ld"/>)",
       {{0, L"speed", L"36.6 km/h"},
        {1, L"trip time", L"0 h 05 min"},
        {2, L"distance", L"3.12 km"},
        {3, L"avg. speed", L"37 km/h"},
        {5, L"sats", L"7"}}},
      // A value holds 31 characters: a width or precision beyond that is refused (a width of
      // 40000000 made every paint build 40 million characters), so are digits past 32 bits;
      // widths within it are kept.
      {"widths and precisions beyond a value",
       R"(<Speed format="%.40000000f %s"/><TripTime format="%4294967297d:%02d:%02d"/>)"
       R"(<Distance format="%032.1f %s"/><Satellites format="%3d"/>)",
       {{0, L"speed", L"36.6 km/h"},
        {1, L"trip time", L"0:05:07"},
        {2, L"distance", L"3.1 km"},
        {3, L"avg. speed", L"37 km/h"},
        {5, L"satellites", L"  7"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    picture.Fill(kBackground);
    UseSettings(R"(<GPS enable="true" com="true"><Settings port="COM61:"/>)"
                R"(<Display transparency="255"/></GPS>)");
    UseLanguage(std::string("<GPSSettings><Formats>") + row.formats + "</Formats></GPSSettings>");
    DrivenClock clock;
    EnableGPS();
    ASSERT_NE(GpsComListener::instance(), nullptr);
    FeedFix(clock, GpsComListener::instance());
    DrawGPS(picture.dc());
    ExpectLines(row.lines, 10, 10);
    DisableGPS();
    Language::GetInstance()->Unload();
  }
}

TEST_F(GpsPanelTest, OpacityIsReadOnceAndLimited) {
  struct Row {
    const char* label;
    const char* setting;
    int alpha;  // expected blend of black over the background, 0..255
  } rows[] = {
      {"255 copies the panel", "255", 255},
      {"300 blends at full alpha", "300", 255},
      {"0 leaves the picture as it was", "0", 0},
      {"the default blends at 150", nullptr, 150},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GpsPanelTesting::Reset();
    picture.Fill(kBackground);
    const COLORREF background = picture.At(12, 12);
    UseSettings(std::string(R"(<GPS enable="true" com="true"><Settings port="COM62:"/>)") +
                (row.setting ? std::string(R"(<Display transparency=")") + row.setting + "\"/>" : "") +
                "</GPS>");
    EnableGPS();
    DrawGPS(picture.dc());
    // (12, 12) lies in the box's margin, where no text is drawn.
    const int blue = GetBValue(picture.At(12, 12));
    const int expected = GetBValue(background) * (255 - row.alpha) / 255;
    EXPECT_NEAR(blue, expected, 8);
    DisableGPS();
  }
  // Read once per process: a later change does not count.
  Config::GetInstance()->WriteAttribute("USR/GPS/Display", "transparency", "255");
  picture.Fill(kBackground);
  EnableGPS();
  DrawGPS(picture.dc());
  EXPECT_NEAR(GetBValue(picture.At(12, 12)), GetBValue(picture.At(0, 0)) * 105 / 255, 8);
}

TEST_F(GpsPanelTest, EnableGpsCreatesTheConfiguredSources) {
  struct Row {
    const char* label;
    const char* enable;
    const char* api;
    const char* com;
    bool listener, comListener, font;
  } rows[] = {
      {"GPS off", "false", "true", "true", false, false, false},
      {"serial only", "true", "false", "true", false, true, true},
      {"driver only", "true", "true", "false", true, false, true},
      {"both", "true", "true", "true", true, true, true},
      {"on without a source", "true", "false", "false", false, false, true},
  };
  // The driver finds no gpsd: its source exists but is not connected.
  const std::string gpsd = "127.0.0.1:" + std::to_string(GpsFake::FreePort());
  setenv("TROVENA_GPSD", gpsd.c_str(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    GpsPanelTesting::Reset();
    UseSettings(std::string("<GPS enable=\"") + row.enable + "\" api=\"" + row.api + "\" com=\"" +
                row.com + R"("><Settings port="COM61:" baudrate="9600"/>)" +
                R"(<Display transparency="255"/></GPS>)");
    EnableGPS();
    EXPECT_EQ(GpsListener::instance() != nullptr, row.listener);
    EXPECT_EQ(GpsComListener::instance() != nullptr, row.comListener);
    EXPECT_EQ(gpsFont != nullptr, row.font);
    if (row.comListener) {
      const termios t = pty.SlaveSettings();
      EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    }
    if (std::string(row.label) == "both") {
      // "USR/GPS.api", read at every drawing, chooses the driver's source (not connected) ...
      picture.Fill(kBackground);
      DrawGPS(picture.dc());
      EXPECT_TRUE(ShowsText(picture, 20, 20, L"GPS not connected"));
      // ... and then the serial one (connected, no fix).
      Config::GetInstance()->WriteAttribute("USR/GPS", "api", "false");
      picture.Fill(kBackground);
      DrawGPS(picture.dc());
      EXPECT_TRUE(ShowsText(picture, 20, 20, L"speed"));
    }
    if (!row.listener && !row.comListener) {
      // Nothing to show: the picture stays as it was.
      picture.Fill(kBackground);
      DrawGPS(picture.dc());
      EXPECT_EQ(picture.CountNot(picture.At(0, 0), RECT{0, 0, 240, 320}), 0);
    }
    DisableGPS();
    EXPECT_EQ(GpsListener::instance(), nullptr);
    EXPECT_EQ(GpsComListener::instance(), nullptr);
  }
  EXPECT_FALSE(log.Contains("Assert failed"));
  unsetenv("TROVENA_GPSD");
}

TEST_F(GpsPanelTest, ALeftoverDriverSourceStopsEnableGps) {
  const std::string gpsd = "127.0.0.1:" + std::to_string(GpsFake::FreePort());
  setenv("TROVENA_GPSD", gpsd.c_str(), 1);
  UseSettings(R"(<GPS enable="true" api="true" com="true"><Settings port="COM61:"/></GPS>)");
  GpsListener::create();
  GpsListener* first = GpsListener::instance();
  EnableGPS();
  EXPECT_TRUE(log.Logged("Assert failed.\nCondition: !GpsListener::instance()"));
  EXPECT_EQ(GpsListener::instance(), first);
  EXPECT_EQ(GpsComListener::instance(), nullptr);
  EXPECT_EQ(gpsFont, nullptr);
  unsetenv("TROVENA_GPSD");
}

TEST_F(GpsPanelTest, TheDriverSourceShowsWhatGpsdReports) {
  // The drive log of the GPS source tests: 20 knots, 7 satellites.
  const std::string data = TROVENA_TEST_DATA;
  GpsFake gpsd(data.substr(0, data.rfind("/tests/")) + "/tests/samplegrabber/GPS/data/drive.nmea");
  if (!gpsd.ok()) GTEST_SKIP() << "gpsd cannot start here: " << gpsd.why();
  setenv("TROVENA_GPSD", gpsd.address().c_str(), 1);
  UseSettings(R"(<GPS enable="true" api="true"><Display transparency="255"/></GPS>)");
  EnableGPS();
  GpsListener* gps = GpsListener::instance();
  ASSERT_NE(gps, nullptr);
  ASSERT_TRUE(WaitFor([&] { return gps->HasFix() && gps->GetSpeed() > 30.0f; }));
  DrawGPS(picture.dc());
  const int lineHeight = TextSize(L"X").cy;
  const int valuesX = 20 + TextSize(L"speed\ntrip time\ndistance\navg. speed\n\nsatellites").cx + 10;
  EXPECT_TRUE(ShowsText(picture, valuesX, 20, L"37.0 km/h"));  // 20 knots
  EXPECT_TRUE(ShowsText(picture, valuesX, 20 + 5 * lineHeight, L"7"));
  DisableGPS();
  EXPECT_EQ(GpsListener::instance(), nullptr);
  unsetenv("TROVENA_GPSD");
}

TEST(GpsPanelFont, LogFontFollowsTheSettings) {
  LogCapture log;
  struct Row {
    const char* label;
    const char* font;  // the Font element's attributes
    LONG height, weight;
    BYTE italic, underline, quality;
    std::wstring face;
  } rows[] = {
      {"defaults", "", 15, FW_BOLD, 0, 0, CLEARTYPE_QUALITY, L"Courier"},
      {"all set", R"(size="22" bold="false" italic="true" underline="true" cleartype="false" face="Verdana")",
       22, FW_NORMAL, 1, 1, DEFAULT_QUALITY, L"Verdana"},
      {"Cyrillic face", "face=\"\xD0\x9A\xD1\x83\xD1\x80\xD1\x8C\xD0\xB5\xD1\x80\"", 15, FW_BOLD, 0, 0,
       CLEARTYPE_QUALITY, L"\u041A\u0443\u0440\u044C\u0435\u0440"},
      {"long face cut to 31", R"(face="ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")", 15, FW_BOLD, 0, 0,
       CLEARTYPE_QUALITY, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"size past any screen", R"(size="2147483647")", 200, FW_BOLD, 0, 0, CLEARTYPE_QUALITY, L"Courier"},
      {"largest size", R"(size="200")", 200, FW_BOLD, 0, 0, CLEARTYPE_QUALITY, L"Courier"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Settings settings(std::string("<config><GPS><Font ") + row.font + "/></GPS></config>");
    const LOGFONT font = GetGPSLogFont();
    EXPECT_EQ(font.lfHeight, row.height);
    EXPECT_EQ(font.lfWeight, row.weight);
    EXPECT_EQ(font.lfItalic, row.italic);
    EXPECT_EQ(font.lfUnderline, row.underline);
    EXPECT_EQ(font.lfQuality, row.quality);
    EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(font.lfWidth + font.lfEscapement + font.lfOrientation, 0);
    EXPECT_EQ(font.lfStrikeOut + font.lfOutPrecision + font.lfClipPrecision + font.lfPitchAndFamily, 0);
    EXPECT_EQ(std::wstring(font.lfFaceName), row.face);
  }
}

TEST(GpsPanelFont, MadeOnceForTheProcess) {
  LogCapture log;
  GpsPanelTesting::Reset();
  Settings settings;
  CreateGPSFont();
  const HFONT first = gpsFont;
  ASSERT_NE(first, nullptr);
  Config::GetInstance()->WriteAttribute("USR/GPS/Font", "size", "40");
  CreateGPSFont();
  EXPECT_EQ(gpsFont, first);
  GpsPanelTesting::Reset();
}

}  // namespace
