// Line breaking and measuring for DrawText: '\n' (also CR LF and CR) breaks, word wrapping at blanks,
// tab expansion. Independent of any font: advances come from a callback.
#pragma once

#include <ce/types.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace ce::gdi {

struct TextLine {
  size_t begin = 0;  // index of the first character
  size_t end = 0;    // one past the last
  int width = 0;     // the ellipsis included
  bool ellipsis = false;  // drawn with "..." after its characters
};

class TextLayout {
 public:
  // advance(c) is the pen movement of one printable character. tabWidth is the distance between tab
  // stops (used with DT_EXPANDTABS).
  TextLayout(std::function<int(wchar_t)> advance, int tabWidth)
      : advance_(std::move(advance)), tabWidth_(tabWidth > 0 ? tabWidth : 1) {}

  // The lines of text for format (DT_SINGLELINE, DT_WORDBREAK, DT_EXPANDTABS) within maxWidth.
  std::vector<TextLine> Lines(const wchar_t* text, size_t length, UINT format, int maxWidth) const;

  // Pen position after character text[i] of a line, given the position x before it (relative to the
  // line start). Control characters move nothing; a tab moves to the next stop when expanded.
  int Advance(int x, wchar_t c, UINT format) const;
  int Width(const wchar_t* text, size_t begin, size_t end, UINT format) const;

  // DT_END_ELLIPSIS on the lines of Lines(): a line wider than maxWidth keeps what fits before a
  // "..." and ends in it; lines past maxLines are dropped, the last one kept ending in "...".
  // A maxWidth of 0 or less holds any line.
  void EndEllipsis(const wchar_t* text, std::vector<TextLine>* lines, UINT format, int maxWidth,
                   size_t maxLines) const;
  static constexpr const wchar_t* kEllipsis = L"...";

 private:
  std::function<int(wchar_t)> advance_;
  int tabWidth_;
};

}  // namespace ce::gdi
