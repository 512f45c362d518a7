// The operations behind the on-video buttons and the playback keys: stop, accept, the selection
// marks, play, pause and single frame steps.
#include <ce/user.h>

#include <algorithm>

#include "CFileReader.h"
#include "VideoRoutines.h"
#include "VideoWindow.h"

namespace {

struct Timeline {
  double duration = 0;
  double position = 0;
  double frameTime = 0;
};

// The IMediaPosition results are not looked at: a failed call leaves its value at 0.
Timeline ReadTimeline() {
  Timeline t;
  mediaPosition->get_Duration(&t.duration);
  mediaPosition->get_CurrentPosition(&t.position);
  fileReader->GetFrameTime(&t.frameTime);
  return t;
}

}  // namespace

void StopRoutine() {
  selectionStart = 0.0;
  selectionEnd = 0.0;
  routineStopRequested = true;
  // A playback ends once the reader has ended its stream and the graph reports it.
  if (fileReader)
    fileReader->RequestStop();
  else
    PostMessage(mainWindow, WM_STOPROUTINE, 0, 0);
}

void AcceptSelection() {
  routineStopRequested = true;
  if (0.0 > markStart) markStart = 0.0;
  if (0.0 > markEnd && mediaPosition) {
    double duration = 0;
    mediaPosition->get_Duration(&duration);
    markEnd = duration;
  }
  // Marks set in the wrong order (the end first) still mark the part between them.
  selectionStart = std::min(markStart, markEnd);
  selectionEnd = std::max(markStart, markEnd);
  if (fileReader) fileReader->RequestStop();
}

void SetMarkStart() {
  if (mediaPosition) mediaPosition->get_CurrentPosition(&markStart);
}

void SetMarkEnd() {
  if (mediaPosition) mediaPosition->get_CurrentPosition(&markEnd);
}

void StartPlayback() {
  if (!fileReader) return;
  if (mediaPosition) {
    const Timeline t = ReadTimeline();
    if (t.duration <= t.position + 2 * t.frameTime) mediaPosition->put_CurrentPosition(0.0);
  }
  fileReader->SetPlaying(true);
}

void PausePlayback() {
  if (fileReader) fileReader->SetPlaying(false);
}

void StepPlayback(bool forward) {
  if (!fileReader || !mediaPosition) return;
  // The first press only pauses; the next one steps.
  if (fileReader->IsPlaying()) {
    fileReader->SetPlaying(false);
    return;
  }
  const Timeline t = ReadTimeline();
  if (forward) {
    const double p = t.position + t.frameTime;
    if (p <= t.duration) mediaPosition->put_CurrentPosition(p);
  } else if (t.position >= t.frameTime) {
    mediaPosition->put_CurrentPosition(t.position - t.frameTime);
    skipNextPaint = true;
  }
}
