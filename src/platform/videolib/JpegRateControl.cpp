// JPEG quality from the bit rate.
#include "JpegRateControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace videolib {

namespace {

// Bits per pixel of camera pictures at a quality (4:2:0, standard tables), a rough start only.
struct QualityPoint {
  double bitsPerPixel;
  int quality;
};
constexpr QualityPoint kStartTable[] = {
    {0.25, 10}, {0.5, 35}, {0.8, 60}, {1.2, 75}, {1.8, 85},
    {2.5, 90},  {3.5, 94}, {5.0, 97}, {8.0, 100},
};

int StartQuality(double bitsPerPixel) {
  const auto& first = kStartTable[0];
  const auto& last = kStartTable[std::size(kStartTable) - 1];
  if (bitsPerPixel <= first.bitsPerPixel) return first.quality;
  if (bitsPerPixel >= last.bitsPerPixel) return last.quality;
  for (size_t i = 1; i < std::size(kStartTable); ++i) {
    const auto& hi = kStartTable[i];
    if (bitsPerPixel > hi.bitsPerPixel) continue;
    const auto& lo = kStartTable[i - 1];
    double t = (bitsPerPixel - lo.bitsPerPixel) / (hi.bitsPerPixel - lo.bitsPerPixel);
    return static_cast<int>(std::lround(lo.quality + t * (hi.quality - lo.quality)));
  }
  return last.quality;
}

}  // namespace

JpegRateControl::JpegRateControl(double targetBytes, int width, int height)
    : m_target(targetBytes), m_quality(kDefaultQuality) {
  if (m_target > 0 && width > 0 && height > 0) {
    double bitsPerPixel = m_target * 8.0 / (static_cast<double>(width) * height);
    m_quality = std::clamp(StartQuality(bitsPerPixel), kMinQuality, kMaxQuality);
  }
}

void JpegRateControl::Update(size_t producedBytes) {
  if (m_target <= 0 || producedBytes == 0) return;
  double ratio = static_cast<double>(producedBytes) / m_target;
  // Pictures a little under the target are kept: a step up near the top of the scale grows a
  // picture by more than the band is wide, and the quality would swing between two values.
  if (ratio >= 0.8 && ratio <= 1.1) return;
  int step = std::clamp(static_cast<int>(std::lround(std::fabs(std::log2(ratio)) * 10.0)), 1, 15);
  m_quality = std::clamp(ratio > 1 ? m_quality - step : m_quality + step, kMinQuality, kMaxQuality);
}

}  // namespace videolib
