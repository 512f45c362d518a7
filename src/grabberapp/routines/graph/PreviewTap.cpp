// The frame callbacks of a routine (the sample grabber's preview tap of a recording, the bitmap
// sink's frame of a playback) and the preview's switching off, by timer or button.
#include <cstdlib>

#include "AutoRotator.h"
#include "Config.h"
#include "FormatConverter.h"
#include "GpsPanel.h"
#include "Log.h"
#include "Profiler.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"
#include "WaitCursor.h"

namespace {

constexpr int kPreviewSection = 3;
// How long the streaming thread waits for the UI thread to make the preview bitmap, by the tick
// clock, looking for it every round.
constexpr DWORD kBitmapWaitTotalMs = 5000;
constexpr DWORD kBitmapWaitMs = 100;

// Streaming thread only (one grabber streams at a time). The period is read at the first sample
// of the program run; the counter runs on across routines.
bool periodRead = false;
unsigned previewPeriod = 10;
unsigned frameCounter = 0;

// The two media types of one preview frame, freed on every way out.
struct FrameTypes {
  AM_MEDIA_TYPE sampleMediaType{};
  AM_MEDIA_TYPE resampleMediaType{};
  FrameTypes() = default;
  FrameTypes(const FrameTypes&) = delete;
  FrameTypes& operator=(const FrameTypes&) = delete;
  ~FrameTypes() {
    FreeMediaType(sampleMediaType);
    FreeMediaType(resampleMediaType);
  }
};

void SwitchPreviewOff() {
  previewOn = false;
  KillDisplayOffTimer();
  // "Preview autodisabled" is drawn in the GPS panel's font.
  CreateGPSFont();
  PostMessage(mainWindow, WM_VIDEOFRAME, 0, 0);
}

}  // namespace

void ResetPreviewTapForTests() {
  periodRead = false;
  frameCounter = 0;
}

HRESULT GrabberCallback(IMediaSample* sample, REFERENCE_TIME* /*start*/, REFERENCE_TIME* /*stop*/,
                        bool /*typeChanged*/) {
  Profiler::ScopeTimer timer(kPreviewSection);
  if (!periodRead) {
    previewPeriod = GetConfigValue("USR/Application/Preview.period", 10u);
    periodRead = true;
  }
  if (!previewOn) return S_OK;

  const unsigned k = frameCounter++;
  // A period of 0 shows every frame, as 1 does.
  if (previewPeriod > 1 && k % previewPeriod != 0) return S_OK;
  if (routineHidden) return S_OK;

  FrameTypes types;
  AM_MEDIA_TYPE& sampleMediaType = types.sampleMediaType;
  AM_MEDIA_TYPE& resampleMediaType = types.resampleMediaType;
  sampleGrabber->GetConnectedMediaType(&sampleMediaType);
  sampleGrabber->GetAcceptedMediaType(&resampleMediaType);
  if (sampleMediaType.pbFormat == nullptr || sampleMediaType.cbFormat < sizeof(VIDEOINFOHEADER)) {
    LOGW("Frame capture FAILED: inconsistent format");
    return S_OK;
  }

  {
    // FreeBitmaps and the painting make or delete grabbedBitmap only under the lock.
    PreviewLockHold hold;
    HBITMAP bitmap = grabbedBitmap;
    if (bitmap) {
      std::vector<BYTE>& bitmapData = previewBuffer;
      CHECK_COM(ConvertData(&sampleMediaType, resampleMediaType.subtype, sample, bitmapData, true));
      CHECK(SetBitmapBits(bitmap, static_cast<DWORD>(bitmapData.size()), bitmapData.data()));
    } else {
      LOGW("Frame capture FAILED: bitmap is not ready");
      // Not counted: the next frame is tried.
      --frameCounter;
    }
  }

  const VIDEOINFOHEADER* videoInfo = reinterpret_cast<const VIDEOINFOHEADER*>(sampleMediaType.pbFormat);
  int32_t width = videoInfo->bmiHeader.biWidth;
  int32_t height = std::abs(videoInfo->bmiHeader.biHeight);
  if (!ownFile && AutoRotator::IsFrameTransposed()) std::swap(width, height);
  videoWidth = width;
  videoHeight = height;

  // The wait is timed from the notice: read before it is posted, so a UI thread that answers (or a
  // clock that moves) before this thread runs again cannot push the end of the wait out.
  const DWORD waitStart = GetTickCount();
  PostMessage(mainWindow, WM_VIDEOFRAME, 0, 0);

  // The paint that WM_VIDEOFRAME brings makes the bitmap on the UI thread. Only this streaming
  // thread waits, without the preview lock; a stop of the routine ends the wait at once, since the
  // UI thread then waits in Stop for this thread.
  while (!grabbedBitmap && GetTickCount() - waitStart < kBitmapWaitTotalMs) {
    if (WaitForSingleObject(previewWaitStop, kBitmapWaitMs) == WAIT_OBJECT_0) break;
  }
  return S_OK;
}

void OnBitmapSinkFrame(HDC dc, HBITMAP bitmap, int width, int height) {
  Profiler::ScopeTimer timer(kPreviewSection);
  frameDC = dc;
  frameBitmap = bitmap;
  videoWidth = width;
  videoHeight = height;
  PostMessage(mainWindow, WM_VIDEOFRAME, 0, 0);
}

void StartDisplayOffTimer() {
  previewOn = true;
  const unsigned seconds = GetConfigValue("USR/Application/Auto.turnOffDisplay", 0u);
  // With 0 a timer that may be running is left alone.
  if (seconds == 0) return;
  KillDisplayOffTimer();
  displayOffTimer = SetTimer(mainWindow, TIMER_DISPLAY_OFF, TimerPeriodOfSeconds(seconds), NULL);
}

void KillDisplayOffTimer() {
  if (!displayOffTimer) return;
  KillTimer(mainWindow, displayOffTimer);
  displayOffTimer = 0;
}

void OnDisplayOffTimer() {
  // The preview buttons stay as they are: the preview-off button is still shown.
  SwitchPreviewOff();
}

void OnPreviewOffButton() {
  WaitCursor wait;
  SwitchPreviewOff();
  PreviewOnButton().visible = true;
  PreviewOffButton().visible = false;
}

void OnPreviewOnButton() {
  WaitCursor wait;
  StartDisplayOffTimer();
  PreviewOffButton().visible = true;
  PreviewOnButton().visible = false;
}
