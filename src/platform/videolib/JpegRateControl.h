// Picks the JPEG quality that keeps pictures near the bytes per frame of the asked bit rate.
#pragma once

#include <cstddef>

namespace videolib {

// Starts from a quality that usually gives the target size for camera pictures and moves it
// after each picture by how far that picture missed. The bit rate is a ceiling: an easy scene
// stops at kMaxQuality and takes only the bytes it needs there. One per encoder handle.
class JpegRateControl {
 public:
  static constexpr int kMinQuality = 5;
  // Above 90 a picture grows fast for little gain: on a 1280 x 720 test pattern quality 90 gives
  // 49 dB luma PSNR in 67 KB, 95 gives 54 dB in 86 KB and 100 gives 55 dB in 140 KB.
  static constexpr int kMaxQuality = 90;
  // The quality used when no bit rate was asked for.
  static constexpr int kDefaultQuality = 75;

  // targetBytes: bytes per picture, 0 for none (the quality then stays at the default).
  JpegRateControl(double targetBytes, int width, int height);

  int Quality() const { return m_quality; }
  // Takes the size of the picture just made at Quality().
  void Update(size_t producedBytes);

 private:
  double m_target;
  int m_quality;
};

}  // namespace videolib
