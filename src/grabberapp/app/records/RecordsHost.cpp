// The host's default playback: the video routine.
#include "RecordsHost.h"

#include "VideoWindow.h"

HRESULT RecordsHost::PlayRecord(const std::string& clip, double& markStart, double& markEnd) {
  return RunRoutines(clip, markStart, markEnd);
}
