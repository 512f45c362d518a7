// One routine's frame: OpenClip builds and starts the graph, HandleGraphEvent reacts to its events
// while the routine runs, CloseClip stops it and clears the routine state. All on the UI thread.
#include "CFileReader.h"
#include "DumpGraph.h"
#include "Log.h"
#include "SampleGrabber.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"
#include "WaitCursor.h"

namespace {

template <typename T>
void ReleaseState(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

HRESULT OpenClip(const std::string& clip) {
  WaitCursor wait;
  ResetEvent(previewWaitStop);
  const HRESULT hr = PlayMovie(clip);
  // The routine loop ends on it; the steps below still run on what was built.
  if (FAILED(hr)) PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);

  keepAliveTimer = SetTimer(mainWindow, TIMER_KEEPALIVE, TIMER_KEEPALIVE_PERIOD, NULL);
  memoryCheckTimer = SetTimer(mainWindow, TIMER_MEMORY_CHECK, TIMER_MEMORY_CHECK_PERIOD, NULL);

  LOGI("Dumping graph");
  TestDumpGraph(graphBuilder);

  if (SUCCEEDED(hr) && mediaControl) {
    CHECK_COM(mediaControl->Run());
  }
  if (mediaPosition) {
    selectionStart = 0.0;
    REFTIME duration = 0.0;
    mediaPosition->get_Duration(&duration);
    selectionEnd = duration;
  }
  return hr;
}

void CloseClip() {
  LOGI("Closing playback");
  WaitCursor wait;
  if (keepAliveTimer) KillTimer(mainWindow, keepAliveTimer);
  if (memoryCheckTimer) KillTimer(mainWindow, memoryCheckTimer);

  // Stop returns once the streaming threads have left the filters (the capture writer closes its
  // file here): nothing of the routine runs while the state is cleared. A preview tap waiting for
  // its bitmap is woken first, so that Stop does not wait for that wait.
  SetEvent(previewWaitStop);
  if (mediaControl) mediaControl->Stop();

  LOGI("Releasing COM objects");
  ReleaseState(basicVideo);
  ReleaseState(mediaControl);
  ReleaseState(mediaEvent);
  ReleaseState(mediaPosition);
  ReleaseState(sampleGrabber);
  ReleaseState(graphBuilder);
  ReleaseState(fileReader);
  ReleaseState(capture);

  FreeBitmaps();
  {
    PreviewLockHold hold;
    previewBuffer.clear();
  }

  videoWidth = 0;
  videoHeight = 0;
  // Both belonged to the bitmap sink, which is gone.
  frameDC = nullptr;
  frameBitmap = nullptr;
  sizedForVideo = false;
  useCamera = false;
  ownFile = false;

  LOGI("Playback closed");
  // The next routine's loop removes it before it starts.
  PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
}

void HandleGraphEvent() {
  // A notification still queued after CloseClip.
  if (!mediaEvent) return;
  LONG code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  while (SUCCEEDED(mediaEvent->GetEvent(&code, &param1, &param2, 0))) {
    CHECK_COM(mediaEvent->FreeEventParams(code, param1, param2));
    if (code == EC_COMPLETE || code == EC_ERRORABORT) {
      // With a stop request the stream's end ends the routine; without one the graph pauses on
      // the last frame and the user steps, seeks or stops.
      if (routineStopRequested) {
        PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
      } else if (mediaControl) {
        mediaControl->Pause();
      }
    }
  }
}
