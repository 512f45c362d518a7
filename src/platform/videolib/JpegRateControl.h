// Picks the JPEG quality that keeps pictures near the bytes per frame of the asked bit rate.
#pragma once

#include <cstddef>

namespace videolib {

// Starts from a quality that usually gives the target size for camera pictures and moves it
// after each picture by how far that picture missed. One per encoder handle.
class JpegRateControl {
 public:
  static constexpr int kMinQuality = 5;
  static constexpr int kMaxQuality = 100;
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
