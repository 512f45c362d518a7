// The progress bar: range and position messages, and the filled share of the bar.
#include "ControlTestSupport.h"

namespace {

class ProgressTest : public ControlTest {};

TEST_F(ProgressTest, MessagesKeepThePositionInTheRange) {
  HWND bar = Make(PROGRESS_CLASSW, L"", 0, 3, 10, 10, 102, 10);
  struct Row {
    const char* label;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int pos;  // afterwards
  };
  // Each row sends a message, checks its result, then reads the position. SETPOS, DELTAPOS and
  // STEPIT return the previous position and clamp to the range, so 140 gives 100. In the range 50
  // to 60 with a step of 25, the expected positions fit 50 + (pos + 25 - 50) mod 10: 50 gives 55,
  // 55 gives 50.
  const Row rows[] = {
      {"default range", PBM_GETRANGE, FALSE, 0, 100, 0},
      {"set", PBM_SETPOS, 40, 0, 0, 40},
      {"past the top", PBM_SETPOS, 140, 0, 40, 100},
      {"below the bottom", PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
      {"delta", PBM_DELTAPOS, 30, 0, 0, 30},
      {"step", PBM_STEPIT, 0, 0, 30, 40},
      {"new step", PBM_SETSTEP, 25, 0, 10, 40},
      {"range of 1000 keeps the position", PBM_SETRANGE, 0, MAKELPARAM(0, 1000), MAKELONG(0, 100), 40},
      {"range low", PBM_GETRANGE, TRUE, 0, 0, 40},
      {"range above the position", PBM_SETRANGE32, 50, 60, MAKELONG(0, 1000), 50},
      {"a step of 25 past the end starts over", PBM_STEPIT, 0, 0, 50, 55},
      {"step again", PBM_STEPIT, 0, 0, 55, 50},
      {"and again", PBM_STEPIT, 0, 0, 50, 55},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(SendMessageW(bar, row.message, row.wParam, row.lParam), row.result);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), row.pos);
  }
}

TEST_F(ProgressTest, TheBarFillsItsShareAndRepaintsAtOnce) {
  // The 102-pixel width leaves 100 pixels inside the frame, one per tenth of the 0 to 1000 range
  // set next.
  HWND bar = Make(PROGRESS_CLASSW, L"", 0, 3, 10, 10, 102, 10);  // 100 pixels inside the frame
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
  COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
  auto filled = [&] {
    int n = 0;
    for (int x = 1; x <= 100; ++x) n += Same565(PixelAt(bar, x, 5), fill);
    return n;
  };
  struct Row {
    int pos;
    int pixels;
  };
  // Pixels are pos * 100 / 1000, rounded down, so 999 fills 99. A position past the range is
  // clamped, so 1500 fills 100.
  for (Row row : {Row{0, 0}, Row{250, 25}, Row{999, 99}, Row{1000, 100}, Row{1500, 100}}) {
    SCOPED_TRACE(row.pos);
    SendMessageW(bar, PBM_SETPOS, row.pos, 0);
    // UpdateWindow paints at once, before the pixels are read.
    UpdateWindow(bar);
    EXPECT_EQ(filled(), row.pixels);
  }
}

}  // namespace
