// Text: line breaking, DT_CALCRECT measures, alignment, clipping, anti-aliasing, faces and sizes.
#include "GdiProbe.h"

#include "../../../src/platform/gdi/TextLayout.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

HFONT MakeFont(const wchar_t* face, LONG height, LONG weight = FW_NORMAL,
               BYTE quality = NONANTIALIASED_QUALITY) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = RUSSIAN_CHARSET;
  lf.lfQuality = quality;
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// A white memory bitmap with a font selected, black text.
class TextDc : public ProbeDc {
 public:
  explicit TextDc(HFONT font, int w = 200, int h = 100) : ProbeDc(w, h), font_(font) {
    old_ = SelectObject(dc(), font_);
    Fill(kWhite);
  }
  ~TextDc() {
    SelectObject(dc(), old_);
    DeleteObject(font_);
  }
  int Width(const wchar_t* s) const {
    SIZE size{};
    GetTextExtentPoint32(dc(), s, static_cast<int>(std::wcslen(s)), &size);
    return size.cx;
  }
  int LineHeight() const {
    TEXTMETRIC tm{};
    GetTextMetrics(dc(), &tm);
    return tm.tmHeight;
  }
  // The bounding box of every pixel that is not white; empty when there is none.
  RECT Ink() const {
    RECT r{width(), height(), 0, 0};
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (At(x, y) != kWhite) {
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }

 private:
  HFONT font_;
  HGDIOBJ old_;
};

std::vector<std::wstring> Break(const wchar_t* text, UINT format, int maxWidth) {
  ce::gdi::TextLayout layout([](wchar_t) { return 10; }, 80);
  std::vector<std::wstring> out;
  for (const auto& l : layout.Lines(text, std::wcslen(text), format, maxWidth)) {
    out.emplace_back(text + l.begin, l.end - l.begin);
  }
  return out;
}

// The lines of a text fitted with an end ellipsis, each as it is drawn.
std::vector<std::wstring> Fit(const wchar_t* text, UINT format, int maxWidth, size_t maxLines) {
  ce::gdi::TextLayout layout([](wchar_t) { return 10; }, 80);
  auto lines = layout.Lines(text, std::wcslen(text), format, maxWidth);
  layout.EndEllipsis(text, &lines, format, maxWidth, maxLines);
  std::vector<std::wstring> out;
  for (const auto& l : lines) {
    out.emplace_back(std::wstring(text + l.begin, l.end - l.begin) + (l.ellipsis ? L"..." : L""));
    EXPECT_EQ(l.width, static_cast<int>(out.back().size()) * 10) << "the width of line " << out.size();
  }
  return out;
}

}  // namespace

TEST(GdiTextLayout, LineBreaksAndWordWrapping) {
  using V = std::vector<std::wstring>;
  struct Row {
    const char* label;
    const wchar_t* text;
    UINT format;
    int maxWidth;
    V lines;
  } rows[] = {
      {"one line", L"speed", 0, 0, {L"speed"}},
      {"line feeds", L"a\nbb\n\nc", 0, 0, {L"a", L"bb", L"", L"c"}},
      {"CR LF is one break", L"a\r\nb", 0, 0, {L"a", L"b"}},
      {"leading break", L"\nsatellites", 0, 0, {L"", L"satellites"}},
      {"single line ignores breaks", L"a\nb", DT_SINGLELINE, 0, {L"a\nb"}},
      {"wraps at the last blank that fits", L"one two three", DT_WORDBREAK, 75, {L"one two", L"three"}},
      {"blank runs are dropped at a wrap", L"one   two", DT_WORDBREAK, 40, {L"one", L"two"}},
      {"a long word stays whole", L"abcdefghij xy", DT_WORDBREAK, 30, {L"abcdefghij", L"xy"}},
      {"no wrapping without DT_WORDBREAK", L"one two three", 0, 20, {L"one two three"}},
      {"wrapping inside each paragraph", L"aa bb\ncc dd", DT_WORDBREAK, 30, {L"aa", L"bb", L"cc", L"dd"}},
      {"empty text has no line", L"", 0, 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Break(row.text, row.format, row.maxWidth), row.lines);
  }
  ce::gdi::TextLayout layout([](wchar_t) { return 10; }, 80);
  const wchar_t* tabbed = L"ab\tc\t\tdefghijk\tx";
  EXPECT_EQ(layout.Width(tabbed, 0, 4, DT_EXPANDTABS), 90);  // "ab" to the stop at 80, then "c"
  EXPECT_EQ(layout.Width(tabbed, 0, 4, 0), 30);              // unexpanded tabs move nothing
  EXPECT_EQ(layout.Width(tabbed, 0, std::wcslen(tabbed), DT_EXPANDTABS), 410);
}

// DT_END_ELLIPSIS: a line too wide for the rectangle ends in "..." within it; wrapped lines past
// what the rectangle's height holds are dropped, the last one kept ending in "...".
TEST(GdiTextLayout, EndEllipsisKeepsTheTextInsideItsRoom) {
  using V = std::vector<std::wstring>;
  const size_t any = static_cast<size_t>(-1);
  struct Row {
    const char* label;
    const wchar_t* text;
    UINT format;
    int maxWidth;
    size_t maxLines;
    V lines;
  } rows[] = {
      {"a line that fits keeps its text", L"speed", DT_SINGLELINE, 50, any, {L"speed"}},
      {"a line too wide is cut before the ellipsis", L"Apply changes", DT_SINGLELINE, 80, any, {L"Apply..."}},
      {"no blank is left before the ellipsis", L"Apply changes", DT_SINGLELINE, 90, any, {L"Apply..."}},
      {"a word wider than its line", L"abcdefghij xy", DT_WORDBREAK, 60, any, {L"abc...", L"xy"}},
      {"wrapped lines that fit", L"Back to the menu", DT_WORDBREAK, 60, 3, {L"Back", L"to the", L"menu"}},
      {"lines past the height", L"Back to the menu", DT_WORDBREAK, 60, 2, {L"Back", L"to..."}},
      {"one line left", L"Back to the menu", DT_WORDBREAK, 60, 1, {L"Bac..."}},
      {"room for the ellipsis alone", L"abc", 0, 20, any, {L"..."}},
      {"no width holds any line", L"Apply changes", 0, 0, any, {L"Apply changes"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Fit(row.text, row.format, row.maxWidth, row.maxLines), row.lines);
  }
}

TEST(GdiText, CalcRectMeasuresLinesAndTabs) {
  TextDc t(MakeFont(L"Verdana", 12, FW_BOLD, ANTIALIASED_QUALITY));
  const int line = t.LineHeight();
  ASSERT_GT(line, 8);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(t.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 12);  // a positive height is the cell height
  struct Row {
    const char* label;
    const wchar_t* text;
    UINT format;
    int width;
    int lines;
  } rows[] = {
      {"one line", L"31.01.2011 12:30:05", DT_EXPANDTABS, t.Width(L"31.01.2011 12:30:05"), 1},
      {"widest of several lines", L"speed\ntrip time\n\nsatellites", DT_EXPANDTABS,
       std::max(t.Width(L"trip time"), t.Width(L"satellites")), 4},
      {"tab to the next stop", L"a\tb", DT_EXPANDTABS, tm.tmAveCharWidth * 8 + t.Width(L"b"), 1},
      {"single line", L"Preview autodisabled", DT_SINGLELINE | DT_CENTER | DT_VCENTER,
       t.Width(L"Preview autodisabled"), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    RECT r{5, 7, 5, 7};
    int height = DrawText(t.dc(), row.text, -1, &r, row.format | DT_CALCRECT);
    EXPECT_EQ(height, row.lines * line);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.right - r.left, row.width);
    EXPECT_EQ(r.bottom - r.top, row.lines * line);
  }
  EXPECT_EQ(t.CountNot(kWhite), 0);  // measuring draws nothing

  // Word wrapping within the given width.
  int both = t.Width(L"Record Video");
  RECT r{0, 0, both + 1, 0};
  EXPECT_EQ(DrawText(t.dc(), L"Record Video Now", -1, &r, DT_WORDBREAK | DT_CALCRECT), 2 * line);
  EXPECT_EQ(r.right, both);
}

TEST(GdiText, AlignmentReturnValueAndClipping) {
  TextDc t(MakeFont(L"Verdana", -14));
  const int line = t.LineHeight();
  RECT box{0, 0, 200, 100};
  // Centred both ways on a single line; the return value reaches the text's bottom.
  EXPECT_EQ(DrawText(t.dc(), L"Mid", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER),
            (100 - line) / 2 + line);
  RECT ink = t.Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, line / 2);

  // DT_VCENTER without DT_SINGLELINE keeps the text at the top (centred across).
  t.Fill(kWhite);
  EXPECT_EQ(DrawText(t.dc(), L"Top", -1, &box, DT_CENTER | DT_VCENTER | DT_EXPANDTABS), line);
  EXPECT_LE(t.Ink().bottom, line);
  // DT_BOTTOM with DT_SINGLELINE puts it on the bottom edge.
  t.Fill(kWhite);
  EXPECT_EQ(DrawText(t.dc(), L"Low", -1, &box, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT), 100);
  ink = t.Ink();
  EXPECT_GE(ink.top, 100 - line);
  EXPECT_GT(ink.right, 190);

  // Clipped to the rectangle unless DT_NOCLIP.
  t.Fill(kWhite);
  RECT small{10, 10, 30, 30};
  DrawText(t.dc(), L"WWWWWWWW", -1, &small, 0);
  ink = t.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  t.Fill(kWhite);
  DrawText(t.dc(), L"WWWWWWWW", -1, &small, DT_NOCLIP);
  EXPECT_GT(t.Ink().right, 30);

  // With DT_END_ELLIPSIS the wrapped text is measured and drawn within the rectangle, clip or not.
  t.Fill(kWhite);
  RECT room{10, 10, 70, 10 + line + line / 2};
  RECT measured = room;
  EXPECT_EQ(DrawText(t.dc(), L"Apply changes to everything", -1, &measured, DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT),
            line);
  EXPECT_LE(measured.right, room.right);
  EXPECT_EQ(t.CountNot(kWhite), 0);
  DrawText(t.dc(), L"Apply changes to everything", -1, &room, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOCLIP);
  ink = t.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 70);
  EXPECT_LE(ink.bottom, 10 + line);
}

TEST(GdiText, InkIsAntiAliasedOnlyWhenTheFontAsksForIt) {
  struct Row {
    const char* label;
    BYTE quality;
    bool greys;
  } rows[] = {{"anti-aliased", ANTIALIASED_QUALITY, true},
              {"ClearType", CLEARTYPE_QUALITY, true},
              {"not anti-aliased", NONANTIALIASED_QUALITY, false},
              {"default quality", DEFAULT_QUALITY, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TextDc t(MakeFont(L"Verdana", 12, FW_BOLD, row.quality), 120, 24);
    RECT r{2, 2, 118, 22};
    ASSERT_GT(DrawText(t.dc(), L"Скорость 54.3", -1, &r, DT_EXPANDTABS), 0);
    int ink = 0, grey = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) {
        COLORREF c = t.At(x, y);
        ink += c == kBlack;
        grey += c != kBlack && c != kWhite;
      }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(grey > 0, row.greys) << grey;
  }
}

TEST(GdiText, BackgroundModeAndColours) {
  TextDc t(MakeFont(L"Tahoma", -12));
  RECT r{0, 0, 200, 100};
  // The default mode is opaque: the text's box takes the background colour.
  SetBkColor(t.dc(), RGB(0, 0, 255));
  SetTextColor(t.dc(), RGB(255, 0, 0));
  DrawText(t.dc(), L"ab", -1, &r, 0);
  EXPECT_EQ(t.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(t.At(t.Width(L"ab") + 1, 0), kWhite);
  EXPECT_GT(200 * 100 - t.CountNot(RGB(255, 0, 0)), 0);  // red ink
  t.Fill(kWhite);
  EXPECT_EQ(SetBkMode(t.dc(), TRANSPARENT), OPAQUE);
  DrawText(t.dc(), L"ab", -1, &r, 0);
  EXPECT_EQ(t.At(0, 0), kWhite);
  EXPECT_EQ(SetBkMode(t.dc(), 7), 0);
}

TEST(GdiText, FacesSizesAndStyles) {
  // Courier maps to a fixed-pitch face, Verdana to a proportional one.
  {
    TextDc mono(MakeFont(L"Courier", 15));
    EXPECT_EQ(mono.Width(L"iiii"), mono.Width(L"WWWW"));
    TextDc sans(MakeFont(L"Verdana", 15));
    EXPECT_LT(sans.Width(L"iiii"), sans.Width(L"WWWW"));
    // Cyrillic letters have glyphs of their own (not the missing-glyph box).
    RECT r{0, 0, 200, 100};
    DrawText(sans.dc(), L"Ж", -1, &r, 0);
    int zhe = sans.CountNot(kWhite);
    sans.Fill(kWhite);
    DrawText(sans.dc(), L"\xE000", -1, &r, 0);
    EXPECT_GT(zhe, 0);
    EXPECT_NE(zhe, sans.CountNot(kWhite));
  }
  // A negative height is the character height (cell minus internal leading).
  {
    TextDc t(MakeFont(L"Verdana", -20));
    TEXTMETRIC tm{};
    GetTextMetrics(t.dc(), &tm);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  }
  // Bold is wider; underline adds ink below the baseline.
  {
    TextDc normal(MakeFont(L"Verdana", 15, FW_NORMAL));
    TextDc bold(MakeFont(L"Verdana", 15, FW_BOLD));
    EXPECT_GT(bold.Width(L"distance"), normal.Width(L"distance"));
    LOGFONT lf{};
    lf.lfHeight = 15;
    lf.lfUnderline = 1;
    TextDc under(CreateFontIndirect(&lf));
    RECT r{0, 0, 200, 100};
    DrawText(normal.dc(), L"nun", -1, &r, 0);
    DrawText(under.dc(), L"nun", -1, &r, 0);
    EXPECT_GT(under.Ink().bottom, normal.Ink().bottom);
  }
  EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);
}

// A font size from a settings file can be anything: a cell height past the largest size drawn gives
// the metrics of the glyphs as drawn, and no measure or position wraps, however large the font, the
// text or the rectangle.
TEST(GdiText, HugeSizesTextsAndRectanglesDoNotOverflow) {
  TextDc huge(MakeFont(L"Verdana", INT_MAX));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(huge.dc(), &tm));
  EXPECT_GT(tm.tmHeight, 0);
  EXPECT_LT(tm.tmHeight, 10000);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  RECT r{0, 0, 0, 0};
  const int height = DrawText(huge.dc(), L"a\nb\nc", -1, &r, DT_CALCRECT);
  EXPECT_EQ(int64_t{height}, 3 * int64_t{tm.tmHeight});
  EXPECT_EQ(r.bottom, height);
  RECT box{0, 0, 200, 100};
  EXPECT_GT(DrawText(huge.dc(), L"a\nb\nc", -1, &box, DT_CENTER), 0);

  // Measures saturate at INT_MAX.
  TextDc t(MakeFont(L"Verdana", 15));
  RECT edge{INT_MAX - 5, INT_MIN + 5, INT_MAX, INT_MAX};
  EXPECT_GT(DrawText(t.dc(), L"far\nfar", -1, &edge, DT_CALCRECT), 0);
  EXPECT_EQ(edge.right, INT_MAX);
  RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_GT(DrawText(t.dc(), L"centred", -1, &all, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 0);
  // The middle of the whole int range is the bitmap's corner: the text's lower right quarter shows.
  EXPECT_GT(t.CountNot(kWhite), 0);
  EXPECT_EQ(t.Ink().left, 0);
  EXPECT_EQ(t.Ink().top, 0);
  ce::gdi::TextLayout wide([](wchar_t) { return 1 << 20; }, 1 << 24);
  const std::wstring letters(5000, L'x');
  const std::wstring tabs(500, L'\t');
  EXPECT_EQ(wide.Width(letters.c_str(), 0, letters.size(), 0), INT_MAX);
  EXPECT_EQ(wide.Width(tabs.c_str(), 0, tabs.size(), DT_EXPANDTABS), INT_MAX);
  const auto lines = wide.Lines(letters.c_str(), letters.size(), DT_WORDBREAK, INT_MAX);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width, INT_MAX);
}

// Aligned at either end of the int range, a line's position is worked out without wrapping (the
// sanitizer build stops at a wrap); nothing lands on the bitmap. The first row is the case of
// data/right_edge_near_int_min.bin, an input of fuzz_draw_text that scripts/fuzz seeds it with.
TEST(GdiText, AlignmentAtTheEdgesOfTheIntRange) {
  TextDc t(MakeFont(L"Verdana", 15));
  const int line = t.LineHeight();
  const struct {
    const char* label;
    RECT rect;
    UINT format;
    int drawn;
  } cases[] = {
      {"right aligned, right edge near INT_MIN", {INT_MIN, 0, INT_MIN + 5, 100}, DT_RIGHT, line},
      {"right aligned, left edge near INT_MAX", {INT_MAX - 5, 0, INT_MAX, 100}, DT_RIGHT, line},
      {"centred near INT_MIN", {INT_MIN, 0, INT_MIN + 5, 100}, DT_CENTER, line},
      {"centred near INT_MAX", {INT_MAX - 5, 0, INT_MAX, 100}, DT_CENTER, line},
      {"bottom aligned near INT_MIN", {0, INT_MIN, 200, INT_MIN + 5}, DT_SINGLELINE | DT_BOTTOM, 5},
      {"centred vertically near INT_MAX", {0, INT_MAX - 5, 200, INT_MAX}, DT_SINGLELINE | DT_VCENTER,
       (5 - line) / 2 + line},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    RECT r = row.rect;
    EXPECT_EQ(DrawText(t.dc(), L"far away", -1, &r, row.format | DT_NOCLIP), row.drawn);
    EXPECT_EQ(t.CountNot(kWhite), 0);
  }
}
