// Display orientation and frame rotation: the decisions, Rotate against a model built from quarter
// turns, stretches and mirrors of a grid of pixel numbers, and the orientation round trip.
#include "AutoRotator.h"

#include <algorithm>
#include <cstring>

#include "DisplayTestSupport.h"

namespace {

using AutoRotatorTest = DisplayTest;
using Grid = std::vector<std::vector<uint32_t>>;  // rows of pixel numbers

Grid TurnClockwise(const Grid& g) {
  size_t rows = g.size(), cols = g[0].size();
  Grid out(cols, std::vector<uint32_t>(rows));
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) out[c][rows - 1 - r] = g[r][c];
  return out;
}

// The special camera's stretch: W rows of H pixels from H rows of W, sampled nearest in 14-bit
// fixed point and kept inside the picture.
Grid StretchSwapped(const Grid& g) {
  unsigned h = static_cast<unsigned>(g.size()), w = static_cast<unsigned>(g[0].size());
  Grid out(w, std::vector<uint32_t>(h));
  for (unsigned i = 0; i < w; ++i)
    for (unsigned j = 0; j < h; ++j) {
      unsigned row = std::min(h - 1, ((i * 16384u / w) * h + 8192u) >> 14);
      unsigned col = std::min(w - 1, ((j * 16384u / h) * w + 8192u) >> 14);
      out[i][j] = g[row][col];
    }
  return out;
}

Grid Model(int width, int height, int quarterTurns, int cameraType, int flip) {
  Grid g(height, std::vector<uint32_t>(width));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) g[y][x] = static_cast<uint32_t>(y * width + x);
  for (int i = 0; i < quarterTurns; ++i) g = TurnClockwise(g);
  if (cameraType == 1) g = StretchSwapped(g);
  if (flip == 1) {
    for (auto& row : g) std::reverse(row.begin(), row.end());
  } else if (flip != 0) {
    std::reverse(g.begin(), g.end());
  }
  return g;
}

// Pixel n of a frame carries n in its first two bytes and a check byte in any further ones.
std::vector<BYTE> Frame(int width, int height, int bytes) {
  std::vector<BYTE> frame(static_cast<size_t>(width) * height * bytes);
  for (int n = 0; n < width * height; ++n) {
    BYTE* p = &frame[static_cast<size_t>(n) * bytes];
    p[0] = static_cast<BYTE>(n);
    p[1] = static_cast<BYTE>(n >> 8);
    for (int b = 2; b < bytes; ++b) p[b] = static_cast<BYTE>(n * 7 + b);
  }
  return frame;
}

uint32_t PixelNumber(const BYTE* p, int bytes, bool* intact) {
  uint32_t n = p[0] | (p[1] << 8);
  for (int b = 2; b < bytes; ++b) *intact = *intact && p[b] == static_cast<BYTE>(n * 7 + b);
  return n;
}

TEST_F(AutoRotatorTest, AngleValues) {
  const struct {
    DWORD orientation;
    int quarters;
  } cases[] = {{DMDO_0, 0}, {DMDO_90, 1}, {DMDO_180, 2}, {DMDO_270, 3}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    EXPECT_EQ(GetAngleValue(c.orientation), c.quarters);
  }
  EXPECT_EQ(Count("ASSERT Assert failed. Condition: false"), 1u);
}

TEST_F(AutoRotatorTest, RotateMatchesTheModel) {
  // Display orientation and mounting angle, and the quarter turns they make.
  const struct {
    DWORD orientation;
    int angle;
    int quarters;
  } turns[] = {{DMDO_270, 0, 0}, {DMDO_270, 270, 1}, {DMDO_270, 180, 2}, {DMDO_270, 90, 3},
               {DMDO_0, 0, 1},   {DMDO_90, 450, 1},  {DMDO_180, 45, 3}};
  constexpr int kWidth = 5, kHeight = 3;
  AutoRotator rotator;
  for (const auto& turn : turns) {
    Turn(turn.orientation);
    Set("Rotation", "videoAngle", std::to_string(turn.angle));
    for (int cameraType : {0, 1}) {
      Set("Camera", "type", std::to_string(cameraType));
      for (int flip : {0, 1, 2}) {
        Set("Rotation", "videoFlip", std::to_string(flip));
        for (int bits : {16, 24}) {
          SCOPED_TRACE(testing::Message() << "orientation " << turn.orientation << ", angle " << turn.angle
                                          << ", camera " << cameraType << ", flip " << flip << ", " << bits
                                          << " bits");
          int bytes = (bits + 7) / 8;
          std::vector<BYTE> frame = Frame(kWidth, kHeight, bytes);
          std::vector<BYTE> original = frame;
          Grid model = Model(kWidth, kHeight, turn.quarters, cameraType, flip);
          bool needed = turn.quarters != 0 || flip != 0 || cameraType == 1;
          EXPECT_EQ(AutoRotator::IsRotationNeeded(), needed);
          EXPECT_EQ(AutoRotator::IsFrameTransposed(), model[0].size() == static_cast<size_t>(kHeight));
          EXPECT_EQ(AutoRotator::IsAspectInversionNeeded(), cameraType == 1);
          ASSERT_TRUE(rotator.Rotate(frame.data(), kWidth, kHeight, bits));
          EXPECT_EQ(frame, original) << "the input frame stays as it was";
          if (!needed) {
            EXPECT_EQ(rotator.output, frame.data());
            continue;
          }
          bool intact = true;
          Grid got(model.size(), std::vector<uint32_t>(model[0].size()));
          for (size_t r = 0; r < model.size(); ++r)
            for (size_t c = 0; c < model[0].size(); ++c)
              got[r][c] = PixelNumber(rotator.output + (r * model[0].size() + c) * bytes, bytes, &intact);
          EXPECT_EQ(got, model);
          EXPECT_TRUE(intact) << "every byte of a pixel moves with it";
        }
      }
    }
  }
}

TEST_F(AutoRotatorTest, SpecialCameraStretchStaysInsideTheFrame) {
  Turn(DMDO_270);  // no rotation
  Set("Camera", "type", "1");
  AutoRotator rotator;
  const struct {
    int width, height;
    int lastRowSource;  // the source row the last result row samples
    // (640 x 240 and 240 x 640 reach one past the frame before clamping: row 240, column 240)
    int lastColumnSource;
  } cases[] = {{320, 240, 239, 319}, {640, 240, 239, 637}, {240, 640, 637, 239}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // 32-bit pixels carry their number whole. Exactly the frame's size, so that a read past its
    // end is caught by the address sanitizer.
    std::vector<uint32_t> frame(static_cast<size_t>(c.width) * c.height);
    for (size_t n = 0; n < frame.size(); ++n) frame[n] = static_cast<uint32_t>(n);
    ASSERT_TRUE(rotator.Rotate(reinterpret_cast<BYTE*>(frame.data()), c.width, c.height, 32));
    EXPECT_TRUE(AutoRotator::IsFrameTransposed());
    // The result has c.width rows of c.height pixels.
    auto source = [&](int row, int col) {
      uint32_t n;
      std::memcpy(&n, rotator.output + (static_cast<size_t>(row) * c.height + col) * 4, 4);
      return std::pair<int, int>(static_cast<int>(n) / c.width, static_cast<int>(n) % c.width);
    };
    EXPECT_EQ(source(0, 0), std::make_pair(0, 0));
    EXPECT_EQ(source(c.width - 1, 0).first, c.lastRowSource);
    EXPECT_EQ(source(0, c.height - 1).second, c.lastColumnSource);
    EXPECT_EQ(source(c.width - 1, c.height - 1), std::make_pair(c.lastRowSource, c.lastColumnSource));
  }
}

TEST_F(AutoRotatorTest, WantedOrientationFromTheSetting) {
  const struct {
    int screen;
    DWORD wanted;
  } cases[] = {{0, DMDO_270}, {90, DMDO_0}, {180, DMDO_90}, {270, DMDO_180}, {45, DMDO_0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    Set("Rotation", "screen", std::to_string(c.screen));
    bool change = Orientation() != c.wanted;
    EXPECT_EQ(AutoRotator::ApplyScreenRotation(), change);
    EXPECT_EQ(Orientation(), c.wanted);
    EXPECT_FALSE(AutoRotator::ApplyScreenRotation()) << "already there";
    EXPECT_FALSE(IsRotating());
  }
}

TEST_F(AutoRotatorTest, OrientationRoundTripWithFullScreen) {
  // The main window tries full screen on every WM_SIZE, as the main dialog does; while the screen
  // turns it must be refused.
  static int refusedWhileTurning;
  refusedWhileTurning = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_SIZE && IsRotating() && !SetFullScreen(true)) ++refusedWhileTurning;
    return DefWindowProcW(h, m, wp, lp);
  };
  wc.lpszClassName = L"SizeWatcher";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND main = CreateWindowExW(0, L"SizeWatcher", L"", WS_VISIBLE, 0, 26, 240, 294, nullptr, nullptr, nullptr, nullptr);

  AutoRotator::SaveScreenRotation();
  RECT start{0, 30, 240, 300};
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &start, 0);
  ASSERT_TRUE(InitFullScreen(main));
  ASSERT_TRUE(SetFullScreen(true));
  Set("Rotation", "screen", "0");
  ASSERT_TRUE(AutoRotator::ApplyScreenRotation());
  EXPECT_EQ(Orientation(), static_cast<DWORD>(DMDO_270));
  EXPECT_EQ(refusedWhileTurning, 1);
  EXPECT_TRUE(IsRect(GetFullScreenState().normalWorkArea, 0, 26, 320, 240)) << "read in the new orientation";
  EXPECT_TRUE(SetFullScreen(false));
  EXPECT_TRUE(IsRect(WorkArea(), 0, 26, 320, 240));

  AutoRotator::RestoreScreenRotation();
  EXPECT_EQ(Orientation(), static_cast<DWORD>(DMDO_0));
  EXPECT_TRUE(IsRect(WorkArea(), 0, 30, 240, 300)) << "the work area found at initialisation";
  EXPECT_FALSE(IsRotating());

  // Restoring when nothing turned changes nothing.
  RECT full{0, 0, 240, 320};
  SystemParametersInfoW(SPI_SETWORKAREA, 0, &full, 0);
  AutoRotator::RestoreScreenRotation();
  EXPECT_TRUE(IsRect(WorkArea(), 0, 0, 240, 320));
}

}  // namespace
