// CMjpegDecompressor: JPEG pictures decoded with TurboJPEG.
#include "CMjpegDecompressor.h"

#include <ce/dshow_filters.h>
#include <turbojpeg.h>

#include <array>
#include <new>

namespace ce {

namespace {

// JPEG (JFIF) samples are full range; YUY2 has Y 16-235 and chroma 16-240.
struct RangeTables {
  // Maps full-range luma onto 16-235 with rounding. For example, v=0 gives 16, v=128 gives
  // 16+28159/255=126, and v=255 gives 16+55972/255=235.
  std::array<BYTE, 256> luma;
  std::array<BYTE, 256> chroma;
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = static_cast<BYTE>(16 + (v * 219 + 127) / 255);
      // Chroma is centred on 128, scaled by 224/255 and rounded away from zero. For example, v=0
      // gives c=-28672 and (-28799)/255=-112, so 16; v=255 gives 28575/255=112, so 240; v=128
      // stays 128.
      const int c = (v - 128) * 224;
      chroma[v] = static_cast<BYTE>(128 + (c + (c >= 0 ? 127 : -127)) / 255);
    }
  }
};

// The function-local static builds the tables once, on first use, and C++ makes that first
// initialisation safe across threads.
const RangeTables& Ranges() {
  static const RangeTables tables;
  return tables;
}

// Checks the subtype only; any picture size passes, odd ones included.
bool IsMjpeg(const CMediaType* type, VideoFormat* format) {
  return type != nullptr && ReadVideoType(*type, format) && format->subtype == MEDIASUBTYPE_MJPG;
}

bool IsOutput(const CMediaType* type, VideoFormat* format) {
  if (type == nullptr || !ReadVideoType(*type, format)) return false;
  // YUY2 needs an even width because each pixel pair shares one chroma sample; RGB565 takes any
  // width.
  if (format->subtype == MEDIASUBTYPE_YUY2) return (format->width & 1) == 0;
  return format->subtype == MEDIASUBTYPE_RGB565;
}

}  // namespace

CMjpegDecompressor::CMjpegDecompressor(LPUNKNOWN outer)
    : CTransformFilter(NAME("MJPEG decompressor"), outer, CLSID_MjpegDec) {}

CMjpegDecompressor::~CMjpegDecompressor() {
  // The handle exists only if Transform has created it.
  if (m_decoder != nullptr) tjDestroy(static_cast<tjhandle>(m_decoder));
}

CUnknown* WINAPI CMjpegDecompressor::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CMjpegDecompressor(outer);
  if (filter == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return filter;
}

HRESULT CMjpegDecompressor::CheckInputType(const CMediaType* in) {
  VideoFormat format;
  return IsMjpeg(in, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegDecompressor::CheckTransform(const CMediaType* in, const CMediaType* out) {
  VideoFormat inFormat, outFormat;
  if (!IsMjpeg(in, &inFormat) || !IsOutput(out, &outFormat)) return VFW_E_TYPE_NOT_ACCEPTED;
  return inFormat.SamePicture(outFormat) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMjpegDecompressor::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  VideoFormat in;
  // Offers nothing until the input pin carries an MJPEG type.
  if (!IsMjpeg(&m_pInput->CurrentMediaType(), &in)) return VFW_S_NO_MORE_ITEMS;
  const bool evenWidth = (in.width & 1) == 0;
  // An odd width moves every position up by one, so YUY2 is never offered. For example, at width
  // 641, position 0 becomes 1 (RGB565) and position 1 becomes 2 (no more items).
  if (!evenWidth) ++position;  // no YUY2 for odd widths
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  VideoFormat out = in;
  out.subtype = position == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB565;
  out.bottomUp = false;
  *type = MakeVideoType(out);
  return type->IsValid() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMjpegDecompressor::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  VideoFormat format;
  if (direction == PINDIR_INPUT) {
    if (!IsMjpeg(type, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    m_in = format;
  } else {
    if (!IsOutput(type, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    m_out = format;
  }
  return S_OK;
}

HRESULT CMjpegDecompressor::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Each buffer holds one output image at the negotiated format, and two buffers are requested.
  const LONG bytes = ImageBytes(m_out);
  return ce::SetBufferProperties(allocator, *request, bytes, 2);
}

HRESULT CMjpegDecompressor::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* jpeg = nullptr;
  BYTE* target = nullptr;
  if (FAILED(in->GetPointer(&jpeg)) || FAILED(out->GetPointer(&target))) return E_POINTER;
  const LONG size = in->GetActualDataLength();
  const LONG outBytes = ImageBytes(m_out);
  // The output size is checked before the input is looked at, so a small buffer is reported as an
  // error even when the sample is empty.
  if (out->GetSize() < outBytes) return VFW_E_BUFFER_OVERFLOW;
  if (size <= 0) return S_FALSE;
  // The decoder is created lazily on the streaming thread at the first sample and then kept until
  // the filter is destroyed.
  if (m_decoder == nullptr) {
    m_decoder = tjInitDecompress();
    if (m_decoder == nullptr) return E_OUTOFMEMORY;
  }
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  // Only the header is read here, to get the size, subsampling and colourspace; a header that does
  // not parse drops the sample.
  if (tjDecompressHeader3(static_cast<tjhandle>(m_decoder), jpeg, static_cast<unsigned long>(size), &width,
                          &height, &subsampling, &colourspace) != 0) {
    return S_FALSE;
  }
  // A picture whose size differs from the negotiated input, such as a camera frame at another
  // resolution, is dropped and never scaled.
  if (width != m_in.width || height != m_in.height) return S_FALSE;
  // The YUY2 path always writes top-down rows; only the RGB565 path honours the output's bottomUp
  // flag.
  const bool decoded = m_out.subtype == MEDIASUBTYPE_YUY2 ? DecodeToYuy2(jpeg, size, target, colourspace, subsampling)
                                                          : DecodeToRgb565(jpeg, size, target, m_out.bottomUp);
  if (!decoded) return S_FALSE;
  return out->SetActualDataLength(outBytes);
}

bool CMjpegDecompressor::DecodeToYuy2(const BYTE* jpeg, LONG size, BYTE* target, int colourspace,
                                      int subsampling) {
  const int w = m_in.width, h = m_in.height;
  // Any colourspace other than YCbCr or grey, such as RGB, CMYK or YCCK, cannot be read as luma
  // and chroma planes directly.
  if (colourspace != TJCS_YCbCr && colourspace != TJCS_GRAY) {
    // An RGB or CMYK picture: through RGB565, which the colour converter takes to YUY2.
    m_planes.resize(static_cast<size_t>(w) * h * 2);
    if (!DecodeToRgb565(jpeg, size, m_planes.data(), false)) return false;
    return ConvertPicture(m_planes.data(), PixelFormat::RGB565, false, target, PixelFormat::YUY2, false, w, h);
  }
  // A grey picture has only a luma plane, so the chroma planes get null pointers and zero sizes.
  const bool grey = colourspace == TJCS_GRAY || subsampling == TJSAMP_GRAY;
  // Gives the chroma plane size for the subsampling. For example, 4:2:0 at 640x480 gives 320x240.
  const int cw = grey ? 0 : tjPlaneWidth(1, w, subsampling);
  const int ch = grey ? 0 : tjPlaneHeight(1, h, subsampling);
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  const size_t chromaBytes = static_cast<size_t>(cw) * ch;
  // The three planes are packed one after another: Y, then Cb, then Cr.
  m_planes.resize(lumaBytes + 2 * chromaBytes);
  unsigned char* planes[3] = {m_planes.data(), grey ? nullptr : m_planes.data() + lumaBytes,
                              grey ? nullptr : m_planes.data() + lumaBytes + chromaBytes};
  int strides[3] = {w, cw, cw};
  auto* decoder = static_cast<tjhandle>(m_decoder);
  // A warning (TJERR_WARNING) still leaves a usable, possibly damaged picture, so only real errors
  // drop the sample.
  if (tjDecompressToYUVPlanes(decoder, jpeg, static_cast<unsigned long>(size), planes, w, strides, h, 0) != 0 &&
      tjGetErrorCode(decoder) != TJERR_WARNING) {
    return false;
  }
  const RangeTables& ranges = Ranges();
  // Each pixel pair takes the chroma sample under its first pixel, whatever the subsampling.
  std::vector<int> column(static_cast<size_t>(w / 2));
  // Pair i reads chroma column 2i*cw/w. At w=640 and i=5, cw=320 (4:2:0) gives column 5, cw=640
  // (4:4:4) gives 10, and cw=160 (4:1:1) gives 2.
  for (int i = 0; i < w / 2; ++i) column[i] = grey ? 0 : (2 * i * cw) / w;
  for (int y = 0; y < h; ++y) {
    const BYTE* luma = planes[0] + static_cast<size_t>(y) * w;
    BYTE* row = target + static_cast<size_t>(y) * w * 2;
    if (grey) {
      for (int x = 0; x < w; ++x) {
        row[2 * x] = ranges.luma[luma[x]];
        // A chroma value of 128 is neutral, so grey stays grey; luma is still mapped to the
        // limited range.
        row[2 * x + 1] = 128;
      }
      continue;
    }
    // The chroma row scales with the plane heights. For example, with h=480 and ch=240, row y=3
    // reads chroma row 1.
    const size_t chromaRow = static_cast<size_t>((y * ch) / h) * cw;
    const BYTE* cb = planes[1] + chromaRow;
    const BYTE* cr = planes[2] + chromaRow;
    for (int i = 0; i < w / 2; ++i) {
      // YUY2 stores each pair as Y0, Cb, Y1, Cr.
      BYTE* pair = row + 4 * i;
      pair[0] = ranges.luma[luma[2 * i]];
      pair[1] = ranges.chroma[cb[column[i]]];
      pair[2] = ranges.luma[luma[2 * i + 1]];
      pair[3] = ranges.chroma[cr[column[i]]];
    }
  }
  return true;
}

bool CMjpegDecompressor::DecodeToRgb565(const BYTE* jpeg, LONG size, BYTE* target, bool bottomUp) {
  const int w = m_in.width, h = m_in.height;
  // Scratch buffer of three bytes per pixel with packed rows, so the pitch is w*3 with no padding.
  m_rgb.resize(static_cast<size_t>(w) * h * 3);
  auto* decoder = static_cast<tjhandle>(m_decoder);
  if (tjDecompress2(decoder, jpeg, static_cast<unsigned long>(size), m_rgb.data(), w, w * 3, h, TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(decoder) != TJERR_WARNING) {
    return false;
  }
  // Output rows are padded to whole DWORDs. For example, w=3 needs 6 bytes of data, and
  // WIDTHBYTES(48) gives 8.
  const size_t stride = WIDTHBYTES(static_cast<DWORD>(w) * 16);
  for (int y = 0; y < h; ++y) {
    const BYTE* s = m_rgb.data() + static_cast<size_t>(y) * w * 3;
    // For a bottom-up output, source row 0 is written to the last output row.
    const int row = bottomUp ? h - 1 - y : y;
    BYTE* t = target + static_cast<size_t>(row) * stride;
    for (int x = 0; x < w; ++x, s += 3) {
      // Keeps the top 5 bits of red, 6 of green and 5 of blue. For example, (255,128,0) gives
      // 0xF800|0x0400|0, which is 0xFC00.
      const WORD word = static_cast<WORD>(((s[0] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[2] >> 3));
      // Written little-endian: the low byte comes first.
      t[2 * x] = static_cast<BYTE>(word);
      t[2 * x + 1] = static_cast<BYTE>(word >> 8);
    }
  }
  return true;
}

}  // namespace ce
