// VideoFormat: what the platform filters need of a video media type, and the types they offer.
#pragma once

#include <ce/dshow_base/CMediaType.h>

namespace ce {

struct VideoFormat {
  GUID subtype = GUID_NULL;
  LONG width = 0;
  LONG height = 0;        // rows, always positive
  bool bottomUp = false;  // RGB with a positive biHeight; YUV and MJPEG are top row first
  REFERENCE_TIME avgTimePerFrame = 0;

  bool operator==(const VideoFormat& other) const {
    return subtype == other.subtype && width == other.width && height == other.height &&
           bottomUp == other.bottomUp && avgTimePerFrame == other.avgTimePerFrame;
  }
  bool SamePicture(const VideoFormat& other) const { return width == other.width && height == other.height; }
};

bool IsRgbSubtype(REFGUID subtype);
WORD BitCountOfSubtype(REFGUID subtype);
// The largest sample of the format: the picture (16-bit rows padded to 4 bytes), or for MJPEG
// two bytes per pixel.
LONG ImageBytes(const VideoFormat& format);

// MEDIATYPE_Video, FORMAT_VideoInfo with a VIDEOINFOHEADER: RGB565 as BI_BITFIELDS followed by its
// three masks, RGB555 as BI_RGB, the others by their FOURCC; negative biHeight for top-down RGB.
// MJPEG samples are of variable size.
CMediaType MakeVideoType(const VideoFormat& format);
// False unless the type is MEDIATYPE_Video / FORMAT_VideoInfo with a full VIDEOINFOHEADER and a
// picture of some size.
bool ReadVideoType(const AM_MEDIA_TYPE& type, VideoFormat* format);

// Asks the allocator for at least minBuffers buffers of at least bytes each (keeping larger
// requests of the downstream pin); fails when the allocator grants smaller buffers.
HRESULT SetBufferProperties(IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& request, LONG bytes,
                            LONG minBuffers);

}  // namespace ce
