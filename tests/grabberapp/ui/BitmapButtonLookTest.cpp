// The owner-drawn button's picture, probed by pixels in a memory bitmap: state colours, frame,
// focus rectangle, separator lines, icon placement, caption placement and the pen and icon
// ownership.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "../../platform/gdi/GdiProbe.h"
#include "../../samplegrabber/core/LogCapture.h"
#include "BitmapButtonLook.h"

namespace {

constexpr COLORREF kHot = RGB(255, 0, 0);
constexpr COLORREF kNormal = RGB(255, 255, 255);
constexpr COLORREF kFocusBack = RGB(0, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kInkNormal = RGB(0, 0, 255);
constexpr COLORREF kInkHot = RGB(255, 255, 0);
constexpr COLORREF kIconBlue = RGB(0, 0, 200);
constexpr COLORREF kIconOrange = RGB(250, 120, 0);

// 8 x 8 solid icons of two colours, registered once for the test program.
constexpr UINT kBlueIcon = 9101;
constexpr UINT kOrangeIcon = 9102;
uint32_t g_blue[64];
uint32_t g_orange[64];

HICON LoadTestIcon(UINT id) {
  static const bool registered = [] {
    for (uint32_t& p : g_blue) p = 0xFF0000C8;
    for (uint32_t& p : g_orange) p = 0xFFFA7800;
    ce::RegisterIconResource(kBlueIcon, 8, 8, g_blue);
    ce::RegisterIconResource(kOrangeIcon, 8, 8, g_orange);
    return true;
  }();
  (void)registered;
  return static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
}

// The look with its hidden state reachable and its repaints counted.
class TestLook : public BitmapButtonLook {
 public:
  TestLook() {
    SetColor(kBackHot, kHot);
    SetColor(kBackNormal, kNormal);
    SetColor(kBackFocus, kFocusBack);
    SetColor(kTextNormal, kInkNormal);
    SetColor(kTextHot, kInkHot);
    repaints = 0;
  }
  void Hover(bool on) { m_mouseOver = on; }
  void MakeDefault() { m_defaultButton = true; }
  void MakeCheckBox(bool checked) {
    m_checkBox = true;
    m_checked = checked;
  }
  void FocusWhenFlat() { m_drawFlatFocus = true; }
  int repaints = 0;

 protected:
  void Repaint() override { ++repaints; }
};

// The bounding box of the pixels of one colour.
struct Box {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  bool empty() const { return left == INT_MAX; }
};
Box Find(const ProbeDc& dc, COLORREF c) {
  Box b;
  for (int y = 0; y < dc.height(); ++y)
    for (int x = 0; x < dc.width(); ++x)
      if (dc.At(x, y) == c) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

}  // namespace

// Background, frame and focus rectangle by state, on a 60 x 30 button without icon or caption.
TEST(BitmapButtonLookTest, StateColoursFrameAndFocus) {
  struct Case {
    const char* label;
    bool flat, hover, selected, focus, isDefault, flatFocus;
    COLORREF edge;    // pixel (0, 0)
    COLORREF inner;   // pixel (1, 1)
    COLORREF middle;  // pixel (30, 15)
    int focusInset;   // where the dotted focus rectangle lies, 0 for none
  };
  const Case cases[] = {
      {"flat normal", true, false, false, false, false, false, kNormal, kNormal, kNormal, 0},
      {"flat hovered", true, true, false, false, false, false, kHot, kHot, kHot, 0},
      {"flat pressed", true, false, true, false, false, false, kHot, kHot, kHot, 0},
      {"flat focused: no frame, no focus", true, false, false, true, false, false, kFocusBack, kFocusBack,
       kFocusBack, 0},
      {"flat focused, focus asked for", true, false, false, true, false, true, kFocusBack, kFocusBack,
       kFocusBack, 3},
      {"flat default: no frame", true, false, false, false, true, false, kNormal, kNormal, kNormal, 0},
      {"framed normal: border only", false, false, false, false, false, false, kBlack, kNormal, kNormal, 0},
      {"framed focused: frame, border, focus", false, false, false, true, false, false, kBlack, kBlack,
       kFocusBack, 4},
      {"framed default: frame, border, no focus", false, false, false, false, true, false, kBlack, kBlack,
       kNormal, 0},
      {"hovered wins over focus", false, true, false, true, false, false, kBlack, kBlack, kHot, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProbeDc dc(60, 30);
    dc.Fill(RGB(1, 2, 3));
    TestLook look;
    look.SetFlat(c.flat);
    look.Hover(c.hover);
    if (c.isDefault) look.MakeDefault();
    if (c.flatFocus) look.FocusWhenFlat();
    look.Draw(dc.dc(), RECT{0, 0, 60, 30}, L"", c.selected, c.focus, false);
    EXPECT_EQ(dc.At(0, 0), c.edge);
    EXPECT_EQ(dc.At(59, 29), c.edge);
    EXPECT_EQ(dc.At(1, 1), c.inner);
    EXPECT_EQ(dc.At(30, 15), c.middle);
    // A focus dot inverts the background at the rectangle's corners; nothing else differs.
    for (int i = 2; i < 6; ++i) {
      const bool dot = i == c.focusInset;
      EXPECT_EQ(dc.At(i, i) != c.middle, dot) << i;
      EXPECT_EQ(dc.At(59 - i, 29 - i) != c.middle, dot) << i;
    }
  }
}

// The separator lines run along the top or bottom row of the background, inside a frame.
TEST(BitmapButtonLookTest, SeparatorLines) {
  const COLORREF line = RGB(10, 200, 30);
  struct Case {
    const char* label;
    bool top;
    bool flat;
    int row;
  };
  const Case cases[] = {{"bottom, flat", false, true, 29},
                        {"top, flat", true, true, 0},
                        {"bottom, framed default", false, false, 28},
                        {"top, framed default", true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProbeDc dc(60, 30);
    TestLook look;
    look.SetFlat(c.flat);
    if (!c.flat) look.MakeDefault();
    look.SetLine(c.top, line);
    look.Draw(dc.dc(), RECT{0, 0, 60, 30}, L"", false, false, false);
    const int inset = c.flat ? 0 : 1;
    EXPECT_EQ(dc.CountNot(line, RECT{inset, c.row, 60 - inset, c.row + 1}), 0);
    EXPECT_EQ(dc.At(30, 15), kNormal);
    EXPECT_NE(dc.At(30, c.top ? 29 - inset : inset), line) << "only one line";
  }
}

// SetLine on a line that has a pen deletes that pen first; a pen that cannot be deleted (it is
// selected into a device context) is reported with the call's text.
TEST(BitmapButtonLookTest, SetLineReplacesThePen) {
  LogCapture logs;
  TestLook look;
  look.SetLine(true, RGB(1, 1, 1));
  HPEN first = look.GetLinePen(true);
  ASSERT_NE(first, nullptr);
  look.SetLine(true, RGB(2, 2, 2));
  EXPECT_NE(look.GetLinePen(true), nullptr);
  EXPECT_FALSE(DeleteObject(first)) << "the first pen was deleted by the second SetLine";
  EXPECT_TRUE(logs.messages().empty());

  ProbeDc dc(4, 4);
  HGDIOBJ old = SelectObject(dc.dc(), look.GetLinePen(true));
  look.SetLine(true, RGB(3, 3, 3));
  SelectObject(dc.dc(), old);
  look.SetLine(false, RGB(4, 4, 4));
  const auto lines = logs.messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ASSERT DeleteObject(m_topLinePen) failed: 0x", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(". Condition: DeleteObject(m_topLinePen)"), std::string::npos) << lines[0];
}

// Icon placement: beside a caption at left + 3, centred vertically; alone centred both ways;
// pressed one pixel down and right except in check-box mode; the disabled slot when disabled.
TEST(BitmapButtonLookTest, IconPlacement) {
  struct Case {
    const char* label;
    const wchar_t* caption;
    bool selected;
    bool checkBox;
    bool disabled;
    bool disabledIcon;
    int left, top;  // of the icon's pixels on a 100 x 40 button
    COLORREF colour;
  };
  const Case cases[] = {
      {"with caption", L"Go", false, false, false, false, 3, 16, kIconBlue},
      {"without caption", L"", false, false, false, false, 46, 16, kIconBlue},
      {"pressed", L"Go", true, false, false, false, 4, 17, kIconBlue},
      {"pressed, no caption", L"", true, false, false, false, 47, 17, kIconBlue},
      {"checked check box stays put", L"Go", false, true, false, false, 3, 16, kIconBlue},
      {"disabled with disabled icon", L"Go", false, false, true, true, 3, 16, kIconOrange},
      {"disabled without disabled icon", L"Go", false, false, true, false, 3, 16, kIconBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProbeDc dc(100, 40);
    TestLook look;
    if (c.checkBox) look.MakeCheckBox(true);
    look.SetIcons(LoadTestIcon(kBlueIcon), 8, 8, nullptr, 0, 0,
                  c.disabledIcon ? LoadTestIcon(kOrangeIcon) : nullptr, 8, 8);
    look.Draw(dc.dc(), RECT{0, 0, 100, 40}, c.caption, c.selected, false, c.disabled);
    Box b = Find(dc, c.colour);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.right, c.left + 7);
    EXPECT_EQ(b.bottom, c.top + 7);
  }
}

// The out-of-hover slot is used while neither hovered nor pressed.
TEST(BitmapButtonLookTest, OutIconWhileNotHovered) {
  for (bool hover : {false, true}) {
    SCOPED_TRACE(hover ? "hovered" : "not hovered");
    ProbeDc dc(40, 40);
    TestLook look;
    look.Hover(hover);
    look.SetIcons(LoadTestIcon(kBlueIcon), 8, 8, LoadTestIcon(kOrangeIcon), 8, 8);
    look.Draw(dc.dc(), RECT{0, 0, 40, 40}, L"", false, false, false);
    EXPECT_EQ(dc.At(20, 20), hover ? kIconBlue : kIconOrange);
  }
}

// Caption placement by text format and margin, its colours by state, the emboss when disabled and
// the one-pixel shift while pressed.
TEST(BitmapButtonLookTest, CaptionPlacementAndColours) {
  const RECT item{0, 0, 160, 40};
  // Left-aligned after the icon: icon at 3, 8 wide, 3 apart, margin 10.
  {
    ProbeDc dc(160, 40);
    TestLook look;
    look.SetTextFormat(0);
    look.SetTextMargin(10);
    look.SetIcons(LoadTestIcon(kBlueIcon), 8, 8);
    look.Draw(dc.dc(), item, L"Settings", false, false, false);
    Box text = Find(dc, kInkNormal);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.left, 24);
    EXPECT_LE(text.left, 26);
    EXPECT_LE(std::abs((text.top + text.bottom) - 39), 8) << "centred vertically";
  }
  // Centred (the default format) without icon: the ink's middle near the button's middle.
  Box unpressed;
  {
    ProbeDc dc(160, 40);
    TestLook look;
    look.Draw(dc.dc(), item, L"Settings", false, false, false);
    unpressed = Find(dc, kInkNormal);
    ASSERT_FALSE(unpressed.empty());
    EXPECT_LE(std::abs((unpressed.left + unpressed.right) - 159), 4);
    EXPECT_LE(std::abs((unpressed.top + unpressed.bottom) - 39), 8);
  }
  // Pressed: the same picture one pixel down and right, in the hot colours.
  {
    ProbeDc dc(160, 40);
    TestLook look;
    look.Draw(dc.dc(), item, L"Settings", true, false, false);
    Box pressed = Find(dc, kInkHot);
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.left, unpressed.left + 1);
    EXPECT_EQ(pressed.top, unpressed.top + 1);
    EXPECT_EQ(pressed.right, unpressed.right + 1);
    EXPECT_EQ(pressed.bottom, unpressed.bottom + 1);
    EXPECT_TRUE(Find(dc, kInkNormal).empty());
  }
  // Disabled: shadow-coloured text in place over a highlight copy one pixel down and right.
  {
    ProbeDc dc(160, 40);
    TestLook look;
    look.SetColor(BitmapButtonLook::kBackNormal, RGB(40, 40, 40));
    look.Draw(dc.dc(), item, L"Settings", false, false, true);
    EXPECT_TRUE(Find(dc, kInkNormal).empty());
    Box shadow = Find(dc, GetSysColor(COLOR_BTNSHADOW));
    Box light = Find(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    ASSERT_FALSE(shadow.empty());
    ASSERT_FALSE(light.empty());
    EXPECT_EQ(shadow.left, unpressed.left);
    EXPECT_EQ(shadow.top, unpressed.top);
    EXPECT_EQ(light.right, unpressed.right + 1);
    EXPECT_EQ(light.bottom, unpressed.bottom + 1);
  }
}

// A word-wrapped caption that needs two lines stays inside the button and centred.
TEST(BitmapButtonLookTest, WrappedCaptionStaysCentred) {
  ProbeDc dc(70, 60);
  TestLook look;
  look.Draw(dc.dc(), RECT{0, 0, 70, 60}, L"Playback Video", false, false, false);
  Box text = Find(dc, kInkNormal);
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.left, 0);
  EXPECT_LE(text.right, 69);
  EXPECT_GT(text.bottom - text.top, 14) << "two lines";
  EXPECT_LE(std::abs((text.top + text.bottom) - 59), 8);
}

// A caption its button does not hold is drawn inside it, cut with an ellipsis: a framed button's
// inside its frames, a flat one's inside its edges. The button lies inside a larger picture, so that
// what would be drawn past its edges shows.
TEST(BitmapButtonLookTest, ACaptionTooLongIsCutInsideTheButton) {
  const struct {
    const char* label;
    bool flat;
    const wchar_t* caption;
    int inset;  // of the room the caption keeps to
  } rows[] = {
      {"framed, words", false, L"Zurück zum Menü", 2},
      {"framed, one long word", false, L"Einstellungsmenü", 2},
      {"flat menu button", true, L"Einstellungen der Aufnahme", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ProbeDc dc(140, 70);
    dc.Fill(RGB(0, 0, 0));
    TestLook look;
    look.SetFlat(row.flat);
    if (row.flat) {
      look.SetTextFormat(0);
      look.SetTextMargin(10);
    }
    const RECT item{30, 20, 110, 50};
    look.Draw(dc.dc(), item, row.caption, false, false, false);
    const Box ink = Find(dc, kInkNormal);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, item.left + row.inset);
    EXPECT_LT(ink.right, item.right - row.inset);
    EXPECT_GE(ink.top, item.top + row.inset);
    EXPECT_LT(ink.bottom, item.bottom - row.inset);
  }
}

// Every change that shows repaints; SetIcons destroys the icons held before, the look its own.
TEST(BitmapButtonLookTest, SettersRepaintAndIconsAreOwned) {
  HICON first = LoadTestIcon(kBlueIcon);
  HICON second = LoadTestIcon(kOrangeIcon);
  HICON third = LoadTestIcon(kBlueIcon);
  {
    TestLook look;
    look.SetIcons(first, 8, 8);
    look.SetFlat(false);
    look.SetTextFormat(0);
    look.SetTextMargin(10);
    look.SetColor(BitmapButtonLook::kBackHot, kNormal);
    EXPECT_EQ(look.repaints, 5);
    look.SetIcons(second, 8, 8, nullptr, 0, 0, third, 8, 8);
    EXPECT_FALSE(DestroyIcon(first)) << "destroyed by the second SetIcons";
    EXPECT_EQ(look.GetIconSlot(BitmapButtonLook::kIconDisabled).icon, third);
  }
  EXPECT_FALSE(DestroyIcon(second));
  EXPECT_FALSE(DestroyIcon(third));
}
