// EmulatedPicture: drawing the emulated camera's picture, JPEG coding with TurboJPEG, probes.
#include "EmulatedPicture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>

namespace camemu {

namespace {

// Saturates to 0..255 so BT.601 results that land just outside the byte range are pinned rather
// than wrapped.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 limited range.
void ToYuv(const uint8_t* rgb, int* y, int* u, int* v) {
  // Integer BT.601 with rounding: white (255,255,255) gives y = (220 * 255 + 128) / 256 + 16 = 235
  // and u = v = 128, black gives y = 16, so Y stays in 16..235.
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  *y = Clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
  *u = Clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
  *v = Clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
}

// True only when all three channels are within the tolerance; one channel off is enough to fail.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Removes every DHT segment (FF C4) before the start of scan.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
  // The output starts with the two SOI bytes.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
  size_t at = 2;
  // Walks the marker segments one by one and stops at a byte that is not 0xFF or when fewer than
  // four bytes are left.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA) break;  // the scan and what follows are kept whole
    // The length is big-endian and counts its own two bytes but not the marker, so 0x00 0x43 means
    // 67 and the segment spans 69 bytes, hence the 2 + length below.
    const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
    at += 2 + length;
  }
  // Everything from the start of scan on is copied unparsed, so the entropy-coded data is never
  // walked as segments.
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

}  // namespace

RgbPicture DrawRgb(int width, int height, uint32_t frame) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height * 3);
  // For 640x480: the bars take rows 0..359 and are 160 columns wide; the number cells below are 80
  // columns wide.
  const int barRows = height * 3 / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb c;
      if (y < barRows) {
        // min caps the index so columns past the last full quarter, when width is not a multiple
        // of 4, still belong to the last bar.
        c = kBarColours[std::min(3, x / (width / 4))];
      } else {
        const int cell = std::min(7, x / (width / 8));
        // Most significant bit in cell 0: frame 5 (00000101) lights cells 5 and 7; only the low 8
        // bits of the frame show.
        c = (frame >> (7 - cell)) & 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
      }
      uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  return picture;
}

std::vector<uint8_t> DrawYuyv(int width, int height, uint32_t frame) {
  const RgbPicture rgb = DrawRgb(width, height, frame);
  std::vector<uint8_t> yuyv(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    // Each pair of pixels becomes Y0 U Y1 V, the two pixels' chroma averaged and rounded up by the
    // + 1.
    for (int x = 0; x + 1 < width; x += 2) {
      const uint8_t* p = &rgb.pixels[(static_cast<size_t>(y) * width + x) * 3];
      int y0, u0, v0, y1, u1, v1;
      ToYuv(p, &y0, &u0, &v0);
      ToYuv(p + 3, &y1, &u1, &v1);
      uint8_t* q = &yuyv[(static_cast<size_t>(y) * width + x) * 2];
      q[0] = static_cast<uint8_t>(y0);
      q[1] = static_cast<uint8_t>((u0 + u1 + 1) / 2);
      q[2] = static_cast<uint8_t>(y1);
      q[3] = static_cast<uint8_t>((v0 + v1 + 1) / 2);
    }
  }
  return yuyv;
}

std::vector<uint8_t> DrawJpeg(int width, int height, uint32_t frame, bool huffmanTables) {
  const RgbPicture rgb = DrawRgb(width, height, frame);
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> result;
  // Compresses at 4:2:2, quality 85, with the fast DCT; when compression fails, result stays
  // empty.
  if (tjCompress2(encoder, rgb.pixels.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_422, 85,
                  TJFLAG_FASTDCT) == 0) {
    result.assign(jpeg, jpeg + size);
  }
  tjFree(jpeg);
  tjDestroy(encoder);
  // Tables are stripped only when asked and when encoding gave bytes; an empty result is returned
  // as it is.
  return huffmanTables || result.empty() ? result : WithoutHuffmanTables(result);
}

bool ShowsBars(const RgbPicture& picture, int tolerance) {
  // Samples halfway down the bar rows at the centre of each bar: for 640x480, y = 180 and x = 80,
  // 240, 400, 560.
  const int y = picture.height * 3 / 8;
  for (int bar = 0; bar < 4; ++bar) {
    const int x = bar * picture.width / 4 + picture.width / 8;
    if (!Near(picture.At(x, y), kBarColours[bar], tolerance)) return false;
  }
  return true;
}

int FrameNumber(const RgbPicture& picture) {
  // Reads the centre of each cell, y = 7h/8 and x = w/16 + k * w/8 (420 and 40, 120, ... for
  // 640x480), in the same bit order DrawRgb writes; the tolerance of 64 allows for JPEG loss.
  const int y = picture.height * 7 / 8;
  int number = 0;
  for (int cell = 0; cell < 8; ++cell) {
    const Rgb c = picture.At(cell * picture.width / 8 + picture.width / 16, y);
    number <<= 1;
    if (Near(c, Rgb{255, 255, 255}, 64)) {
      number |= 1;
    } else if (!Near(c, Rgb{0, 0, 0}, 64)) {
      // A cell that is neither near black nor near white makes the whole number unreadable.
      return -1;
    }
  }
  return number;
}

bool DecodeJpeg(const uint8_t* jpeg, size_t size, RgbPicture* picture) {
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // The header gives the size first, so the picture is sized before decoding into it as packed
  // RGB.
  bool ok = tjDecompressHeader3(decoder, jpeg, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                &colourspace) == 0;
  if (ok) {
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(static_cast<size_t>(width) * height * 3);
    ok = tjDecompress2(decoder, jpeg, static_cast<unsigned long>(size), picture->pixels.data(), width, width * 3,
                       height, TJPF_RGB, 0) == 0;
  }
  // The decoder is destroyed on both paths.
  tjDestroy(decoder);
  return ok;
}

RgbPicture FromRgb565(const uint8_t* data, int width, int height, size_t stride, bool bottomUp) {
  RgbPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // With bottomUp the source rows are read last to first, so the result is always top row first.
    const uint8_t* row = data + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
    for (int x = 0; x < width; ++x) {
      const int word = row[2 * x] | (row[2 * x + 1] << 8);
      uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * width + x) * 3];
      // Each field is scaled to 0..255: a 5-bit 31 gives 255, 16 gives 131; a 6-bit 63 gives 255.
      p[0] = static_cast<uint8_t>(((word >> 11) & 0x1F) * 255 / 31);
      p[1] = static_cast<uint8_t>(((word >> 5) & 0x3F) * 255 / 63);
      p[2] = static_cast<uint8_t>((word & 0x1F) * 255 / 31);
    }
  }
  return picture;
}

}  // namespace camemu
