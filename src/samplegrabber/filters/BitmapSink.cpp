// CBitmapSink: RGB565 samples into a GDI bitmap for the video window, paced to the frame rate.
#include "BitmapSink.h"

#include <algorithm>
#include <limits>
#include <new>

#include "FormatConverter.h"
#include "Log.h"
#include "Profiler.h"
#include "Util.h"

namespace {

// The longest a sample is held back, whatever the type's frame time says.
constexpr LONGLONG kMaxPacingWaitMs = 5000;
// The shortest spacing of samples.
constexpr LONGLONG kMinPacingMs = 1;

void WaitOrWake(HANDLE wake, DWORD milliseconds) { WaitForSingleObject(wake, milliseconds); }

std::atomic<PacingWait> g_pacingWait{&WaitOrWake};

// The bitmap height's magnitude (a negative height is a top-down picture).
LONG AbsHeight(LONG height) {
  if (height == std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::max();
  return height < 0 ? -height : height;
}

std::string GuidName(const GUID& guid) {
  wchar_t text[64];
  return Util::ApiStringToCp1251(GuidToText(text, guid));
}

}  // namespace

void SetBitmapSinkPacingWait(PacingWait wait) { g_pacingWait.store(wait != nullptr ? wait : &WaitOrWake); }

// ---- Input pin ----------------------------------------------------------------------------------

CBitmapSinkInputPin::CBitmapSinkInputPin(CBitmapSink* filter, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin(NAME("Bitmap sink input pin"), filter, lock, phr, L"Input") {}

CBitmapSinkInputPin::~CBitmapSinkInputPin() { ReleaseFrame(); }

HRESULT CBitmapSinkInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  LOGV("Bitmap sink media check: type - %s, subtype - %s, format - %s", GuidName(type->majortype),
       GuidName(type->subtype), GuidName(type->formattype));
  // The block is read below and by Receive, so a VideoInfo type must carry a whole one.
  if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB565 ||
      type->formattype != FORMAT_VideoInfo || type->pbFormat == nullptr ||
      type->cbFormat < sizeof(VIDEOINFOHEADER)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  // A type without a frame time has no rate: shown as 0 fps.
  const LONGLONG fps = info->AvgTimePerFrame != 0 ? 10000000LL / info->AvgTimePerFrame : 0;
  const std::string video = Util::StringUtil::format("%dx%d, %d fps", static_cast<int>(info->bmiHeader.biWidth),
                                                     static_cast<int>(AbsHeight(info->bmiHeader.biHeight)),
                                                     static_cast<int>(fps));
  LOGI("Selected capturer media type - %s, subtype - %s, format - %s, video - %s", GuidName(type->majortype),
       GuidName(type->subtype), GuidName(type->formattype), video);
  return S_OK;
}

STDMETHODIMP CBitmapSinkInputPin::Receive(IMediaSample* pSample) {
  // Refuses samples while stopped or flushing.
  HRESULT hr = CRenderedInputPin::Receive(pSample);
  if (hr != S_OK) return hr;

  AM_MEDIA_TYPE mediaType{};
  if (!CHECK_COM(ConnectionMediaType(&mediaType))) return E_FAIL;
  if (!CHECK(mediaType.pbFormat)) {
    FreeMediaType(mediaType);
    return E_FAIL;
  }
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mediaType.pbFormat);
  const LONG w = info->bmiHeader.biWidth;
  const LONG h = AbsHeight(info->bmiHeader.biHeight);
  if (w != width || h != height) ResizeFrame(w, h);

  CHECK_COM(ConvertData(&mediaType, mediaType.subtype, pSample, buffer, false));
  if (frameBitmap != nullptr && !buffer.empty()) {
    SetBitmapBits(frameBitmap, static_cast<DWORD>(buffer.size()), buffer.data());
  }

  const FrameCallback frameCallback = callback.load();
  if (frameCallback != nullptr) frameCallback(frameDC, frameBitmap, w, h);

  Pace(info->AvgTimePerFrame);
  FreeMediaType(mediaType);
  return S_OK;
}

void CBitmapSinkInputPin::ResizeFrame(LONG w, LONG h) {
  ReleaseFrame();
  width = -1;
  height = -1;
  if (w > 0 && h > 0) {
    HDC screen = GetDC(NULL);
    if (CHECK_API(screen != NULL)) {
      frameDC = CreateCompatibleDC(screen);
      CHECK_API(frameDC != NULL);
      frameBitmap = CreateCompatibleBitmap(screen, w, h);
      CHECK_API(frameBitmap != NULL);
      ReleaseDC(NULL, screen);
    }
    // The DC's own placeholder bitmap that this replaces needs no deleting.
    if (frameDC != nullptr && frameBitmap != nullptr) CHECK_API(SelectObject(frameDC, frameBitmap) != NULL);
  }
  width = w;
  height = h;
}

void CBitmapSinkInputPin::ReleaseFrame() {
  if (frameDC != nullptr) {
    CHECK_API(DeleteDC(frameDC));
    frameDC = nullptr;
  }
  if (frameBitmap != nullptr) {
    CHECK_API(DeleteObject(frameBitmap));
    frameBitmap = nullptr;
  }
}

// Samples leave at least one frame time apart, counted from when the previous one left; the
// first leaves at once. Time lost upstream is not made up. A frame time below 1 ms (or none) is
// paced as 1 ms: unpaced, the frames would flood the UI thread's queue and starve its input.
void CBitmapSinkInputPin::Pace(REFERENCE_TIME avgTimePerFrame) {
  const LONGLONG frame = std::max<LONGLONG>(avgTimePerFrame / 10000, kMinPacingMs);
  const DWORD now = static_cast<DWORD>(GetTickMs());
  if (lastTime != 0) {
    const DWORD elapsed = now - lastTime;  // modulo 2^32, like the clock word
    if (static_cast<LONGLONG>(elapsed) < frame) {
      g_pacingWait.load()(wake, static_cast<DWORD>(std::min(frame - static_cast<LONGLONG>(elapsed), kMaxPacingWaitMs)));
    }
  }
  lastTime = static_cast<DWORD>(GetTickMs());
}

STDMETHODIMP CBitmapSinkInputPin::BeginFlush() {
  wake.Set();
  return CRenderedInputPin::BeginFlush();
}

STDMETHODIMP CBitmapSinkInputPin::EndFlush() {
  wake.Reset();
  return CRenderedInputPin::EndFlush();
}

HRESULT CBitmapSinkInputPin::Active() {
  wake.Reset();
  return CRenderedInputPin::Active();
}

HRESULT CBitmapSinkInputPin::Inactive() {
  wake.Set();
  return CRenderedInputPin::Inactive();
}

// ---- Filter -------------------------------------------------------------------------------------

CBitmapSink::CBitmapSink(HRESULT* phr) : CBaseFilter(NAME("Bitmap sink"), nullptr, &m_lock, CLSID_BitmapSink, phr) {
  HRESULT hr = S_OK;
  m_pin = new (std::nothrow) CBitmapSinkInputPin(this, &m_lock, &hr);
  if (m_pin == nullptr) hr = E_OUTOFMEMORY;
  if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CBitmapSink::~CBitmapSink() { delete m_pin; }

CBasePin* CBitmapSink::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

HRESULT CBitmapSink::SetCallback(FrameCallback callback) {
  if (m_pin == nullptr) return E_FAIL;
  m_pin->SetCallback(callback);
  return S_OK;
}

CBitmapSink* CreateBitmapSink() {
  HRESULT hr = S_OK;
  auto* sink = new (std::nothrow) CBitmapSink(&hr);
  if (sink == nullptr) return nullptr;
  if (FAILED(hr)) {
    delete sink;
    return nullptr;
  }
  sink->NonDelegatingAddRef();
  return sink;
}
