// The geometry of every settings page as the driver meets it, on a portrait and a landscape
// screen, turned both ways: each closed combo box is one line high, and what lies under the
// middle and the corners of each control is that control (no control covers another, none is
// off the screen).
#include <ce/com.h>

#include "PagesTestSupport.h"

namespace pages_test {
namespace {

struct Screen {
  const char* name;
  int width, height;  // natural size
  int rotation;       // "Rotation.screen"
};

class PagesGeometryTest : public PagesTest, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    ce::screen::SetNaturalSize(GetParam().width, GetParam().height);
    ce::shell::LayoutForScreen();
    Settings("<Application><Rotation screen=\"" + std::to_string(GetParam().rotation) + "\"/></Application>");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    PagesTest::TearDown();
    CoUninitialize();
  }

  static RECT WindowRect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
  }
  static bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
  static std::string Name(HWND w) {
    wchar_t cls[64] = {}, text[64] = {};
    ::GetClassNameW(w, cls, 64);
    ::GetWindowTextW(w, text, 64);
    const RECT r = WindowRect(w);
    return Util::ApiStringToUtf8(cls) + " " + std::to_string(::GetDlgCtrlID(w)) + " \"" + Util::ApiStringToUtf8(text) +
           "\" at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  // The shown window that is on top at a screen point inside `root`, disabled ones included.
  static HWND TopAt(HWND root, POINT p) {
    for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (::IsWindowVisible(c) && Contains(WindowRect(c), p)) return TopAt(c, p);
    }
    return root;
  }
  // The shown windows inside `root` that hold no shown window.
  static void Leaves(HWND root, std::vector<HWND>* out) {
    bool any = false;
    for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(c)) continue;
      any = true;
      Leaves(c, out);
    }
    if (!any) out->push_back(root);
  }
};

TEST_P(PagesGeometryTest, ClosedCombosAreOneLineAndEveryControlIsOnTopAtItsMiddle) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  const SIZE screen = ce::screen::GetSize();
  SCOPED_TRACE(std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
  const struct {
    const char* name;
    unsigned mode;
    int combos;
  } pages[] = {
      {"settings menu", IM_SettingsMenu, 0}, {"common", IM_CommonSettings, 0},   {"camera", IM_CameraSettings, 6},
      {"video", IM_VideoSettings, 2},        {"storage", IM_StorageSettings, 0}, {"gps", IM_GpsSettings, 3},
  };
  TEXTMETRICW tm{};
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    Enter(page.mode);
    ASSERT_EQ(dlg.currMode, page.mode);
    std::vector<HWND> controls;
    Leaves(dlg.m_hWnd, &controls);
    int combos = 0;
    for (HWND c : controls) {
      SCOPED_TRACE(Name(c));
      const RECT r = WindowRect(c);
      wchar_t cls[32] = {};
      ::GetClassNameW(c, cls, 32);
      if (std::wstring(cls) == WC_COMBOBOXW) {
        ++combos;
        EXPECT_LT(r.bottom - r.top, 2 * tm.tmHeight) << "a closed combo is one line high";
      }
      const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      EXPECT_TRUE(middle.x >= 0 && middle.y >= 0 && middle.x < screen.cx && middle.y < screen.cy) << "on the screen";
      // The middle and points just inside the corners: no other control lies over any part of it.
      const POINT probes[] = {middle, {r.left + 2, r.top + 2}, {r.right - 3, r.top + 2}, {r.left + 2, r.bottom - 3},
                              {r.right - 3, r.bottom - 3}};
      for (const POINT& p : probes) {
        EXPECT_EQ(TopAt(dlg.m_hWnd, p), c) << "at " << p.x << "," << p.y << " covered by " << Name(TopAt(dlg.m_hWnd, p));
      }
      // Nothing else on the screen (another top-level window) is over its middle either.
      HWND hit = ::WindowFromPoint(middle);
      EXPECT_TRUE(hit == c || (!::IsWindowEnabled(c) && (::IsChild(hit, c) || hit == dlg.m_hWnd)))
          << "under the middle: " << Name(hit);
    }
    EXPECT_EQ(combos, page.combos);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, PagesGeometryTest,
                         ::testing::Values(Screen{"portrait_turned", 480, 640, 0}, Screen{"portrait", 480, 640, 90},
                                           Screen{"landscape_turned", 800, 480, 0}, Screen{"landscape", 800, 480, 90}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pages_test
