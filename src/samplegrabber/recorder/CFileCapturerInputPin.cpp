// The recording renderer's input pin: media type agreement and sample delivery.
#include "CFileCapturerInputPin.h"

#include <Config.h>
#include <Log.h>
#include <Util.h>

#include <cstdlib>

#include "CFileCapturer.h"
#include "CFileCapturerFilter.h"

namespace {

// The subtypes the writer converts, with the built-in setting that enables each.
struct AllowedFormat {
  const GUID* subtype;
  const char* setting;
  bool byDefault;
};
// Only the subtypes listed here can ever be accepted. The packed 4:2:2 layouts default to off,
// while YV12 and the two 16-bit RGB formats default to on.
const AllowedFormat kAllowedFormats[] = {
    {&MEDIASUBTYPE_YUY2, "SYS/Encoder/AllowedFormats/YUY2", false},
    {&MEDIASUBTYPE_YVYU, "SYS/Encoder/AllowedFormats/YVYU", false},
    {&MEDIASUBTYPE_UYVY, "SYS/Encoder/AllowedFormats/UYVY", false},
    {&MEDIASUBTYPE_YV12, "SYS/Encoder/AllowedFormats/YV12", true},
    {&MEDIASUBTYPE_RGB565, "SYS/Encoder/AllowedFormats/RGB565", true},
    {&MEDIASUBTYPE_RGB555, "SYS/Encoder/AllowedFormats/RGB555", true},
};

// Used only to produce the readable GUID names for the media-check log lines.
std::string GuidName(const GUID& guid) {
  wchar_t buffer[64];
  return Util::ApiStringToCp1251(GuidToText(buffer, guid));
}

// Returns at the first match, so for example YV12 with its setting absent gives true and YUY2 with
// its setting absent gives false. A subtype that is not listed reaches the final false without
// reading any setting.
bool SubtypeAllowed(const GUID& subtype) {
  for (const AllowedFormat& format : kAllowedFormats) {
    // The setting is read only for the subtype at hand.
    if (subtype == *format.subtype) return GetConfigValue(format.setting, format.byDefault);
  }
  return false;
}

}  // namespace

CFileCapturerInputPin::CFileCapturerInputPin(CFileCapturer* capturer_, CFileCapturerFilter* filter,
                                             CCritSec* filterLock, CCritSec* receiveLock_,
                                             HRESULT* phr)
    : CRenderedInputPin(NAME("CFileCapturerInputPin"), filter, filterLock, phr, L"Input"),
      capturer(capturer_),
      receiveLock(receiveLock_) {}

HRESULT CFileCapturerInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  const std::string major = GuidName(type->majortype);
  const std::string sub = GuidName(type->subtype);
  const std::string format = GuidName(type->formattype);
  LOGV("Capturer media check: type - %s, subtype - %s, format - %s", major, sub, format);

  if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo ||
      !SubtypeAllowed(type->subtype)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  // The size check comes before the cast below, so that reading bmiHeader never goes past the
  // format block.
  if (type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  LONG w = info->bmiHeader.biWidth;
  // A negative biHeight marks a top-down bitmap, so only the magnitude is tested.
  LONG h = std::labs(info->bmiHeader.biHeight);
  // The conversions and the stamps work on whole 2 x 2 chroma blocks: an odd size would have
  // them write one chroma row or column past the planes.
  if (w <= 0 || h <= 0 || (w & 1) != 0 || (h & 1) != 0) {
    LOGI("Capturer media type refused: picture size %dx%d is not even", w, h);
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  // The swap only changes the logged size; the even-size check above has already run on the size
  // as delivered.
  if (CFileCapturer::IsFrameTransposed()) std::swap(w, h);
  // AvgTimePerFrame is counted in 100-ns units, so 333333 gives 30 fps. A zero value logs 0 fps
  // instead of dividing by zero.
  const LONGLONG fps = info->AvgTimePerFrame != 0 ? 10000000LL / info->AvgTimePerFrame : 0;
  const std::string video = Util::StringUtil::format("%dx%d, %d fps", w, h, static_cast<int>(fps));
  LOGI("Selected capturer media type - %s, subtype - %s, format - %s, video - %s", major, sub,
       format, video);
  return S_OK;
}

// Taking the receive lock serialises delivery with whatever else holds it while a file changes.
STDMETHODIMP CFileCapturerInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(receiveLock);
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Any result from the base class other than S_OK is passed back, and the sample is not written.
  if (hr != S_OK) return hr;
  // Returning S_OK lets upstream keep delivering while no file is open.
  if (!capturer->IsFileOpen()) return S_OK;
  return capturer->Write(sample);
}
