// Headless screenshots: windows painted where they belong, in z-order, through scripted input;
// and windemo run headless with a script.
#include "UserTestSupport.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ScreenshotTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ce::desktop::StartHeadlessPresenter();
    char pattern[] = "/tmp/ce_user_shot_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    ce::screen::SetPresenter(nullptr, nullptr);
    std::filesystem::remove_all(dir);
    UserTest::TearDown();
  }

  // Runs the script on this thread's message loop until it quits.
  static void Play(const std::string& script) {
    ASSERT_TRUE(ce::desktop::RunScript(script));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  std::string dir;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  COLORREF At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

bool ReadPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// Colours that survive RGB565 exactly.
constexpr COLORREF kRed = RGB(248, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 248);
constexpr COLORREF kGreen = RGB(0, 252, 0);

COLORREF FillColorOf(HWND hwnd) {
  return static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Recorder windows paint themselves in the colour kept in their user data.
bool PaintInUserColour(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
  if (message != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH brush = CreateSolidBrush(FillColorOf(hwnd));
  FillRect(hdc, &client, brush);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
  *result = 0;
  return true;
}

// A recorder window that paints itself in colour.
HWND InColour(HWND hwnd, COLORREF colour) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  return hwnd;
}

// The framebuffer as it is now, RGB565.
struct Screen {
  std::vector<uint16_t> pixels;
  int width = 0;
  int height = 0;
  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Screen CopyScreen() {
  Screen screen;
  ce::screen::CopyPixels(&screen.pixels, &screen.width, &screen.height);
  return screen;
}

TEST_F(ScreenshotTest, WindowsPaintWhereTheyBelongInZOrder) {
  MessageLog::Get().handler = PaintInUserColour;
  HWND lower = InColour(TopLevel(20, 40, 120, 100), kRed);
  InColour(Child(lower, 1, 10, 10, 30, 20), kBlue);
  HWND upper = InColour(TopLevel(100, 100, 80, 80), kGreen);
  // The lower window paints again after the upper one: its paint must not end up on top.
  UpdateWindow(upper);
  InvalidateRect(lower, nullptr, TRUE);
  unsigned frames = ce::desktop::PresentedFrames();
  UpdateWindow(lower);
  EXPECT_GT(ce::desktop::PresentedFrames(), frames) << "UpdateWindow presents without a message loop";
  std::string shot = dir + "/screen.png";
  Play("shot " + shot + "\nquit\n");

  Picture picture;
  ASSERT_TRUE(ReadPng(shot, &picture));
  ASSERT_EQ(picture.width, 240);
  ASSERT_EQ(picture.height, 320);
  struct Probe {
    const char* what;
    int x, y;
    COLORREF expected;
  };
  const Probe probes[] = {
      {"lower window", 25, 45, kRed},
      {"lower window's last row", 99, 139, kRed},
      {"child", 31, 51, kBlue},
      {"child's last pixel", 59, 69, kBlue},
      {"right of the child", 60, 69, kRed},
      {"upper window over the lower one", 101, 101, kGreen},
      {"upper window", 179, 179, kGreen},
      {"desktop", 5, 200, GetSysColor(COLOR_BACKGROUND)},
      {"desktop beside the lower window", 19, 45, GetSysColor(COLOR_BACKGROUND)},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    COLORREF got = picture.At(p.x, p.y);
    // The framebuffer is RGB565: compare at that precision.
    EXPECT_EQ(GetRValue(got) >> 3, GetRValue(p.expected) >> 3);
    EXPECT_EQ(GetGValue(got) >> 2, GetGValue(p.expected) >> 2);
    EXPECT_EQ(GetBValue(got) >> 3, GetBValue(p.expected) >> 3);
  }
}

// A program that paints only by UpdateWindow while it pumps no messages (a progress bar during a
// long task) still gets a right screen: what an exposure left to repaint underneath (the desktop
// under a full-screen window) is painted first, and what lies above it after.
TEST_F(ScreenshotTest, UpdateWindowLeavesNoLowerWindowOnTop) {
  MessageLog::Get().handler = PaintInUserColour;
  HWND full = InColour(TopLevel(0, 0, 240, 320), kRed);
  HWND bar = InColour(Child(full, 1, 20, 200, 200, 20), kBlue);
  HWND box = InColour(TopLevel(40, 60, 100, 80, WS_VISIBLE, full), kGreen);
  Pump();
  ShowWindow(box, SW_HIDE);  // exposes the full-screen window and the desktop under it
  for (int step = 0; step < 3; ++step) {
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
  }
  Screen screen = CopyScreen();
  ASSERT_EQ(screen.width, 240);
  const uint16_t red = 0xF800, blue = 0x001F;
  EXPECT_EQ(screen.At(50, 70), red) << "where the box was: the full-screen window, not the desktop";
  EXPECT_EQ(screen.At(5, 300), red);
  EXPECT_EQ(screen.At(30, 205), blue);
}

// Drawing through GetDC outside the paint cycle (a button showing its pushed state) reaches only
// the window's own part of the screen: a window above it and the window's children stay on top.
TEST_F(ScreenshotTest, ADrawThroughGetDCStaysUnderTheWindowsAbove) {
  MessageLog::Get().handler = PaintInUserColour;
  HWND lower = InColour(TopLevel(20, 40, 160, 160), kRed);
  InColour(Child(lower, 1, 10, 10, 30, 20), kBlue);
  InColour(TopLevel(100, 100, 80, 80, WS_VISIBLE, lower), kGreen);
  Pump();
  HDC hdc = GetDC(lower);
  ASSERT_TRUE(hdc);
  HBRUSH yellow = CreateSolidBrush(RGB(248, 252, 0));
  RECT all{0, 0, 160, 160};
  FillRect(hdc, &all, yellow);
  DeleteObject(yellow);
  ReleaseDC(lower, hdc);
  Pump();
  Screen screen = CopyScreen();
  ASSERT_EQ(screen.width, 240);
  struct Probe {
    const char* what;
    int x, y;
    uint16_t expected;
  };
  const Probe probes[] = {
      {"the drawn window", 25, 45, 0xFFE0},
      {"its child", 31, 51, 0x001F},
      {"the window above", 101, 101, 0x07E0},
      {"the window above's last pixel", 179, 179, 0x07E0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(screen.At(p.x, p.y), p.expected);
  }
}

TEST_F(ScreenshotTest, ScriptedInputReachesTheWindows) {
  HWND top = TopLevel(20, 40, 120, 100);
  HWND child = Child(top, 1, 10, 10, 30, 20);
  SetFocus(child);
  Pump();
  MessageLog::Get().Clear();
  Play("tap 35 55\nkey enter\ndown 31 51\nmove 60 60\nup 60 60\nkey 0xC4\nquit\n");
  std::vector<Delivered> input;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if ((d.message >= WM_KEYFIRST && d.message <= WM_KEYLAST) || (d.message >= WM_MOUSEFIRST && d.message <= WM_MOUSELAST)) {
      input.push_back(d);
    }
  }
  struct Expected {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    int x, y;  // client coordinates of pointer messages
  };
  const Expected expected[] = {
      {child, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5}, {child, WM_LBUTTONUP, 0, 5, 5},
      {child, WM_KEYDOWN, VK_RETURN, 0, 0},      {child, WM_CHAR, '\r', 0, 0},
      {child, WM_KEYUP, VK_RETURN, 0, 0},        {child, WM_LBUTTONDOWN, MK_LBUTTON, 1, 1},
      {top, WM_MOUSEMOVE, MK_LBUTTON, 40, 20},   {top, WM_LBUTTONUP, 0, 40, 20},
      {child, WM_KEYDOWN, VK_APP4, 0, 0},        {child, WM_KEYUP, VK_APP4, 0, 0},
  };
  ASSERT_EQ(input.size(), std::size(expected));
  for (size_t i = 0; i < input.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(input[i].hwnd, expected[i].hwnd);
    EXPECT_EQ(input[i].message, expected[i].message);
    EXPECT_EQ(input[i].wParam, expected[i].wParam);
    if (input[i].message >= WM_MOUSEFIRST) {
      EXPECT_EQ(GET_X_LPARAM(input[i].lParam), expected[i].x);
      EXPECT_EQ(GET_Y_LPARAM(input[i].lParam), expected[i].y);
    }
  }
  int line = 0;
  EXPECT_FALSE(ce::desktop::RunScript("tap 1 2\nkey nosuchkey\n", &line));
  EXPECT_EQ(line, 2);
}

TEST_F(ScreenshotTest, DemoProgramRunsHeadless) {
  std::string script = dir + "/demo.txt";
  std::string before = dir + "/before.png", after = dir + "/after.png";
  std::ofstream(script) << "wait 50\nshot " << before << "\ntap 120 160\nwait 50\nshot " << after << "\nkey app4\n";
  std::string command = "TROVENA_PRESENTER=headless TROVENA_SCREEN=240x320 TROVENA_SCRIPT=" + script + " " +
                        TROVENA_BIN_DIR + "/windemo > " + dir + "/out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Picture first, second;
  ASSERT_TRUE(ReadPng(before, &first));
  ASSERT_TRUE(ReadPng(after, &second));
  // The panel in the middle turns from green to red at the tap; the top stays the task bar.
  EXPECT_EQ(first.At(120, 160), RGB(0, 162, 0));
  EXPECT_EQ(GetRValue(second.At(120, 160)) >> 3, 200 >> 3);
  EXPECT_EQ(GetGValue(second.At(120, 160)), 0);
  EXPECT_EQ(first.At(5, 5), second.At(5, 5));
  EXPECT_EQ(first.At(5, 100), RGB(255, 255, 255));
}

TEST_F(ScreenshotTest, DemoProgramPlaysTheScriptBesideIt) {
  // As the README runs it, from a folder of its own: the script ends the program and its shots land there.
  ASSERT_TRUE(std::filesystem::exists(TROVENA_DEMO_SCRIPT));
  std::string command = "cd " + dir + " && TROVENA_PRESENTER=headless TROVENA_SCREEN=480x640 TROVENA_SCRIPT=" +
                        TROVENA_DEMO_SCRIPT + " " + TROVENA_BIN_DIR + "/windemo > out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Picture start, tapped, turned;
  ASSERT_TRUE(ReadPng(dir + "/windemo-start.png", &start));
  ASSERT_TRUE(ReadPng(dir + "/windemo-tapped.png", &tapped));
  ASSERT_TRUE(ReadPng(dir + "/windemo-turned.png", &turned));
  EXPECT_EQ(start.At(240, 320), RGB(0, 162, 0));
  EXPECT_EQ(GetRValue(tapped.At(240, 320)) >> 3, 200 >> 3);
  EXPECT_EQ(GetGValue(tapped.At(240, 320)), 0);
  EXPECT_EQ(turned.width, 640);
  EXPECT_EQ(turned.height, 480);
}

TEST_F(ScreenshotTest, DemoProgramRunsInAnSdlWindow) {
  std::string script = dir + "/demo.txt", shot = dir + "/sdl.png", out = dir + "/out.txt";
  std::ofstream(script) << "key f1\nwait 50\nshot " << shot << "\nkey app4\n";
  std::string command = "SDL_VIDEODRIVER=dummy TROVENA_PRESENTER=sdl TROVENA_SCREEN=240x320 TROVENA_SCRIPT=" +
                        script + " " + TROVENA_BIN_DIR + "/windemo > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (said.find("sdl presenter") == std::string::npos) GTEST_SKIP() << "no SDL video driver here: " << said;
  Picture picture;
  ASSERT_TRUE(ReadPng(shot, &picture));
  EXPECT_EQ(picture.width, 320) << "F1 turned the screen";
  EXPECT_EQ(picture.height, 240);
}

}  // namespace
