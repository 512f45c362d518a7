// The device screen: size and orientation, the screen DC, window DCs, dirty tracking, the
// presenter hook and a PNG screenshot read back.
#include "GdiProbe.h"

#include <ce/screen.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ce::screen::SetOrientation(ce::screen::kOrientation0));
    ASSERT_TRUE(ce::screen::SetNaturalSize(800, 480));
    RECT dirty;
    ce::screen::TakeDirtyRect(&dirty);
  }
  void TearDown() override { ce::screen::SetWindowDCProvider(nullptr); }
};

COLORREF ScreenPixel(int x, int y) {
  HDC s = GetDC(nullptr);
  COLORREF c = GetPixel(s, x, y);
  ReleaseDC(nullptr, s);
  return c;
}

}  // namespace

TEST_F(ScreenTest, CapabilitiesFollowSizeAndOrientation) {
  HDC s = GetDC(nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetDeviceCaps(s, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(s, VERTRES), 480);
  EXPECT_EQ(GetDeviceCaps(s, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(s, COLORRES), 16);
  HDC mem = CreateCompatibleDC(s);
  EXPECT_EQ(GetDeviceCaps(mem, HORZRES), 800);  // memory DCs report their device

  // A quarter turn swaps the logical size; the screen DC follows, and all of it is dirty.
  ASSERT_TRUE(ce::screen::SetOrientation(ce::screen::kOrientation90));
  EXPECT_EQ(GetDeviceCaps(s, HORZRES), 480);
  EXPECT_EQ(GetDeviceCaps(s, VERTRES), 800);
  EXPECT_EQ(ce::screen::GetNaturalSize().cx, 800);
  RECT dirty{};
  ASSERT_TRUE(ce::screen::TakeDirtyRect(&dirty));
  EXPECT_EQ(dirty.right, 480);
  EXPECT_EQ(dirty.bottom, 800);
  EXPECT_TRUE(PatBlt(s, 470, 790, 20, 20, WHITENESS));  // clipped to the new size
  EXPECT_EQ(GetPixel(s, 479, 799), RGB(255, 255, 255));
  ASSERT_TRUE(ce::screen::SetOrientation(ce::screen::kOrientation180));
  EXPECT_EQ(GetDeviceCaps(s, HORZRES), 800);
  EXPECT_FALSE(ce::screen::SetOrientation(3));
  EXPECT_FALSE(ce::screen::SetNaturalSize(0, 480));
  DeleteDC(mem);
  EXPECT_EQ(ReleaseDC(nullptr, s), 1);
}

TEST_F(ScreenTest, DirtyTrackingAndPresenter) {
  HDC s = GetDC(nullptr);
  RECT dirty{};
  EXPECT_FALSE(ce::screen::TakeDirtyRect(&dirty));
  RECT a{10, 10, 20, 30}, b{100, 5, 110, 8};
  FillRect(s, &a, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(s, &b, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PatBlt(s, 900, 900, 10, 10, WHITENESS);  // off the screen: nothing
  ASSERT_TRUE(ce::screen::TakeDirtyRect(&dirty));
  EXPECT_EQ(dirty.left, 10);
  EXPECT_EQ(dirty.top, 5);
  EXPECT_EQ(dirty.right, 110);
  EXPECT_EQ(dirty.bottom, 30);

  struct Seen {
    int calls = 0;
    RECT dirty{};
    uint16_t pixel = 0;
  } seen;
  ce::screen::SetPresenter(
      [](const ce::screen::Frame& f, void* ctx) {
        auto* seen = static_cast<Seen*>(ctx);
        ++seen->calls;
        seen->dirty = f.dirty;
        seen->pixel = f.pixels[f.strideBytes / 2 * 40 + 50];
      },
      &seen);
  EXPECT_FALSE(ce::screen::Present());  // nothing changed
  RECT c{50, 40, 51, 41};
  FillRect(s, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(ce::screen::Present());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.dirty.left, 50);
  EXPECT_EQ(seen.dirty.bottom, 41);
  EXPECT_EQ(seen.pixel, 0xFFFF);
  EXPECT_FALSE(ce::screen::Present());
  EXPECT_TRUE(ce::screen::Present(true));
  EXPECT_EQ(seen.dirty.right, 800);
  ce::screen::SetPresenter(nullptr, nullptr);
  ReleaseDC(nullptr, s);
}

TEST_F(ScreenTest, WindowDcsHaveAnOriginAndAClip) {
  HWND window = reinterpret_cast<HWND>(uintptr_t(0x5000));
  HDC w = ce::screen::CreateWindowDC(window, POINT{100, 50}, RECT{100, 50, 200, 150});
  ASSERT_NE(w, nullptr);
  RECT all{0, 0, 1000, 1000};
  FillRect(w, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(ScreenPixel(100, 50), RGB(255, 255, 255));
  EXPECT_EQ(ScreenPixel(199, 149), RGB(255, 255, 255));
  EXPECT_EQ(ScreenPixel(200, 149), RGB(0, 0, 0));
  EXPECT_EQ(ScreenPixel(99, 50), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(w, 0, 0), RGB(255, 255, 255));  // logical (0, 0) is the origin
  EXPECT_EQ(GetPixel(w, 100, 0), CLR_INVALID);       // outside the clip

  // Moved: drawing lands at the new place.
  ASSERT_TRUE(ce::screen::SetWindowDCGeometry(w, POINT{300, 0}, RECT{300, 0, 310, 10}));
  PatBlt(w, 0, 0, 5, 5, BLACKNESS);
  RECT spot{0, 0, 1, 1};
  FillRect(w, &spot, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  EXPECT_EQ(ScreenPixel(300, 0), GetPixel(w, 0, 0));
  EXPECT_NE(ScreenPixel(300, 0), RGB(0, 0, 0));

  EXPECT_EQ(ReleaseDC(nullptr, w), 0);  // belongs to the window
  EXPECT_EQ(ReleaseDC(window, w), 1);

  // GetDC(hwnd) asks the window system.
  EXPECT_EQ(GetDC(window), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  ce::screen::SetWindowDCProvider([](HWND h, POINT* origin, RECT* clip) {
    if (h != reinterpret_cast<HWND>(uintptr_t(0x5000))) return false;
    *origin = POINT{10, 20};
    *clip = RECT{10, 20, 30, 40};
    return true;
  });
  HDC g = GetDC(window);
  ASSERT_NE(g, nullptr);
  PatBlt(g, 0, 0, 100, 100, WHITENESS);
  EXPECT_EQ(ScreenPixel(29, 39), RGB(255, 255, 255));
  EXPECT_EQ(ScreenPixel(30, 40), RGB(0, 0, 0));
  EXPECT_EQ(ReleaseDC(window, g), 1);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(0x6000))), nullptr);
}

TEST_F(ScreenTest, ScreenshotIsWrittenAsPng) {
  HDC s = GetDC(nullptr);
  RECT red{0, 0, 400, 240}, blue{400, 240, 800, 480};
  HBRUSH r = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(s, &red, r);
  FillRect(s, &blue, b);
  ReleaseDC(nullptr, s);
  DeleteObject(r);
  DeleteObject(b);

  std::string path = ::testing::TempDir() + "screen-" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(ce::screen::WritePng(path));
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 800u);
  EXPECT_EQ(image.height, 480u);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * 800 + x) * 3];
    return RGB(p[0], p[1], p[2]);
  };
  EXPECT_EQ(at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(at(399, 239), RGB(255, 0, 0));
  EXPECT_EQ(at(400, 240), RGB(0, 0, 255));
  EXPECT_EQ(at(799, 0), RGB(0, 0, 0));
  std::remove(path.c_str());
}

// The configured size is read when the screen is first used, so this runs in a fresh process.
TEST(ScreenConfig, SizeFromTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TROVENA_SCREEN", "320x240", 1);
        SIZE size = ce::screen::GetSize();
        std::exit(size.cx == 320 && size.cy == 240 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("TROVENA_SCREEN", "wide", 1);
        SIZE size = ce::screen::GetSize();
        std::exit(size.cx == 480 && size.cy == 640 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// TROVENA_SCREEN gives the panel as it stands. The device is portrait at DMDO_0, so a landscape panel
// is that device turned a quarter, to DMDO_270, where a landscape setting puts it: the screen starts
// as the panel stands, and DMDO_0 gives its portrait.
namespace {

struct PanelRow {
  const char* label;
  const char* configured;
  SIZE natural;
  DWORD start;
};

// In the fresh process of a death test: 0 when the screen starts as the row says.
int StartsAsThePanel(const PanelRow& row) {
  setenv("TROVENA_SCREEN", row.configured, 1);
  int width = 0, height = 0;
  std::sscanf(row.configured, "%dx%d", &width, &height);
  const SIZE size = ce::screen::GetSize(), natural = ce::screen::GetNaturalSize();
  const bool started = size.cx == width && size.cy == height && natural.cx == row.natural.cx &&
                       natural.cy == row.natural.cy && ce::screen::GetOrientation() == row.start &&
                       ce::screen::GetStartOrientation() == row.start;
  ce::screen::SetOrientation(ce::screen::kOrientation0);
  const SIZE portrait = ce::screen::GetSize();
  return started && portrait.cx == row.natural.cx && portrait.cy == row.natural.cy ? 0 : 1;
}

}  // namespace

TEST(ScreenConfig, ALandscapePanelIsThePortraitDeviceTurned) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const PanelRow rows[] = {
      {"portrait", "480x640", {480, 640}, ce::screen::kOrientation0},
      {"landscape", "800x480", {480, 800}, ce::screen::kOrientation270},
      {"square", "600x600", {600, 600}, ce::screen::kOrientation0},
  };
  for (const PanelRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EXIT(std::exit(StartsAsThePanel(row)), ::testing::ExitedWithCode(0), "");
  }
}
