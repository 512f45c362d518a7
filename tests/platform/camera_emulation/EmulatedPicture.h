// The picture of an emulated camera, a function of the frame number only, and probes that read it
// back from a decoded frame.
//
//   rows [0, 3h/4)   four bars of w/4 columns: white, red, green, blue;
//   rows [3h/4, h)   the frame number: 8 cells of w/8 columns, cell k white when bit 7 - k of the
//                    number is set, else black.
//
// The bars differ from the built-in test camera's at x = 3w/8 and 5w/8 (red and green here;
// green and magenta on the test camera), so a picture tells which camera made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camemu {

struct Rgb {
  int r, g, b;
};

constexpr Rgb kBarColours[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A picture as packed RGB, 3 bytes a pixel, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Rgb At(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

// Frame n in the three forms a camera sends: RGB, YUYV (BT.601, Y 16-235, rows of width * 2
// bytes) and one baseline JPEG (4:2:2 as USB cameras send; without its Huffman tables, the DHT
// segments, when asked, as many cameras leave them out of MJPEG frames).
RgbPicture DrawRgb(int width, int height, uint32_t frame);
std::vector<uint8_t> DrawYuyv(int width, int height, uint32_t frame);
std::vector<uint8_t> DrawJpeg(int width, int height, uint32_t frame, bool huffmanTables = true);

// The four bars, each within the tolerance in every channel at the middle of its column, halfway
// down the bar rows.
bool ShowsBars(const RgbPicture& picture, int tolerance = 48);
// The frame number the cells show, or -1 when a cell is neither near black nor near white.
int FrameNumber(const RgbPicture& picture);
// Decodes a JPEG; false when it does not decode.
bool DecodeJpeg(const uint8_t* jpeg, size_t size, RgbPicture* picture);
// An RGB565 picture (little-endian words, rows of `stride` bytes, top row first unless bottomUp).
RgbPicture FromRgb565(const uint8_t* data, int width, int height, size_t stride, bool bottomUp = false);

}  // namespace camemu
