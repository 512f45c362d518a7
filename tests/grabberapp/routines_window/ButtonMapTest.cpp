// On-video buttons: the nine placement groups, the two maps InitButtonMaps builds, hit tests and
// the button pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LayoutScreens.h"
#include "WindowTestSupport.h"

namespace {

using window_test::Clicks;
using window_test::WindowTest;

constexpr UINT kWideButton = 9001;  // 20 x 10
const std::vector<uint16_t> kWidePixels(20 * 10, 0xFFFF);

class ButtonMapTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ce::RegisterBitmapResource(kWideButton, 20, 10, kWidePixels.data());
    for (int i = 0; i < 3; ++i) Clicks(i) = 0;
  }
};

struct Place {
  int x, y;
  bool operator==(const Place& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& out, const Place& p) { return out << "(" << p.x << ", " << p.y << ")"; }

// Each group with the indices 0 and 2 (n = 3 from the largest index) in the rectangle (10, 20) -
// (210, 320) with margin 2 and 20 x 10 buttons.
TEST_F(ButtonMapTest, GroupsPlaceButtonsAlongTheEdges) {
  struct Case {
    const char* label;
    int group;
    Place first, third;
  } cases[] = {
      {"0 top-left corner, index ignored", 0, {12, 22}, {12, 22}},
      {"1 row centred on the top edge", 1, {78, 22}, {122, 22}},
      {"2 column from the top-right, counted from y = 0", 2, {188, 2}, {188, 26}},
      {"3 column centred on the left edge", 3, {12, 153}, {12, 177}},
      {"4 top-left corner at the centre", 4, {110, 170}, {110, 170}},
      {"5 column centred on the right edge", 5, {188, 153}, {188, 177}},
      {"6 bottom-left corner", 6, {12, 308}, {12, 308}},
      {"7 row centred on the bottom edge", 7, {78, 308}, {122, 308}},
      {"8 bottom-right corner", 8, {188, 308}, {188, 308}},
  };
  CBtn first(kWideButton, nullptr), third(kWideButton, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BtnMap map;
    map.Reset(2, RECT{10, 20, 210, 320});
    map.Add(0, c.group, &first);
    map.Add(2, c.group, &third);
    EXPECT_EQ((Place{first._x, first._y}), c.first);
    EXPECT_EQ((Place{third._x, third._y}), c.third);
  }
}

// Which picture each map shows where, for the small and the large layout.
TEST_F(ButtonMapTest, InitButtonMapsLaysOutBothSets) {
  struct Case {
    const char* label;
    int width, height;
    std::map<int, Place> recording, playback;  // bitmap id -> place
  } cases[] = {
      {"480 x 640: large pictures, margin 5",
       480,
       640,
       {{IDB_STOP_L, {385, 5}}, {IDB_HIDE_L, {385, 100}}, {IDB_PREVIEW_OFF_L, {385, 195}}, {IDB_PREVIEW_ON_L, {385, 195}}},
       {{IDB_CANCEL_L, {385, 5}},
        {IDB_MARK_START_L, {5, 180}},
        {IDB_STEP_BACK_L, {5, 275}},
        {IDB_PAUSE_L, {5, 370}},
        {IDB_PLAY_L, {5, 370}},
        {IDB_MARK_END_L, {385, 180}},
        {IDB_STEP_FORWARD_L, {385, 275}},
        {IDB_ACCEPT_L, {385, 370}}}},
      {"240 x 320: small pictures, margin 2",
       240,
       320,
       {{IDB_STOP, {193, 2}}, {IDB_HIDE, {193, 49}}, {IDB_PREVIEW_OFF, {193, 96}}, {IDB_PREVIEW_ON, {193, 96}}},
       {{IDB_CANCEL, {193, 2}},
        {IDB_MARK_START, {2, 91}},
        {IDB_STEP_BACK, {2, 138}},
        {IDB_PAUSE, {2, 185}},
        {IDB_PLAY, {2, 185}},
        {IDB_MARK_END, {193, 91}},
        {IDB_STEP_FORWARD, {193, 138}},
        {IDB_ACCEPT, {193, 185}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Prepare(c.width, c.height);
    markStart = 3.0;
    InitButtonMaps();
    for (const auto& [map, expected] : {std::pair{&recordingMap, c.recording}, std::pair{&playbackMap, c.playback}}) {
      ASSERT_EQ(map->entries.size(), expected.size());
      for (const BtnMap::Entry& e : map->entries) {
        SCOPED_TRACE(e.button->bitmapId);
        ASSERT_TRUE(expected.count(e.button->bitmapId));
        EXPECT_EQ((Place{e.button->_x, e.button->_y}), expected.at(e.button->bitmapId));
      }
    }
    // One of each pair that shares a place is shown.
    EXPECT_TRUE(PreviewOffButton().visible);
    EXPECT_FALSE(PreviewOnButton().visible);
    EXPECT_TRUE(PauseButton().visible);
    EXPECT_FALSE(PlayButton().visible);
    EXPECT_EQ(markStart, -1.0);
    EXPECT_EQ(markEnd, -1.0);
  }
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// On every screen both maps lie inside the window laid over it; no two buttons cover each other
// (the pairs that share one place, one of them shown, aside); the playback buttons leave the band
// free; buttons and band are as large against the screen's metric scale as on 480 x 640 (90 and 30
// pixels at s = 2), so that they grow as the system font does.
TEST_F(ButtonMapTest, ButtonsAndBandFitEveryScreenAndGrowWithIt) {
  for (const LayoutScreen& screen : LayoutScreens()) {
    SCOPED_TRACE(screen.label);
    Prepare(screen.width, screen.height);
    InitButtonMaps();
    ResizeWindow(true);  // the window's size lays the maps out again on its rectangle
    RECT client{};
    GetClientRect(mainWindow, &client);
    ASSERT_EQ(client.right, screen.width);
    ASSERT_EQ(client.bottom, screen.height);
    const int s = ce::screen::GetMetricScale();
    const int band = ProgressBarHeight();
    EXPECT_EQ(band, 15 * s);
    const RECT bandRect{0, screen.height - 2 * band, screen.width, screen.height - band};
    for (const BtnMap* map : {&recordingMap, &playbackMap}) {
      SCOPED_TRACE(map == &recordingMap ? "recording" : "playback");
      for (const BtnMap::Entry& e : map->entries) {
        const RECT r{e.button->_x, e.button->_y, e.button->_x + e.button->_width, e.button->_y + e.button->_height};
        SCOPED_TRACE(testing::Message() << "button " << e.button->bitmapId << " at " << Text(r));
        EXPECT_EQ(e.button->_width, 45 * s);
        EXPECT_EQ(e.button->_height, 45 * s);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= screen.width && r.bottom <= screen.height);
        if (map == &playbackMap) {
          EXPECT_FALSE(Overlap(r, bandRect)) << "covers the band " << Text(bandRect);
        }
        for (const BtnMap::Entry& other : map->entries) {
          if (&other == &e || (other.group == e.group && other.index == e.index)) continue;
          const RECT o{other.button->_x, other.button->_y, other.button->_x + other.button->_width,
                       other.button->_y + other.button->_height};
          EXPECT_FALSE(Overlap(r, o)) << "covers button " << other.button->bitmapId << " at " << Text(o);
        }
      }
    }
  }
}

// Edges count as inside; a hidden button lets the tap through to one below it; the first match
// in list order wins.
TEST_F(ButtonMapTest, HitTestRunsTheFirstVisibleButtonUnderThePoint) {
  CBtn a(kWideButton, &window_test::ClickA), b(kWideButton, &window_test::ClickB),
      c(kWideButton, &window_test::ClickC);
  BtnMap map;
  map.Reset(2, RECT{0, 0, 100, 100});
  map.Add(0, 0, &a);  // (2, 2) - (22, 12)
  map.Add(0, 0, &b);  // the same place
  map.Add(0, 8, &c);  // (78, 88) - (98, 98)
  struct Case {
    const char* label;
    int x, y;
    bool aVisible;
    int expected;  // index of the click, -1 none
  } cases[] = {
      {"top-left corner of the first", 2, 2, true, 0},
      {"right and bottom edges are inside", 22, 12, true, 0},
      {"one past the right edge", 23, 5, true, -1},
      {"one past the bottom edge", 5, 13, true, -1},
      {"above the top edge", 5, 1, true, -1},
      {"hidden first: the one below takes it", 10, 5, false, 1},
      {"bottom-right button's far corner", 98, 98, true, 2},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.label);
    for (int i = 0; i < 3; ++i) Clicks(i) = 0;
    a.visible = cs.aVisible;
    EXPECT_EQ(map.HitTest(cs.x, cs.y), cs.expected >= 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Clicks(i), i == cs.expected ? 1 : 0) << "click " << i;
  }
}

// Every picture loads at its size; the small and the large one of a motif look alike at the
// centre, and no two motifs are the same picture.
TEST_F(ButtonMapTest, PicturesComeInBothSizes) {
  RegisterButtonPictures();
  const std::pair<int, int> motifs[] = {
      {IDB_STOP, IDB_STOP_L},           {IDB_HIDE, IDB_HIDE_L},
      {IDB_PREVIEW_OFF, IDB_PREVIEW_OFF_L}, {IDB_PREVIEW_ON, IDB_PREVIEW_ON_L},
      {IDB_CANCEL, IDB_CANCEL_L},       {IDB_ACCEPT, IDB_ACCEPT_L},
      {IDB_STEP_BACK, IDB_STEP_BACK_L}, {IDB_STEP_FORWARD, IDB_STEP_FORWARD_L},
      {IDB_MARK_START, IDB_MARK_START_L}, {IDB_MARK_END, IDB_MARK_END_L},
      {IDB_PLAY, IDB_PLAY_L},           {IDB_PAUSE, IDB_PAUSE_L},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  std::set<std::vector<COLORREF>> seen;
  for (const auto& [small, large] : motifs) {
    SCOPED_TRACE(small);
    CBtn s(small, nullptr), l(large, nullptr);
    EXPECT_EQ(s._width, 45);
    EXPECT_EQ(s._height, 45);
    EXPECT_EQ(l._width, 90);
    EXPECT_EQ(l._height, 90);
    HGDIOBJ old = SelectObject(dc, s.bitmap);
    std::vector<COLORREF> probe;
    for (int y = 4; y < 45; y += 5)
      for (int x = 4; x < 45; x += 5) probe.push_back(GetPixel(dc, x, y));
    const COLORREF smallCentre = GetPixel(dc, 22, 22);
    SelectObject(dc, l.bitmap);
    EXPECT_EQ(GetPixel(dc, 45, 45), smallCentre);
    SelectObject(dc, old);
    EXPECT_TRUE(seen.insert(probe).second) << "the same picture as another motif";
  }
  DeleteDC(dc);
}

// The lit bulb's word reads "ON": the last letter's middle goes down to the right (an N), it is no
// bar between two strokes (an H).
TEST_F(ButtonMapTest, TheLitBulbReadsOn) {
  RegisterButtonPictures();
  CBtn on(IDB_PREVIEW_ON_L, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, on.bitmap);
  auto ink = [&](int x, int y) {
    const COLORREF c = GetPixel(dc, x, y);
    return GetRValue(c) > 240 && GetGValue(c) > 240 && GetBValue(c) > 240;  // the white ink, not the rim
  };
  // The word is below the lamp; its letters are runs of inked columns.
  const int top = 90 * 70 / 100, bottom = 90 * 92 / 100;
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < 90; ++x) {
    bool any = false;
    for (int y = top; y < bottom; ++y) any = any || ink(x, y);
    if (!any) continue;
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.push_back({x, x});
    }
  }
  ASSERT_EQ(runs.size(), 2u) << "two letters";
  const auto [left, right] = runs[1];
  int first = bottom, last = top;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (ink(x, y)) first = std::min(first, y), last = std::max(last, y);
  // Mean x of the ink between the two strokes, in the second and the third fifth of the letter.
  const int stroke = (right - left + 1) / 4;
  auto middle = [&](int fifth) {
    const int y = first + (2 * fifth + 1) * (last - first + 1) / 10;
    int sum = 0, n = 0;
    for (int x = left + stroke + 1; x < right - stroke; ++x)
      if (ink(x, y)) sum += x, ++n;
    return n ? static_cast<double>(sum) / n : -1.0;
  };
  EXPECT_GE(middle(1), 0);
  EXPECT_GT(middle(2), middle(1)) << "the middle goes down to the right";
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(ButtonMapTest, MissingPictureFailsTheButton) {
  try {
    CBtn missing(9999, nullptr);
    FAIL() << "built without a picture";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't load bitmap.");
  }
}

}  // namespace
