// Line breaking and measuring for DrawText.
#include "TextLayout.h"

#include <ce/gdi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace ce::gdi {

// Pen positions saturate at INT_MAX: a line that long is out of sight anyway.
int TextLayout::Advance(int x, wchar_t c, UINT format) const {
  int64_t next = x;
  if (c == L'\t') {
    if (format & DT_EXPANDTABS) next = (int64_t{x} / tabWidth_ + 1) * tabWidth_;
  } else if (c >= 0x20) {
    next += advance_(c);
  }
  return static_cast<int>(std::clamp<int64_t>(next, INT_MIN, INT_MAX));
}

int TextLayout::Width(const wchar_t* text, size_t begin, size_t end, UINT format) const {
  int x = 0;
  for (size_t i = begin; i < end; ++i) x = Advance(x, text[i], format);
  return x;
}

std::vector<TextLine> TextLayout::Lines(const wchar_t* text, size_t length, UINT format,
                                        int maxWidth) const {
  std::vector<TextLine> lines;
  bool single = (format & DT_SINGLELINE) != 0;
  bool wrap = (format & DT_WORDBREAK) != 0 && !single;
  auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t'; };

  size_t start = 0;
  while (start < length) {
    // The paragraph runs to the next line break (the whole text on a single line).
    size_t end = start;
    if (single) {
      end = length;
    } else {
      while (end < length && text[end] != L'\n' && text[end] != L'\r') ++end;
    }
    size_t next = end;
    if (next < length && text[next] == L'\r') ++next;
    if (next < length && text[next] == L'\n' && (next == end || text[next - 1] == L'\r')) ++next;

    // Greedy word wrapping: a line ends at the last blank run before the first character that
    // does not fit; a word longer than the line stays whole.
    size_t s = start;
    do {
      size_t lineEnd = end, resume = end;
      if (wrap) {
        int x = 0;
        size_t breakAt = end;  // first blank of the latest blank run after some text
        for (size_t i = s; i < end; ++i) {
          wchar_t c = text[i];
          if (isBlank(c)) {
            if (i > s && !isBlank(text[i - 1])) breakAt = i;
          } else {
            int nx = Advance(x, c, format);
            if (nx > maxWidth && breakAt != end) {
              lineEnd = breakAt;
              resume = breakAt;
              while (resume < end && isBlank(text[resume])) ++resume;
              break;
            }
          }
          x = Advance(x, c, format);
        }
      }
      lines.push_back(TextLine{s, lineEnd, Width(text, s, lineEnd, format)});
      s = resume;
    } while (s < end);
    if (next >= length) break;
    start = next;
  }
  return lines;
}

void TextLayout::EndEllipsis(const wchar_t* text, std::vector<TextLine>* lines, UINT format, int maxWidth,
                             size_t maxLines) const {
  const int ellipsis = Width(kEllipsis, 0, std::char_traits<wchar_t>::length(kEllipsis), format);
  // As much of the line as fits before the ellipsis, without the blanks it would end in.
  auto cut = [&](TextLine* line) {
    size_t end = line->begin;
    int x = 0;
    for (size_t i = line->begin; i < line->end; ++i) {
      const int next = Advance(x, text[i], format);
      if (maxWidth > 0 && int64_t{next} + ellipsis > maxWidth) break;
      x = next;
      end = i + 1;
    }
    while (end > line->begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    line->end = end;
    line->width = static_cast<int>(std::min<int64_t>(int64_t{Width(text, line->begin, end, format)} + ellipsis, INT_MAX));
    line->ellipsis = true;
  };
  if (lines->size() > maxLines && maxLines > 0) {
    lines->resize(maxLines);
    cut(&lines->back());
  }
  if (maxWidth <= 0) return;
  for (TextLine& line : *lines)
    if (!line.ellipsis && line.width > maxWidth) cut(&line);
}

}  // namespace ce::gdi
