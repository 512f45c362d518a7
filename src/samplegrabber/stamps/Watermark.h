// A text stamp: a text rendered once into an off-screen bitmap with a one-pixel outline, burned
// into every planar 4:2:0 picture as white ink (luma 235) with a black outline (luma 16).
#pragma once

#include <ce/gdi.h>
#include <ce/types.h>

#include <cstdint>
#include <string>
#include <vector>

// No lock of its own: SetText and Draw run on the capture streaming thread only; the stamp is made
// and destroyed by the thread that writes a file's header or closes the file, while no sample is
// in progress. Its GDI objects are the platform's validated handles.
class Watermark {
 public:
  // Height of one text line of a stamp, in pixels.
  static constexpr int kLineHeight = 18;
  static constexpr BYTE kInkLuma = 235;
  static constexpr BYTE kOutlineLuma = 16;
  static constexpr BYTE kNeutralChroma = 128;
  // The same levels in a full-range picture.
  static constexpr BYTE kFullRangeInkLuma = 255;
  static constexpr BYTE kFullRangeOutlineLuma = 0;

  // width x height pixels; format holds the DrawText flags (DT_BOTTOM also places the stamp at the
  // bottom of the picture). Renders an empty text.
  Watermark(int width, int height, UINT format);
  ~Watermark();
  Watermark(const Watermark&) = delete;
  Watermark& operator=(const Watermark&) = delete;

  // Renders the text and its outline when it differs from the current text.
  void SetText(const std::wstring& newText);
  // Burns the stamp into a planar 4:2:0 picture: Y plane first, the two chroma planes at wh and
  // 5wh/4 (wh = pictureWidth x pictureHeight). Only the stamp's rows are touched. A full-range
  // picture (0..255 luma) gets the full-range levels of the ink and the outline.
  void Draw(BYTE* picture, int pictureWidth, int pictureHeight, bool fullRange = false) const;

  // False until SetText is called for the first time: a new stamp shows nothing yet.
  bool HasText() const { return textSet; }
  const std::wstring& GetText() const { return text; }
  int Width() const { return w; }
  int Height() const { return h; }
  UINT Format() const { return format; }

  // The first byte of the outline bitmap's pixel at stamp row r (0 = top) and column c: 0 where
  // the outline is, 0xFF elsewhere.
  BYTE OutlineByte(int r, int c) const {
    return borderBits ? Row(borderBits, r)[size_t(c) * bytesPerPixel] : 0xFF;
  }

 protected:
  // For pictures painted straight into the text bitmap (the outline follows with UpdateOutline):
  // stamp row r (0 = top) of the text bitmap, null when the bitmap could not be made.
  BYTE* TextRow(int r) { return textBits ? textBits + size_t(h - 1 - r) * stride : nullptr; }
  int BytesPerPixel() const { return bytesPerPixel; }
  void UpdateOutline() {
    if (!textBits || !borderBits) return;
    ComputeOutline();
    BuildSpans();
  }

 private:
  // Fills both bitmaps white, draws the text and computes the outline.
  void Render();
  void ComputeOutline();
  // The luma each stamp pixel burns and the runs of such pixels, made once per text so that a
  // frame only copies runs.
  void BuildSpans();
  // Bottom-up bitmaps: stamp row r is memory row h - 1 - r.
  const BYTE* Row(const BYTE* bits, int r) const { return bits + size_t(h - 1 - r) * stride; }

  int w;
  int h;
  HDC displayHDC = nullptr;
  HDC bitmapHDC = nullptr;        // the text bitmap and the font
  HDC bitmapBorderHDC = nullptr;  // the outline bitmap
  HBITMAP bitmapHandle = nullptr;
  HBITMAP bitmapBorderHandle = nullptr;
  BYTE* textBits = nullptr;    // pixels of bitmapHandle
  BYTE* borderBits = nullptr;  // pixels of bitmapBorderHandle
  HFONT fontHandle = nullptr;
  int bpp = 16;
  UINT format;
  std::wstring text;

  // What the memory contexts held before our objects were selected, put back before deletion.
  HGDIOBJ oldBitmap = nullptr;
  HGDIOBJ oldBorderBitmap = nullptr;
  HGDIOBJ oldFont = nullptr;
  size_t stride = 0;  // bytes per bitmap row (DWORD-aligned)
  int bytesPerPixel = 2;
  bool textSet = false;

  // One run of burned pixels [begin, end) in stamp row `row`; kept in row order.
  struct Span {
    int row;
    int begin;
    int end;
  };
  std::vector<BYTE> lumaMask;  // w x h, stamp rows top first: kInkLuma, kOutlineLuma or 0
  std::vector<Span> spans;
};
