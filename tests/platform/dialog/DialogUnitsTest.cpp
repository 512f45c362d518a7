// Dialog units: a template with DS_SETFONT is laid out in units of the system font, which grow with
// the screen's metric scale (one unit a pixel at s = 2), mapped edge by edge so that neighbours
// meet; a template without it stays in pixels; MapDialogRect maps as its dialog was made.
#include "DialogTestSupport.h"

#include <ce/screen.h>

namespace {

class DialogUnitsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    owner = TopLevel(0, 0, 240, 320);
    ASSERT_TRUE(owner);
  }
  HWND owner = nullptr;
};

RECT WindowRectOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

TEST_F(DialogUnitsTest, FontTemplatesGrowWithTheScreenAndOthersStayInPixels) {
  const struct {
    int width, height;
    int s;
  } screens[] = {{240, 320, 1}, {480, 640, 2}, {800, 480, 2}, {1280, 720, 3}, {1920, 1080, 4}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    ce::screen::SetNaturalSize(screen.width, screen.height);
    ASSERT_EQ(ce::screen::GetMetricScale(), screen.s);
    const LONG units = GetDialogBaseUnits();
    EXPECT_EQ(LOWORD(units), 2 * screen.s);
    EXPECT_EQ(HIWORD(units), 4 * screen.s);

    // Two buttons side by side and one below, in units: 3..140 and 140..277 across, 5..59 down.
    ce::DialogItem left = Item(L"TestButton", 100, WS_VISIBLE);
    left.x = 3;
    left.y = 5;
    left.cx = 137;
    left.cy = 54;
    ce::DialogItem right = left;
    right.id = 101;
    right.x = 140;
    ce::DialogItem below = left;
    below.id = 102;
    below.y = 59;
    below.cy = 27;
    for (const DWORD font : {DWORD{DS_SETFONT}, DWORD{0}}) {
      SCOPED_TRACE(font ? "DS_SETFONT" : "pixels");
      ce::DialogTemplate t = Template({left, right, below}, WS_POPUP | WS_VISIBLE | font);
      t.x = 0;
      t.y = 0;
      t.cx = 301;
      t.cy = 99;
      HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, TestDlgProc, 0);
      ASSERT_TRUE(dialog);
      // Edges: units * s / 2, rounded to the nearest, halves up.
      const auto px = [&](int v) { return font ? (v * screen.s + 1) / 2 : v; };
      const RECT d = WindowRectOf(dialog);
      EXPECT_EQ(d.right - d.left, px(301));
      EXPECT_EQ(d.bottom - d.top, px(99));
      const RECT a = WindowRectOf(GetDlgItem(dialog, 100));
      const RECT b = WindowRectOf(GetDlgItem(dialog, 101));
      const RECT c = WindowRectOf(GetDlgItem(dialog, 102));
      EXPECT_EQ(a.left - d.left, px(3));
      EXPECT_EQ(a.right - d.left, px(140));
      EXPECT_EQ(b.left, a.right) << "neighbours meet";
      EXPECT_EQ(b.right - d.left, px(277));
      EXPECT_EQ(a.top - d.top, px(5));
      EXPECT_EQ(c.top, a.bottom) << "neighbours meet";
      EXPECT_EQ(c.bottom - d.top, px(86));

      RECT r{3, 5, 140, 59};
      ASSERT_TRUE(MapDialogRect(dialog, &r));
      EXPECT_EQ(r.left, px(3));
      EXPECT_EQ(r.top, px(5));
      EXPECT_EQ(r.right, px(140));
      EXPECT_EQ(r.bottom, px(59));
      DestroyWindow(dialog);
    }
  }
}

TEST_F(DialogUnitsTest, MapDialogRectTakesOnlyADialog) {
  RECT r{0, 0, 10, 10};
  SetLastError(0);
  EXPECT_FALSE(MapDialogRect(owner, &r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(r.right, 10);
  const ce::DialogTemplate t = Template({Item(L"TestButton", 100, WS_VISIBLE)}, WS_POPUP | WS_VISIBLE | DS_SETFONT);
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, TestDlgProc, 0);
  ASSERT_TRUE(dialog);
  SetLastError(0);
  EXPECT_FALSE(MapDialogRect(dialog, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(dialog);
}

}  // namespace
