// The text stamp: GDI rendering into two DIB sections, the outline, the burn into 4:2:0 pictures.
#include "Watermark.h"

#include <Log.h>
#include <Profiler.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Profiler sections of the capture writer.
constexpr int kSectionWatermarkGen = 21;
constexpr int kSectionWatermarkSet = 22;
}  // namespace

Watermark::Watermark(int width, int height, UINT format_)
    : w(width), h(height), format(format_) {
  displayHDC = GetDC(NULL);
  CHECK_API(displayHDC);
  bpp = (GetDeviceCaps(displayHDC, COLORRES) + 15) & ~15;
  bytesPerPixel = bpp / 8;
  stride = size_t((w * bpp + 31) / 32) * 4;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biXPelsPerMeter = 1000;
  info.bmiHeader.biYPelsPerMeter = 1000;

  bitmapHDC = CreateCompatibleDC(displayHDC);
  CHECK_API(bitmapHDC);
  void* bits = nullptr;
  bitmapHandle = CreateDIBSection(bitmapHDC, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  CHECK_API(bitmapHandle);
  textBits = static_cast<BYTE*>(bits);
  if (bitmapHDC && bitmapHandle) oldBitmap = SelectObject(bitmapHDC, bitmapHandle);

  bitmapBorderHDC = CreateCompatibleDC(displayHDC);
  CHECK_API(bitmapBorderHDC);
  bits = nullptr;
  bitmapBorderHandle = CreateDIBSection(bitmapBorderHDC, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  CHECK_API(bitmapBorderHandle);
  borderBits = static_cast<BYTE*>(bits);
  if (bitmapBorderHDC && bitmapBorderHandle)
    oldBorderBitmap = SelectObject(bitmapBorderHDC, bitmapBorderHandle);

  LOGFONT font{};
  font.lfHeight = 12;
  font.lfWeight = FW_BOLD;
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfQuality = ANTIALIASED_QUALITY;
  std::wcsncpy(font.lfFaceName, L"Verdana", LF_FACESIZE - 1);
  fontHandle = CreateFontIndirect(&font);
  CHECK_API(fontHandle);
  if (bitmapHDC && fontHandle) oldFont = SelectObject(bitmapHDC, fontHandle);

  // Both bitmaps white with the empty text; no text of the caller's yet (HasText stays false).
  Render();
}

Watermark::~Watermark() {
  if (bitmapHDC) {
    if (oldBitmap) SelectObject(bitmapHDC, oldBitmap);
    if (oldFont) SelectObject(bitmapHDC, oldFont);
  }
  if (bitmapBorderHDC && oldBorderBitmap) SelectObject(bitmapBorderHDC, oldBorderBitmap);
  if (bitmapHDC) CHECK_API(DeleteDC(bitmapHDC));
  if (bitmapBorderHDC) CHECK_API(DeleteDC(bitmapBorderHDC));
  if (displayHDC) CHECK_API(ReleaseDC(NULL, displayHDC));
  if (bitmapHandle) CHECK_API(DeleteObject(bitmapHandle));
  if (bitmapBorderHandle) CHECK_API(DeleteObject(bitmapBorderHandle));
  if (fontHandle) CHECK_API(DeleteObject(fontHandle));
}

void Watermark::SetText(const std::wstring& newText) {
  Profiler::ScopeTimer timer(kSectionWatermarkGen);
  textSet = true;
  if (newText == text) return;
  text = newText;
  Render();
}

void Watermark::Render() {
  if (!textBits || !borderBits) return;
  PatBlt(bitmapHDC, 0, 0, w, h, WHITENESS);
  PatBlt(bitmapBorderHDC, 0, 0, w, h, WHITENESS);
  SetTextColor(bitmapHDC, RGB(0, 0, 0));
  if (!text.empty()) {
    RECT rect{2, 2, w - 2, h - 2};
    DrawText(bitmapHDC, text.c_str(), -1, &rect, format);
  }
  ComputeOutline();
  BuildSpans();
}

// The outline is black wherever the 3 x 3 neighbourhood holds any non-white text pixel, so it is
// the text grown by one pixel, anti-aliased edges included. Border pixels stay white.
void Watermark::ComputeOutline() {
  if (w < 3 || h < 3) return;
  const size_t pixels = size_t(w) * h;
  // white[i]: the text pixel is background; across[i]: it and its left and right neighbours are.
  std::vector<uint8_t> white(pixels), across(pixels, 0);
  for (int y = 0; y < h; ++y) {
    const BYTE* row = textBits + size_t(y) * stride;
    for (int x = 0; x < w; ++x) white[size_t(y) * w + x] = row[size_t(x) * bytesPerPixel] == 0xFF;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* line = &white[size_t(y) * w];
    uint8_t* out = &across[size_t(y) * w];
    for (int x = 1; x < w - 1; ++x) out[x] = line[x - 1] & line[x] & line[x + 1];
  }
  const size_t pixelBytes = size_t(bytesPerPixel);
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* above = &across[size_t(y - 1) * w];
    const uint8_t* here = &across[size_t(y) * w];
    const uint8_t* below = &across[size_t(y + 1) * w];
    BYTE* row = borderBits + size_t(y) * stride;
    for (int x = 1; x < w - 1; ++x) {
      const BYTE value = (above[x] & here[x] & below[x]) ? 0xFF : 0x00;
      std::memset(row + size_t(x) * pixelBytes, value, pixelBytes);
    }
  }
}

// Ink where the text pixel's first byte is 0, else outline where the outline pixel's is.
void Watermark::BuildSpans() {
  lumaMask.assign(size_t(w) * h, 0);
  spans.clear();
  for (int r = 0; r < h; ++r) {
    const BYTE* ink = Row(textBits, r);
    const BYTE* outline = Row(borderBits, r);
    BYTE* mask = &lumaMask[size_t(r) * w];
    int begin = -1;
    for (int c = 0; c <= w; ++c) {
      BYTE luma = 0;
      if (c < w) {
        const size_t at = size_t(c) * bytesPerPixel;
        luma = ink[at] == 0 ? kInkLuma : outline[at] == 0 ? kOutlineLuma : 0;
        mask[c] = luma;
      }
      if (luma && begin < 0) {
        begin = c;
      } else if (!luma && begin >= 0) {
        spans.push_back(Span{r, begin, c});
        begin = -1;
      }
    }
  }
}

void Watermark::Draw(BYTE* picture, int pictureWidth, int pictureHeight, bool fullRange) const {
  Profiler::ScopeTimer timer(kSectionWatermarkSet);
  if (!picture || pictureWidth <= 0 || pictureHeight <= 0) return;
  const int y0 = (format & DT_BOTTOM) ? std::max(0, pictureHeight - h) : 0;
  const int columns = std::min(w, pictureWidth);
  const int rows = std::min(h, pictureHeight);

  const size_t wh = size_t(pictureWidth) * pictureHeight;
  BYTE* lumaPlane = picture;
  BYTE* crPlane = picture + wh;
  BYTE* cbPlane = picture + 5 * wh / 4;
  // The chroma planes hold (pictureWidth / 2) x (pictureHeight / 2) samples: the last column and
  // row of an odd-sized picture have none of their own.
  const int chromaWidth = pictureWidth / 2;
  const int chromaHeight = pictureHeight / 2;

  for (const Span& span : spans) {
    if (span.row >= rows) break;
    const int end = std::min(span.end, columns);
    if (span.begin >= end) continue;
    const int y = y0 + span.row;
    BYTE* luma = lumaPlane + size_t(y) * pictureWidth;
    const BYTE* mask = &lumaMask[size_t(span.row) * w];
    if (fullRange) {
      for (int c = span.begin; c < end; ++c)
        luma[c] = mask[c] == kInkLuma ? kFullRangeInkLuma : kFullRangeOutlineLuma;
    } else {
      std::memcpy(luma + span.begin, mask + span.begin, size_t(end - span.begin));
    }
    // A chroma sample turns neutral when any of its four luma pixels is burned.
    const int first = span.begin / 2;
    const int last = std::min((end - 1) / 2 + 1, chromaWidth);
    if (y / 2 >= chromaHeight || first >= last) continue;
    const size_t at = size_t(y / 2) * chromaWidth + first;
    std::memset(crPlane + at, kNeutralChroma, size_t(last - first));
    std::memset(cbPlane + at, kNeutralChroma, size_t(last - first));
  }
}
