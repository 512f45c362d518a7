// The re-layout arithmetic: the flag rules in their order and the vertical fractions in single
// precision.
#include <gtest/gtest.h>

#include "ControlsAligner.h"

TEST(ControlsAlignerRulesTest, FlagsMoveAndResize) {
  using A = ControlsAligner;
  struct Case {
    const char* label;
    DWORD flags;
    int dW, dH;
    A::Place want;
  };
  // Every case starts from x 20, y 30, width 100, height 40.
  const A::Place start{20, 30, 100, 40};
  // Worked examples. Follow moves x by the width change less the growth: with half grow, 80 - 40
  // moves x from 20 to 60. Centring with growth shifts x left by half the growth: 20 - 80/2 = -20.
  // Halves use integer division: 101/2 = 50 gives width 150, and -3/2 = -1 gives y 29.
  const Case cases[] = {
      {"no flags", 0, 80, 60, {20, 30, 100, 40}},
      {"follow the right edge", A::kFollowRight, 80, 60, {100, 30, 100, 40}},
      {"keep the centre", A::kKeepCentre, 80, 60, {20, 30, 100, 40}},
      {"move down by the height change", A::kDown, 80, 60, {20, 90, 100, 40}},
      {"move down by half of it", A::kHalfDown, 80, 60, {20, 60, 100, 40}},
      {"grow by the width change", A::kGrow, 80, 60, {20, 30, 180, 40}},
      {"grow by the height change", A::kGrowDown, 80, 60, {20, 30, 100, 100}},
      {"grow by half the width change", A::kHalfGrow, 80, 60, {20, 30, 140, 40}},
      {"stretch: grow and follow keep the left edge", A::kGrow | A::kFollowRight, 80, 60, {20, 30, 180, 40}},
      {"grown and centred", A::kGrow | A::kKeepCentre, 80, 60, {-20, 30, 180, 40}},
      {"centre overrides follow", A::kFollowRight | A::kKeepCentre, 80, 60, {20, 30, 100, 40}},
      {"odd changes truncate toward zero", A::kHalfGrow | A::kHalfDown, 101, -3, {20, 29, 150, 40}},
      {"shrinking halves truncate toward zero", A::kHalfGrow | A::kHalfDown, -101, 3, {20, 31, 50, 40}},
      {"half grow then follow", A::kHalfGrow | A::kFollowRight, 80, 0, {60, 30, 140, 40}},
      {"width and height grow with move down", A::kGrow | A::kHalfDown, 80, 60, {20, 60, 180, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const A::Place got = A::ApplyFlags(start, c.dW, c.dH, c.flags);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
  }
}

// Top is round(H*top). Bottom is top plus round(H*height), not round(H*(top+height)): with H 3 and
// both fractions 0.5, that is 2 + 2 = 4 rather than 3. With 700, the products come to 270 and 93.
TEST(ControlsAlignerRulesTest, VerticalFractions) {
  struct Case {
    const char* label;
    int H;
    float top, height;
    int t, b;
  };
  const Case cases[] = {
      {"a quarter down, a tenth high", 320, 0.25f, 0.1f, 80, 112},
      {"menu button 2 of a 700 pixel page", 700, 2.0f * 0.14285715f + 0.1f, 0.13285714f, 270, 363},
      {"halves round up", 3, 0.5f, 0.5f, 2, 4},
      {"zero height", 480, 0.0f, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both outputs start at -1, so a call that leaves them unwritten fails every case.
    int t = -1, b = -1;
    ControlsAligner::VerticalSpan(c.H, c.top, c.height, &t, &b);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(b, c.b);
  }
}
