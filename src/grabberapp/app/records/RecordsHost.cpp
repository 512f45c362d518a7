// The host's default playback: the video routine.
#include "RecordsHost.h"

#include "VideoWindow.h"

void RecordsHost::PlayRecord(const std::string& clip, double& markStart, double& markEnd) {
  RunRoutines(clip, markStart, markEnd);
}
