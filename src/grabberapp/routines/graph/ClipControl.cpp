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

// A recording whose graph completes or aborts has lost its source or stopped writing: it ends,
// and the reason is kept for the driver. An abort's own HRESULT wins over the completion that the
// writer reports when the source ends its stream (the two may come in either order).
void EndRecordingOnGraphEvent(LONG code, LONG_PTR param1) {
  const HRESULT abortReason = static_cast<HRESULT>(param1);
  const HRESULT reason = code == EC_ERRORABORT && FAILED(abortReason) ? abortReason : E_FAIL;
  if (recordingEndReason == S_OK || (recordingEndReason == E_FAIL && reason != E_FAIL)) {
    recordingEndReason = reason;
    LOGE("Recording ended by the graph (%s): %s", code == EC_ERRORABORT ? "abort" : "end of stream",
         GetErrorText(reason).c_str());
  }
  PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
}

}  // namespace

HRESULT OpenClip(const std::string& clip) {
  WaitCursor wait;
  ResetEvent(previewWaitStop);
  recordingEndReason = S_OK;
  HRESULT hr = PlayMovie(clip);
  // The routine loop ends on it; the steps below still run on what was built. A recording that
  // could not be built (no camera, a storage folder that cannot be written) is told to the driver
  // as one that has not started.
  if (FAILED(hr)) {
    PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
    if (clip == "CAM") recordingEndReason = hr;
  }

  keepAliveTimer = SetTimer(mainWindow, TIMER_KEEPALIVE, TIMER_KEEPALIVE_PERIOD, NULL);
  memoryCheckTimer = SetTimer(mainWindow, TIMER_MEMORY_CHECK, TIMER_MEMORY_CHECK_PERIOD, NULL);

  LOGI("Dumping graph");
  TestDumpGraph(graphBuilder);

  // A recording whose graph does not run (the camera refused to start) records nothing: it ends
  // at once with the refusal as its reason. A playback stays open with its graph stopped.
  if (SUCCEEDED(hr) && mediaControl && !CHECK_COM(mediaControl->Run()) && useCamera) {
    hr = __hares;
    recordingEndReason = hr;
    PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
  }
  recordingStarted = useCamera && SUCCEEDED(hr);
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
  // A recording's source may report its abort after the end of stream that ended the routine;
  // once stopped, every event of the graph is queued.
  if (useCamera) HandleGraphEvent();

  LOGI("Releasing COM objects");
  ReleaseAndClear(basicVideo);
  ReleaseAndClear(mediaControl);
  ReleaseAndClear(mediaEvent);
  ReleaseAndClear(mediaPosition);
  ReleaseAndClear(sampleGrabber);
  ReleaseAndClear(graphBuilder);
  ReleaseAndClear(fileReader);
  ReleaseAndClear(capture);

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
      if (useCamera) {
        EndRecordingOnGraphEvent(code, param1);
        continue;
      }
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
