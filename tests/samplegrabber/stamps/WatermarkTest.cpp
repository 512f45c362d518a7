// Watermark: the outline of painted text bitmaps, the burn into 4:2:0 pictures and its placement,
// and text rendered through the platform's GDI.
#include <StampText.h>
#include <Watermark.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StampTestSupport.h"

namespace {

// A stamp whose text bitmap the test paints pixel by pixel.
class PaintedStamp : public Watermark {
 public:
  // Gives the tests access to Watermark's text bitmap and outline steps so they can paint pixels
  // without rendering text.
  PaintedStamp(int width, int height, UINT format = DT_EXPANDTABS)
      : Watermark(width, height, format) {}
  // value 0: ink; 0xFF: background; anything else: an anti-aliased edge.
  void Paint(int r, int c, BYTE value) {
    BYTE* row = TextRow(r);
    // On failure ASSERT_NE returns from Paint only, so the test goes on and reports the failure.
    ASSERT_NE(row, nullptr);
    // Every byte of the pixel gets the same value, so the value reads the same whatever channel is
    // examined.
    std::memset(row + size_t(c) * BytesPerPixel(), value, size_t(BytesPerPixel()));
  }
  void PaintAll() {
    for (int r = 0; r < Height(); ++r)
      for (int c = 0; c < Width(); ++c) Paint(r, c, 0);
  }
  // The tests call this after painting and before Draw, which works from the outline as it was
  // last computed.
  void Outline() { UpdateOutline(); }
  // The outline as rows of '#' (black) and '.' (white).
  std::vector<std::string> OutlineMap() const {
    std::vector<std::string> map;
    for (int r = 0; r < Height(); ++r) {
      std::string row;
      for (int c = 0; c < Width(); ++c) row += OutlineByte(r, c) == 0 ? '#' : '.';
      map.push_back(row);
    }
    return map;
  }
};

struct Pixel {
  int r, c;
  BYTE value;
};

// Each non-background pixel, whether ink or edge, blackens its 3 x 3 neighbourhood. Pixel (2, 3)
// gives rows 1 to 3, columns 2 to 4. Border pixels stay white, so (0, 0) leaves only (1, 1).
TEST(WatermarkOutline, GrowsTheTextByOnePixelInsideTheBorder) {
  struct Row {
    const char* label;
    std::vector<Pixel> painted;
    std::vector<std::string> outline;
  };
  const Row rows[] = {
      {"interior ink", {{2, 3, 0}},
       {"........", "..###...", "..###...", "..###...", "........", "........"}},
      {"anti-aliased edge counts", {{2, 3, 0x42}},
       {"........", "..###...", "..###...", "..###...", "........", "........"}},
      {"two pixels", {{1, 1, 0}, {4, 5, 0}},
       {"........", ".##.....", ".##.....", "....###.", "....###.", "........"}},
      {"corner: the border stays white", {{0, 0, 0}, {5, 7, 0}},
       {"........", ".#......", "........", "........", "......#.", "........"}},
      {"blank", {}, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PaintedStamp stamp(8, 6);
    for (const Pixel& p : row.painted) stamp.Paint(p.r, p.c, p.value);
    stamp.Outline();
    EXPECT_EQ(stamp.OutlineMap(), row.outline);
  }
}

// Luma map: 'I' ink (235), 'o' outline (16), '.' unchanged; chroma map: 'n' neutral, '.' unchanged.
std::vector<std::string> LumaMap(const Picture& p, int rows, BYTE ink = 235, BYTE outline = 16) {
  std::vector<std::string> map;
  for (int y = 0; y < rows; ++y) {
    std::string line;
    for (int x = 0; x < p.w; ++x) {
      const BYTE v = p.Y(x, y);
      line += v == ink ? 'I' : v == outline ? 'o' : v == 100 ? '.' : '?';
    }
    map.push_back(line);
  }
  return map;
}
// Each chroma sample covers a 2 x 2 block of luma; '?' marks a sample where only one plane changed
// or a level is wrong.
std::vector<std::string> ChromaMap(const Picture& p, int rows) {
  std::vector<std::string> map;
  for (int y = 0; y < rows; ++y) {
    std::string line;
    for (int x = 0; x < p.w / 2; ++x) {
      const bool neutral = p.Cr(x, y) == 128 && p.Cb(x, y) == 128;
      const bool unchanged = p.Cr(x, y) == 60 && p.Cb(x, y) == 70;
      line += neutral ? 'n' : unchanged ? '.' : '?';
    }
    map.push_back(line);
  }
  return map;
}

// In a full-range picture the same pixels get the full-range levels: white 255, black 0.
TEST(WatermarkDraw, InkOverOutlineWithNeutralChromaUnderBoth) {
  PaintedStamp stamp(12, 5);
  stamp.Paint(2, 2, 0);     // ink
  // Ink is drawn only where the bitmap is 0, so column 5 gets outline but no 'I'.
  stamp.Paint(2, 5, 0x42);  // an edge pixel: outline only, never ink
  stamp.Outline();
  const struct {
    const char* label;
    bool fullRange;
    BYTE ink, outline;
  } levels[] = {{"studio range", false, 235, 16}, {"full range", true, 255, 0}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.label);
    Picture picture(12, 8);
    // The last argument selects full-range levels; PlacementRows omits it and expects the studio
    // levels.
    stamp.Draw(picture.data(), picture.w, picture.h, level.fullRange);
    EXPECT_EQ(LumaMap(picture, 8, level.ink, level.outline), (std::vector<std::string>{
                                       "............",
                                       ".oooooo.....",
                                       ".oIoooo.....",
                                       ".oooooo.....",
                                       "............",
                                       "............",
                                       "............",
                                       "............",
                                   }));
    // Luma rows 1 to 3 and columns 1 to 6 fall in chroma rows 0 to 1 and columns 0 to 3, each
    // covering a 2 x 2 block.
    EXPECT_EQ(ChromaMap(picture, 4), (std::vector<std::string>{"nnnn..", "nnnn..", "......",
                                                               "......"}));
  }
}

// A bottom stamp 18 high on 240 rows starts at 240 - 18 = 222. A stamp larger than the picture is
// clipped to it. PaintAll makes every stamp pixel ink, which wins over the outline, so every
// covered luma pixel must be 235.
TEST(WatermarkDraw, PlacementRows) {
  struct Row {
    const char* label;
    int width, height;  // of the stamp
    UINT format;
    int firstRow, lastRow;  // picture rows the stamp covers
  };
  const Row rows[] = {
      {"site stamp at the bottom", 320, 18, DT_EXPANDTABS | DT_BOTTOM, 222, 239},
      {"four-line data stamp at the top", 320, 72, DT_EXPANDTABS, 0, 71},
      {"bottom stamp taller than the picture", 320, 300, DT_EXPANDTABS | DT_BOTTOM, 0, 239},
      {"stamp wider than the picture", 400, 18, DT_EXPANDTABS | DT_BOTTOM, 222, 239},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    PaintedStamp stamp(row.width, row.height, row.format);
    stamp.PaintAll();
    stamp.Outline();
    Picture picture(320, 240);
    stamp.Draw(picture.data(), picture.w, picture.h);
    int wrongLuma = 0, wrongChroma = 0;
    for (int y = 0; y < 240; ++y) {
      const bool covered = y >= row.firstRow && y <= row.lastRow;
      for (int x = 0; x < 320; ++x) wrongLuma += picture.Y(x, y) != (covered ? 235 : 100);
    }
    for (int y = 0; y < 120; ++y) {
      // Covered chroma rows are the luma rows halved: 222 to 239 gives 111 to 119.
      const bool covered = y >= row.firstRow / 2 && y <= row.lastRow / 2;
      for (int x = 0; x < 160; ++x)
        wrongChroma += picture.Cr(x, y) != (covered ? 128 : 60) ||
                       picture.Cb(x, y) != (covered ? 128 : 70);
    }
    EXPECT_EQ(wrongLuma, 0);
    EXPECT_EQ(wrongChroma, 0);
  }
}

TEST(WatermarkDraw, NarrowPictureGetsTheFirstColumnsOnly) {
  PaintedStamp stamp(16, 2);
  stamp.PaintAll();
  stamp.Outline();
  Picture picture(8, 4);
  // Only the stamp's first 8 columns fit; its 2 rows cover luma rows 0 and 1 and chroma row 0.
  stamp.Draw(picture.data(), picture.w, picture.h);
  EXPECT_EQ(LumaMap(picture, 4),
            (std::vector<std::string>{"IIIIIIII", "IIIIIIII", "........", "........"}));
  EXPECT_EQ(ChromaMap(picture, 2), (std::vector<std::string>{"nnnn", "...."}));
}

TEST(WatermarkDraw, OddSizedPictureStaysInsideItsPlanes) {
  // 7 x 5: Cr holds 3 x 2 samples at 35, Cb 3 x 2 at 43; bytes 41, 42 and 49 to 51 belong to
  // neither plane and must keep their values, as must everything past the picture.
  PaintedStamp stamp(7, 2, DT_EXPANDTABS | DT_BOTTOM);
  stamp.PaintAll();
  stamp.Outline();
  // 7 x 5 x 3 / 2 is 52 bytes for the picture, plus 8 guard bytes, all starting at 0x55.
  std::vector<BYTE> buffer(7 * 5 * 3 / 2 + 8, 0x55);
  stamp.Draw(buffer.data(), 7, 5);
  // The 2-row bottom stamp covers luma rows 3 and 4; of the 2 chroma rows only row 1 lies under
  // it.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(buffer[y * 7 + x], y >= 3 ? 235 : 0x55) << x << "," << y;
  const std::vector<BYTE> chroma(buffer.begin() + 35, buffer.end());
  const BYTE u = 0x55, n = 128;
  EXPECT_EQ(chroma, (std::vector<BYTE>{u, u, u, n, n, n,     // Cr rows 0 and 1
                                       u, u,                 // gap
                                       u, u, u, n, n, n,     // Cb rows 0 and 1
                                       u, u, u,              // gap
                                       u, u, u, u, u, u, u, u}));  // past the picture
}

// Rendered through GDI: ink sits inside the text rectangle and is always ringed by outline.
TEST(WatermarkText, RealTextLeavesInkInsideAnOutlineRing) {
  struct Row {
    const char* label;
    int height;
    std::wstring text;
  };
  const Row rows[] = {
      {"date line", 18, L"31.01.2011 12:30:05"},
      {"four lines", 72, L"31.01.2011 12:30:05\n54.3 km/h\nlon: 37.617635\nlat: 55.755814"},
      {"cyrillic", 18,
       L"\x0421\x043A\x043E\x0440\x043E\x0441\x0442\x044C 54.3 \x043A\x043C/\x0447"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Watermark stamp(320, row.height, DT_EXPANDTABS);
    stamp.SetText(row.text);
    Picture picture(320, 240, 100);
    stamp.Draw(picture.data(), picture.w, picture.h);

    int ink = 0, outline = 0, unringed = 0, outside = 0, lowestInk = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const BYTE v = picture.Y(x, y);
        if (v == 100) continue;
        if (v == 16) {
          ++outline;
          // Outline may reach up to the stamp's one-pixel border but not onto it: rows 1 to height
          // - 2 and columns 1 to 318 of the 320-wide picture.
          outside += y < 1 || y > row.height - 2 || x < 1 || x > 318;
          continue;
        }
        // Any changed pixel that is not outline must be exactly the ink level; no blended values
        // are allowed.
        ASSERT_EQ(v, 235) << x << "," << y;
        ++ink;
        lowestInk = std::max(lowestInk, y);
        // Ink must stay two pixels in, so its one-pixel outline ring still fits inside the border.
        outside += y < 2 || y > row.height - 3 || x < 2 || x > 317;
        // The chroma sample at (x / 2, y / 2) covers this ink pixel and must be neutral in both
        // planes.
        outside += picture.Cr(x / 2, y / 2) != 128 || picture.Cb(x / 2, y / 2) != 128;
        // No pixel around the ink may be background; each must be ink or outline.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) unringed += picture.Y(x + dx, y + dy) == 100;
      }
    EXPECT_GT(ink, 40);
    EXPECT_GT(outline, ink / 2);
    EXPECT_EQ(unringed, 0);
    EXPECT_EQ(outside, 0);
    // On the 72-row stamp, ink below row 36 shows that the later lines are laid out under the
    // first.
    if (row.height == 72) {
      EXPECT_GT(lowestInk, 36) << "the last lines are drawn below the first";
    }
  }
}

TEST(WatermarkText, NewTextReplacesTheOld) {
  Watermark stamp(320, 18, DT_EXPANDTABS);
  EXPECT_FALSE(stamp.HasText());
  Picture blank(320, 240);
  stamp.Draw(blank.data(), blank.w, blank.h);
  // Before any SetText, Draw leaves the picture byte for byte as built.
  EXPECT_EQ(blank.bytes, Picture(320, 240).bytes) << "a new stamp draws nothing";

  stamp.SetText(L"MMMMMMMMMMMMMMMMMMMM");
  Picture wide(320, 240);
  stamp.Draw(wide.data(), wide.w, wide.h);
  stamp.SetText(L"i");
  Picture narrow(320, 240);
  stamp.Draw(narrow.data(), narrow.w, narrow.h);
  int wideInk = 0, narrowInk = 0;
  for (size_t i = 0; i < size_t(320) * 240; ++i) {
    wideInk += wide.bytes[i] == 235;
    narrowInk += narrow.bytes[i] == 235;
  }
  EXPECT_GT(narrowInk, 0);
  // If the wide text's pixels stayed after SetText(L"i"), both counts would be close; a factor
  // above 10 shows they were cleared.
  EXPECT_GT(wideInk, 10 * narrowInk) << "the old text's ink was cleared";

  stamp.SetText(L"");
  // HasText reports that text was set, even an empty string, yet such a stamp draws nothing.
  EXPECT_TRUE(stamp.HasText());
  Picture cleared(320, 240);
  stamp.Draw(cleared.data(), cleared.w, cleared.h);
  EXPECT_EQ(cleared.bytes, Picture(320, 240).bytes);
}

TEST(WatermarkText, ReleasesItsObjectsWithoutFailures) {
  LogCapture log;
  {
    Watermark stamp(320, 18, DT_EXPANDTABS | DT_BOTTOM);
    stamp.SetText(L"x");
  }
  EXPECT_EQ(log.Text().find("failed"), std::string::npos) << log.Text();
}

}  // namespace
