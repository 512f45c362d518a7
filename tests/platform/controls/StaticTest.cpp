// Statics: bitmaps named by resource ordinal, text alignment, taps that pass through a label.
#include "ControlTestSupport.h"

namespace {

class StaticTest : public ControlTest {};

// A 6 x 4 red bitmap (RGB565).
const uint16_t kRed[24] = {0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800,
                           0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800,
                           0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800, 0xF800};

TEST_F(StaticTest, BitmapByOrdinalTakesTheBitmapsSizeUnlessCentred) {
  // Registers a 6 x 4 bitmap under ordinal 184, which the statics below name in the text form
  // "#184" or as 0xFFFF followed by the number.
  ce::RegisterBitmapResource(184, 6, 4, kRed);
  const std::wstring ordinal{static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(184)};
  struct Row {
    const char* label;
    std::wstring text;
    DWORD style;
    SIZE size;
    POINT red;  // a pixel of the bitmap
  };
  // Without SS_CENTERIMAGE the static shrinks to the bitmap's 6 x 4, so its last pixel 5,3 is red.
  // With it the static keeps its 40 x 30, and the middle pixel 20,15 is red.
  const Row rows[] = {
      {"#184", L"#184", SS_BITMAP, {6, 4}, {0, 0}},
      {"0xFFFF 184", ordinal, SS_BITMAP, {6, 4}, {5, 3}},
      {"centred", L"#184", SS_BITMAP | SS_CENTERIMAGE, {40, 30}, {20, 15}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND s = Make(WC_STATICW, row.text.c_str(), row.style, 5, 10, 10, 40, 30);
    ASSERT_NE(s, nullptr);
    RECT rc = ClientRectOf(s);
    EXPECT_EQ(rc.right, row.size.cx);
    EXPECT_EQ(rc.bottom, row.size.cy);
    EXPECT_EQ(PixelAt(s, row.red.x, row.red.y), RGB(255, 0, 0));
    EXPECT_NE(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    DestroyWindow(s);
  }
  // Ordinal 999 was never registered, so the static has no image.
  HWND none = Make(WC_STATICW, L"#999", SS_BITMAP, 5, 10, 10, 40, 30);
  EXPECT_EQ(SendMessageW(none, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "an unknown ordinal shows nothing";
}

TEST_F(StaticTest, TextAlignmentAndTapsThroughALabel) {
  COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // Scans columns 0 to 119 and stops each column at its first ink pixel. It returns the first and
  // last columns with ink, or -1 and -1 for a label without ink.
  auto inkColumns = [&](HWND s) {  // first and last column holding ink
    int first = -1, last = -1;
    for (int x = 0; x < 120; ++x)
      for (int y = 0; y < 16; ++y)
        if (Same565(PixelAt(s, x, y), ink)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    struct Span { int first, last; };
    return Span{first, last};
  };
  HWND left = Make(WC_STATICW, L"MB", SS_LEFT, 1, 0, 0, 120, 16);
  HWND centre = Make(WC_STATICW, L"MB", SS_CENTER, 2, 0, 20, 120, 16);
  HWND right = Make(WC_STATICW, L"MB", SS_RIGHT, 3, 0, 40, 120, 16);
  auto l = inkColumns(left), c = inkColumns(centre), r = inkColumns(right);
  ASSERT_GE(l.first, 0);
  EXPECT_LT(l.first, 3);
  // The centred text's middle lies within 3 pixels of 60, half the 120-pixel width.
  EXPECT_NEAR((c.first + c.last) / 2, 60, 3);
  EXPECT_GT(r.last, 116);

  ClearNotes();
  // A label without SS_NOTIFY lets the tap through. The label sits at 0,0 in the parent, so the
  // parent's WM_LBUTTONDOWN carries the same 30,5.
  TapAt(left, 30, 5);
  std::vector<Delivered> downs;
  for (const Delivered& d : MessageLog::Get().Entries())
    if (d.hwnd == parent_ && d.message == WM_LBUTTONDOWN) downs.push_back(d);
  ASSERT_EQ(downs.size(), 1u) << "the parent gets the tap on a label";
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 5);

  // SS_NOTIFY turns a tap into STN_CLICKED under the label's id 4.
  HWND notify = Make(WC_STATICW, L"tap", SS_NOTIFY, 4, 0, 60, 50, 16);
  ClearNotes();
  TapAt(notify, 5, 5);
  EXPECT_EQ(Notes(), (std::vector<Note>{{WM_COMMAND, 4, STN_CLICKED}}));
}

}  // namespace
