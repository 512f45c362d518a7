// VideoFormat: media types of the platform filters.
#include "VideoFormat.h"

#include <cstdlib>

namespace ce {

// The four RGB subtypes: only these get a negative biHeight when top-down and BI_RGB or
// BI_BITFIELDS compression.
bool IsRgbSubtype(REFGUID subtype) {
  return subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB24 ||
         subtype == MEDIASUBTYPE_RGB32;
}

// Any subtype not named here, such as packed 4:2:2, RGB565 or RGB555, counts as 16 bits per pixel.
WORD BitCountOfSubtype(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_YV12) return 12;
  if (subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  return 16;
}

LONG ImageBytes(const VideoFormat& format) {
  if (format.subtype == MEDIASUBTYPE_YV12) return format.width * format.height * 3 / 2;
  if (format.subtype == MEDIASUBTYPE_MJPG) return format.width * format.height * 2;
  // Other formats use rows padded to 4 bytes: RGB24 at width 3 has 72 bits, and WIDTHBYTES makes
  // that 12 bytes rather than 9.
  return static_cast<LONG>(WIDTHBYTES(static_cast<DWORD>(format.width) * BitCountOfSubtype(format.subtype))) *
         format.height;
}

CMediaType MakeVideoType(const VideoFormat& format) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&format.subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  type.SetTemporalCompression(FALSE);
  const bool masks = format.subtype == MEDIASUBTYPE_RGB565;
  const ULONG length = sizeof(VIDEOINFOHEADER) + (masks ? SIZE_MASKS : 0);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(length));
  // A failed allocation gives back a default CMediaType instead of a half-filled one.
  if (info == nullptr) return CMediaType();
  const LONG bytes = ImageBytes(format);
  info->AvgTimePerFrame = format.avgTimePerFrame;
  // Bits per second: 640x480 YUY2 is 614400 bytes, which at 333333 units per frame gives about
  // 147.5 million. A zero frame time leaves dwBitRate unset and avoids dividing by zero.
  if (format.avgTimePerFrame > 0) {
    info->dwBitRate = static_cast<DWORD>(static_cast<LONGLONG>(bytes) * 8 * UNITS / format.avgTimePerFrame);
  }
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = format.width;
  bmi.biHeight = IsRgbSubtype(format.subtype) && !format.bottomUp ? -format.height : format.height;
  bmi.biPlanes = 1;
  bmi.biBitCount = BitCountOfSubtype(format.subtype);
  bmi.biCompression = masks ? BI_BITFIELDS : IsRgbSubtype(format.subtype) ? BI_RGB : format.subtype.Data1;
  bmi.biSizeImage = static_cast<DWORD>(bytes);
  if (masks) {
    // The three DWORD masks sit right after the header, in the SIZE_MASKS bytes added to length.
    DWORD* bitMasks = reinterpret_cast<DWORD*>(info + 1);
    bitMasks[0] = 0xF800;
    bitMasks[1] = 0x07E0;
    bitMasks[2] = 0x001F;
  }
  if (format.subtype == MEDIASUBTYPE_MJPG) {
    type.SetVariableSize();
  } else {
    type.SetSampleSize(static_cast<ULONG>(bytes));
  }
  return type;
}

bool ReadVideoType(const AM_MEDIA_TYPE& type, VideoFormat* format) {
  if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo) return false;
  if (type.cbFormat < sizeof(VIDEOINFOHEADER) || type.pbFormat == nullptr) return false;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  const BITMAPINFOHEADER& bmi = info->bmiHeader;
  // 0x80000000 is refused because labs cannot negate it.
  if (bmi.biWidth <= 0 || bmi.biHeight == 0 || bmi.biHeight == LONG(0x80000000)) return false;
  format->subtype = type.subtype;
  format->width = bmi.biWidth;
  format->height = std::labs(bmi.biHeight);
  format->bottomUp = IsRgbSubtype(type.subtype) && bmi.biHeight > 0;
  format->avgTimePerFrame = info->AvgTimePerFrame;
  return true;
}

HRESULT SetBufferProperties(IMemAllocator* allocator, const ALLOCATOR_PROPERTIES& request, LONG bytes,
                            LONG minBuffers) {
  ALLOCATOR_PROPERTIES wanted = request;
  // Only raises the downstream request to our minimum count and size, and never shrinks it.
  if (wanted.cBuffers < minBuffers) wanted.cBuffers = minBuffers;
  if (wanted.cbBuffer < bytes) wanted.cbBuffer = bytes;
  if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed yet grant smaller buffers than a frame needs.
  return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

}  // namespace ce
