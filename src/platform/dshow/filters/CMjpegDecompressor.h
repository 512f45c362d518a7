// CMjpegDecompressor: the MJPEG decompressor filter (CLSID_MjpegDec), each sample one JPEG picture,
// to YUY2 (limited range) or RGB565 at the same size.
#pragma once

#include "VideoFormat.h"

#include <ce/dshow_base/CTransformFilter.h>

#include <vector>

namespace ce {

class CMjpegDecompressor : public CTransformFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CMjpegDecompressor() override;

  HRESULT CheckInputType(const CMediaType* in) override;
  // YUY2 (even widths) or RGB565 of the input's size.
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // YUY2 then top-down RGB565.
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  // A picture that does not decode, or decodes to another size, is dropped (S_FALSE): a camera's
  // damaged frame must not end the stream.
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

 private:
  explicit CMjpegDecompressor(LPUNKNOWN outer);
  bool DecodeToYuy2(const BYTE* jpeg, LONG size, BYTE* target, int colourspace, int subsampling);
  bool DecodeToRgb565(const BYTE* jpeg, LONG size, BYTE* target, bool bottomUp);

  // Formats: set while connecting (stopped), read by Transform. The decoder handle and the
  // scratch buffers belong to Transform, which runs under the filter's receive lock.
  VideoFormat m_in;
  VideoFormat m_out;
  void* m_decoder = nullptr;  // tjhandle, made on the first sample
  std::vector<BYTE> m_planes;
  std::vector<BYTE> m_rgb;
};

}  // namespace ce
