// The widgets' tests on the clean 240 x 320 desktop of the window-system tests: the standard
// controls, a verbose log, small solid icons, screen pixels and a journal of hook calls.
#pragma once

#include <ce/controls.h>
#include <ce/desktop.h>
#include <ce/dialog.h>
#include <ce/mfc.h>
#include <ce/screen.h>

#include <memory>
#include <string>
#include <vector>

#include "../../platform/user/UserTestSupport.h"
#include "DialogTemplateItems.h"
#include "../../samplegrabber/core/LogCapture.h"

// What happened, in order: one line per call.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}
inline void Note(std::string line) { Journal().push_back(std::move(line)); }

// Solid square icons, registered once for the test program: 24 x 24 and 48 x 48 images.
inline constexpr UINT kSmallIcon = 9201;   // 24 x 24, blue
inline constexpr UINT kLargeIcon = 9202;   // 48 x 48, blue
inline constexpr UINT kOtherIcon = 9203;   // 24 x 24, orange
inline void RegisterTestIcons() {
  static const bool done = [] {
    static uint32_t small[24 * 24], large[48 * 48], other[24 * 24];
    for (uint32_t& p : small) p = 0xFF0000C8;
    for (uint32_t& p : large) p = 0xFF0000C8;
    for (uint32_t& p : other) p = 0xFFFA7800;
    ce::RegisterIconResource(kSmallIcon, 24, 24, small);
    ce::RegisterIconResource(kLargeIcon, 48, 48, large);
    ce::RegisterIconResource(kOtherIcon, 24, 24, other);
    return true;
  }();
  (void)done;
}

using template_items::Item;

class UiTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ASSERT_TRUE(ce::RegisterStandardControls());
    ce::desktop::StartHeadlessPresenter();
    RegisterTestIcons();
    Journal().clear();
    logs = std::make_unique<LogCapture>(true);
  }
  void TearDown() override {
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    logs.reset();
    UserTest::TearDown();
  }

  // The screen pixel as GetPixel reads it.
  static COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
  }
  // A colour as the 16-bit screen keeps it.
  static COLORREF OnScreen(COLORREF c) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 1, 1);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH brush = CreateSolidBrush(c);
    RECT r{0, 0, 1, 1};
    FillRect(mem, &r, brush);
    COLORREF kept = GetPixel(mem, 0, 0);
    DeleteObject(brush);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return kept;
  }
  // The assertion lines written so far, without their "ASSERT " prefix.
  std::vector<std::string> Asserts() const {
    std::vector<std::string> out;
    for (const std::string& line : logs->messages())
      if (line.rfind("ASSERT ", 0) == 0) out.push_back(line.substr(7));
    return out;
  }

  static ce::DialogTemplate Template(std::vector<ce::DialogItem> items, DWORD style, int x, int y, int cx,
                                     int cy) {
    ce::DialogTemplate t;
    t.style = style;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    t.items = std::move(items);
    return t;
  }
  static RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }

  std::unique_ptr<LogCapture> logs;
};
