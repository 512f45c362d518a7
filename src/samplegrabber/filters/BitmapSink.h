// The bitmap sink: the playback renderer that puts each RGB565 sample into a screen-compatible
// bitmap, hands it to a frame callback and paces the stream to the frame rate.
#pragma once

#include <ce/dshow_base.h>
#include <ce/gdi.h>

#include <atomic>
#include <vector>

// {0923D6A2-5C3C-423D-A241-2B7AED087CE9}
DEFINE_GUID(CLSID_BitmapSink, 0x0923D6A2, 0x5C3C, 0x423D, 0xA2, 0x41, 0x2B, 0x7A, 0xED, 0x08, 0x7C, 0xE9);

// Runs on the streaming thread after each sample went into frameBitmap (selected into frameDC),
// with the picture size.
typedef void (*FrameCallback)(HDC frameDC, HBITMAP frameBitmap, int width, int height);

// How the sink holds the streaming thread back between samples: waits up to milliseconds, or
// until wake is set (a stop or a flush). Tests install their own to see the requested waits;
// null restores the default.
typedef void (*PacingWait)(HANDLE wake, DWORD milliseconds);
void SetBitmapSinkPacingWait(PacingWait wait);

class CBitmapSink;

class CBitmapSinkInputPin : public CRenderedInputPin {
 public:
  CBitmapSinkInputPin(CBitmapSink* filter, CCritSec* lock, HRESULT* phr);
  // Deletes the frame's device context and bitmap.
  ~CBitmapSinkInputPin() override;

  // MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo only (VFW_E_INVALID_MEDIA_TYPE).
  HRESULT CheckMediaType(const CMediaType* type) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

  // Stop and flush wake a pacing wait, so that they never wait for it.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  void SetCallback(FrameCallback frameCallback) { callback = frameCallback; }

 private:
  // Makes frameDC and frameBitmap of the given size (none for an empty size) in place of the old.
  void ResizeFrame(LONG w, LONG h);
  // Deletes frameDC, then frameBitmap (a bitmap still selected into a DC cannot be deleted).
  void ReleaseFrame();
  void Pace(REFERENCE_TIME avgTimePerFrame);

  // Set before the graph runs (UI thread), read by Receive (streaming thread).
  std::atomic<FrameCallback> callback{nullptr};
  // The frame: made, filled and re-made by Receive on the streaming thread; the UI thread paints
  // from it after the callback's notice, unguarded (GDI handles are validated).
  HDC frameDC = nullptr;
  HBITMAP frameBitmap = nullptr;
  LONG width = -1;
  LONG height = -1;
  // Tick-clock milliseconds when the previous sample left Receive; 0 before the first.
  DWORD lastTime = 0;
  std::vector<BYTE> buffer;
  // Manual reset. Set by Inactive and BeginFlush (control thread) to cut a pacing wait short;
  // cleared by Active and EndFlush before streaming resumes.
  CAMEvent wake{TRUE};
};

class CBitmapSink : public CBaseFilter {
 public:
  explicit CBitmapSink(HRESULT* phr);
  ~CBitmapSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  // Stores the callback in the pin; E_FAIL without a pin. Called before the graph runs.
  HRESULT SetCallback(FrameCallback callback);

 private:
  CCritSec m_lock;  // the filter lock
  CBitmapSinkInputPin* m_pin = nullptr;
};

// A new sink with its pin and one reference for the caller; null when it cannot be made.
CBitmapSink* CreateBitmapSink();
