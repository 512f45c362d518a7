// CColourConverter: the colour converter filter (CLSID_Colour) between the uncompressed formats
// of ce::PixelFormat, at the same picture size.
#pragma once

#include "VideoFormat.h"

#include <ce/dshow_base/CTransformFilter.h>
#include <ce/dshow_filters.h>

namespace ce {

class CColourConverter : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  // A picture of even width and height in one of the formats.
  HRESULT CheckInputType(const CMediaType* in) override;
  // Another format, the same picture size.
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // The other formats at the input's size and rate: YV12, RGB565, YUY2, UYVY, YVYU, RGB555.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  // A sample shorter than its picture is dropped.
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

 private:
  explicit CColourConverter(LPUNKNOWN outer);

  // Set while connecting (the filter is stopped) and read by Transform on the streaming thread;
  // the connection types cannot change while the filter is active.
  VideoFormat m_in;
  VideoFormat m_out;
  PixelFormat m_inFormat = PixelFormat::YUY2;
  PixelFormat m_outFormat = PixelFormat::YUY2;
};

}  // namespace ce
