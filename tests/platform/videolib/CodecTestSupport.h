// Shared pieces of the codec library tests: the library loaded by path, test pictures, and
// capture-file style records read back the way playback reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "videolib.h"

namespace videotest {

// libvideolib.so of this build, opened with dlopen; the entry points in a VideoAPI record.
class CodecLibrary {
 public:
  CodecLibrary();
  ~CodecLibrary();
  CodecLibrary(const CodecLibrary&) = delete;
  CodecLibrary& operator=(const CodecLibrary&) = delete;

  bool Loaded() const { return m_dl != nullptr; }
  const std::string& Error() const { return m_error; }
  const VideoAPI& Api() const { return m_api; }

 private:
  void* m_dl = nullptr;
  std::string m_error;
  VideoAPI m_api{};
};

// A planar 4:2:0 picture laid out as the capture writer lays it out: Y, then Cr at w*h, then Cb
// at w*h*5/4.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;

  Picture(int w, int h);
  uint8_t* Y() { return data.data(); }
  uint8_t* Cr() { return data.data() + static_cast<size_t>(width) * height; }
  uint8_t* Cb() { return data.data() + static_cast<size_t>(width) * height * 5 / 4; }
  const uint8_t* Y() const { return data.data(); }
  const uint8_t* Cr() const { return data.data() + static_cast<size_t>(width) * height; }
  const uint8_t* Cb() const { return data.data() + static_cast<size_t>(width) * height * 5 / 4; }
  // Sets pixel (x, y) and its chroma sample from RGB with the capture writer's integer formulas.
  void SetRgb(int x, int y, int r, int g, int b);
};

struct Rgb {
  int r, g, b;
};
// The eight full-intensity bars: white, yellow, cyan, green, magenta, red, blue, black.
extern const Rgb kBars[8];

Picture FlatPicture(int w, int h, uint8_t y, uint8_t cb, uint8_t cr);
Picture BarsPicture(int w, int h);
// Bars with a diagonal ramp and a moving square (frame picks its place), for motion and detail.
Picture PatternPicture(int w, int h, int frame);
// Uniform noise over the whole range of each plane (fixed seed).
Picture NoisePicture(int w, int h, unsigned seed);

// Encodes with the library's argument order: Y, Cb, Cr.
int Encode(const VideoAPI& api, VideoAPI::Handle encoder, const Picture& picture);

// One record as capture files hold it: size word (payload rounded up to 4), payload, zeros,
// size word.
std::vector<uint8_t> Record(const uint8_t* payload, size_t size);

// A decoded RGB picture.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const;
};

// Writes the records into a temporary file and decodes each JPEG with the JPEG library's stdio
// source, seeking past each record as playback does. A picture that fails to decode gives an
// empty image and a message in *errors.
std::vector<RgbImage> DecodeJpegRecords(const std::vector<std::vector<uint8_t>>& records,
                                        std::string* errors);

// The quality 1..100 whose standard luma table the picture carries; -1 when none matches or the
// header does not read.
int JpegQuality(const uint8_t* data, size_t size);

// Mean absolute difference between a decoded plane and the source plane.
double MeanDifference(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int h);

}  // namespace videotest
