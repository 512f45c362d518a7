// Small JPEG pictures for the decompressor tests, made with TurboJPEG: vertical stripes of 16
// columns over 16 rows, one MCU each at any subsampling.
#pragma once

#include <ce/types.h>
#include <turbojpeg.h>

#include <vector>

namespace filtertest {

struct Rgb {
  BYTE r, g, b;
};

inline const Rgb kStripeColours[] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}};
constexpr LONG kStripeWidth = 16;
constexpr LONG kJpegWidth = 64;
constexpr LONG kJpegHeight = 16;

// White, red, blue and black stripes (grey pictures keep only their brightness).
inline std::vector<BYTE> StripesJpeg(int subsampling) {
  std::vector<BYTE> rgb(static_cast<size_t>(kJpegWidth) * kJpegHeight * 3);
  for (LONG y = 0; y < kJpegHeight; ++y) {
    for (LONG x = 0; x < kJpegWidth; ++x) {
      const Rgb c = kStripeColours[x / kStripeWidth];
      BYTE* p = &rgb[(static_cast<size_t>(y) * kJpegWidth + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::vector<BYTE> result;
  if (tjCompress2(encoder, rgb.data(), kJpegWidth, kJpegWidth * 3, kJpegHeight, TJPF_RGB, &jpeg, &size, subsampling,
                  95, 0) == 0) {
    result.assign(jpeg, jpeg + size);
  }
  tjFree(jpeg);
  tjDestroy(encoder);
  return result;
}

}  // namespace filtertest
