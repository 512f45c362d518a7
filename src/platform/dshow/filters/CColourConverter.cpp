// CColourConverter: type negotiation and the per-sample conversion.
#include "CColourConverter.h"

#include <new>

namespace ce {

namespace {

// GetMediaType offers these in this order and skips the input's own format. For example, an RGB565
// input gives position 0 YV12, 1 YUY2, 2 UYVY, 3 YVYU and 4 RGB555.
constexpr PixelFormat kOutputOrder[] = {PixelFormat::YV12, PixelFormat::RGB565, PixelFormat::YUY2,
                                        PixelFormat::UYVY, PixelFormat::YVYU,   PixelFormat::RGB555};

// Succeeds only for a readable video type whose subtype maps to a PixelFormat, with even width and
// height, and whose header bit count matches the subtype. Callers read format and pixels only when
// it returns true.
bool Convertible(const CMediaType* type, VideoFormat* format, PixelFormat* pixels) {
  if (type == nullptr || !ReadVideoType(*type, format) || !PixelFormatOfSubtype(format->subtype, pixels)) {
    return false;
  }
  // The OR of the two sizes has its low bit set when either one is odd. For example, 640x481 gives
  // 481, which is odd, so the type is refused.
  if ((format->width | format->height) & 1) return false;
  // Reads biBitCount straight from the raw format block, so a header whose bit count disagrees
  // with the subtype is refused.
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  return info->bmiHeader.biBitCount == BitCountOfSubtype(format->subtype);
}

}  // namespace

CColourConverter::CColourConverter(LPUNKNOWN outer)
    : CTransformFilter(NAME("Colour converter"), outer, CLSID_Colour) {}

CUnknown* WINAPI CColourConverter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CColourConverter(outer);
  if (filter == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return filter;
}

// Accepts the input only when Convertible succeeds, so only even-sized pictures in a known pixel
// format get through; the parsed format is discarded here and parsed again in SetMediaType.
HRESULT CColourConverter::CheckInputType(const CMediaType* in) {
  VideoFormat format;
  PixelFormat pixels;
  return Convertible(in, &format, &pixels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourConverter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  VideoFormat inFormat, outFormat;
  PixelFormat inPixels, outPixels;
  if (!Convertible(in, &inFormat, &inPixels) || !Convertible(out, &outFormat, &outPixels)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Converting a format to itself is refused, and so is any change of picture size; each
  // connection really converts.
  if (inPixels == outPixels || !inFormat.SamePicture(outFormat)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CColourConverter::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  VideoFormat in;
  PixelFormat inPixels;
  // Outputs come from the input pin's current type. While that type is not convertible, for
  // example before the input connects, nothing is offered.
  if (!Convertible(&m_pInput->CurrentMediaType(), &in, &inPixels)) return VFW_S_NO_MORE_ITEMS;
  int index = 0;
  for (PixelFormat candidate : kOutputOrder) {
    if (candidate == inPixels) continue;
    // Only candidates that were not skipped are counted. With a YUY2 input, position 4 is RGB555
    // and position 5 runs off the end, giving VFW_S_NO_MORE_ITEMS.
    if (index++ != position) continue;
    VideoFormat out = in;
    out.subtype = SubtypeOfPixelFormat(candidate);
    // Every offered output is top-down, whatever the input's orientation.
    out.bottomUp = false;
    *type = MakeVideoType(out);
    // An invalid type is taken to mean that its format block could not be allocated.
    return type->IsValid() ? S_OK : E_OUTOFMEMORY;
  }
  return VFW_S_NO_MORE_ITEMS;
}

HRESULT CColourConverter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  VideoFormat format;
  PixelFormat pixels;
  if (!Convertible(type, &format, &pixels)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Any direction other than input is stored as the output format.
  if (direction == PINDIR_INPUT) {
    m_in = format;
    m_inFormat = pixels;
  } else {
    m_out = format;
    m_outFormat = pixels;
  }
  return S_OK;
}

HRESULT CColourConverter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Each buffer holds one output picture, and two buffers are requested.
  const LONG bytes = PictureBytes(m_outFormat, m_out.width, m_out.height);
  return ce::SetBufferProperties(allocator, *request, bytes, 2);
}

HRESULT CColourConverter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  if (FAILED(in->GetPointer(&source)) || FAILED(out->GetPointer(&target))) return E_POINTER;
  const LONG inBytes = PictureBytes(m_inFormat, m_in.width, m_in.height);
  const LONG outBytes = PictureBytes(m_outFormat, m_out.width, m_out.height);
  // An input shorter than one picture returns S_FALSE, so the sample is dropped and not treated as
  // an error.
  if (in->GetActualDataLength() < inBytes) return S_FALSE;
  if (out->GetSize() < outBytes) return VFW_E_BUFFER_OVERFLOW;
  // Passes the input's width and height for both sides; CheckTransform has already made sure that
  // the output shows the same picture.
  if (!ConvertPicture(source, m_inFormat, m_in.bottomUp, target, m_outFormat, m_out.bottomUp, m_in.width,
                      m_in.height)) {
    return E_UNEXPECTED;
  }
  return out->SetActualDataLength(outBytes);
}

}  // namespace ce
