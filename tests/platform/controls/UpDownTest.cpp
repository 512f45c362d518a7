// The up-down control: every tap on an arrow asks the parent with UDN_DELTAPOS, which may refuse
// or change the step; the position stays in the range or wraps.
#include "ControlTestSupport.h"

#include <climits>

namespace {

class UpDownTest : public ControlTest {
 protected:
  // What the control put in one UDN_DELTAPOS: the position before the step and the step it
  // proposes.
  struct Asked {
    int pos;
    int delta;
  };
  void SetUp() override {
    ControlTest::SetUp();
    onNotify = [this](NMHDR* hdr, LRESULT* result) {
      // Only UDN_DELTAPOS is recorded and answered here; any other notification code returns
      // false.
      if (hdr->code != UDN_DELTAPOS) return false;
      auto* nm = reinterpret_cast<NMUPDOWN*>(hdr);
      asked_.push_back(Asked{nm->iPos, nm->iDelta});
      *result = refuse_;
      return true;
    };
  }
  // Only the low word of UDM_GETPOS is kept, which is enough for the positions these tests reach
  // (0 to 1000).
  int Pos(HWND ud) { return LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)); }
  std::vector<Asked> asked_;
  // Zero lets each step through; a nonzero value is returned from the notification to refuse it.
  LRESULT refuse_ = 0;
};

TEST_F(UpDownTest, DefaultRangeTheTopArrowLowersAndEveryTapIsReported) {
  HWND ud = Make(UPDOWN_CLASSW, L"", UDS_ARROWKEYS | UDS_ALIGNRIGHT, 14002, 100, 10, 30, 20);
  EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "top end 0, bottom end 100";
  // The taps fall at 2 and 18 pixels down the 20-pixel-high control, so each lands on one arrow.
  TapAt(ud, 15, 2);   // top arrow at the top end already
  TapAt(ud, 15, 18);  // bottom arrow
  TapAt(ud, 15, 18);
  TapAt(ud, 15, 2);
  ASSERT_EQ(asked_.size(), 4u);
  // Traced from 0: the top arrow asks for -1 and is held at 0, the bottom arrow asks for +1 twice
  // (0 to 1, 1 to 2), and the top arrow at 2 asks for -1, which leaves 1.
  const Asked expected[] = {{0, -1}, {0, 1}, {1, 1}, {2, -1}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asked_[i].pos, expected[i].pos);
    EXPECT_EQ(asked_[i].delta, expected[i].delta);
  }
  EXPECT_EQ(Pos(ud), 1);
  // Each of the four taps sends exactly one WM_NOTIFY, carrying the control's id 14002, and no
  // mouse capture is left after the last tap.
  EXPECT_EQ(Notes(), std::vector<Note>(4, Note{WM_NOTIFY, 14002, UDN_DELTAPOS}));
  EXPECT_EQ(GetCapture(), nullptr);

  // With this answer the bottom arrow still asks the parent, but the position does not move.
  refuse_ = TRUE;
  TapAt(ud, 15, 18);
  EXPECT_EQ(Pos(ud), 1) << "a nonzero answer keeps the position";
}

TEST_F(UpDownTest, RangesWrapAndTheParentsDelta) {
  struct Row {
    const char* label;
    DWORD style;
    int low, high, start;
    // Here the range runs from low to high, so the top arrow raises the position and the bottom
    // arrow lowers it.
    int tapY;        // 2 = top arrow, 18 = bottom arrow
    int newDelta;    // what the parent writes back, 0 = leaves it
    int pos;
  };
  // Traced: 5+1 gives 6; at 10 the step is held at 10; with UDS_WRAP, 10+1 goes round to 0 and 0-1
  // goes round to 10; a parent step of 5 takes 2 to 7; 8+5=13 is held to 10; and 10+INT_MAX passes
  // the largest int but still ends at 1000.
  const Row rows[] = {
      {"up in 0..10", 0, 0, 10, 5, 2, 0, 6},
      {"up at the top end", 0, 0, 10, 10, 2, 0, 10},
      {"up wraps to the bottom", UDS_WRAP, 0, 10, 10, 2, 0, 0},
      {"down wraps to the top", UDS_WRAP, 0, 10, 0, 18, 0, 10},
      {"parent asks for 5", 0, 0, 10, 2, 2, 5, 7},
      {"parent's step is held to the range", 0, 0, 10, 8, 2, 5, 10},
      {"parent's step past the largest int is held to the range", 0, 0, 1000, 10, 2, INT_MAX, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HWND ud = Make(UPDOWN_CLASSW, L"", row.style, 1, 100, 10, 30, 20);
    SendMessageW(ud, UDM_SETRANGE32, row.low, row.high);
    SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(row.start, 0));
    // This handler replaces the fixture's one, so the rows are not recorded in asked_; it writes
    // the row's step into the NMUPDOWN before it allows the step with 0.
    onNotify = [&row](NMHDR* hdr, LRESULT* result) {
      if (row.newDelta) reinterpret_cast<NMUPDOWN*>(hdr)->iDelta = row.newDelta;
      *result = 0;
      return true;
    };
    TapAt(ud, 15, row.tapY);
    EXPECT_EQ(Pos(ud), row.pos);
    // Each row destroys its control, so every row starts on a new one.
    DestroyWindow(ud);
  }
  HWND ud = Make(UPDOWN_CLASSW, L"", 0, 1, 100, 10, 30, 20);
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this sets
  // 20..50, which UDM_GETRANGE32 reports as low 20 and high 50.
  SendMessageW(ud, UDM_SETRANGE, 0, MAKELPARAM(50, 20));
  int low = 0, high = 0;
  SendMessageW(ud, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 20);
  EXPECT_EQ(high, 50);
  // The initial position 0 lies outside 20..50 and reads back as 20; the new position 99 is held
  // to 50.
  EXPECT_EQ(SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(99, 0)), 20) << "the old position, held to the range";
  EXPECT_EQ(Pos(ud), 50);
}

}  // namespace
