// One record of the records list, read from a capture file's header.
#include <ce/files.h>

#include <cstdio>

#include "CaptureFile.h"
#include "GrabberAppDlg.h"
#include "Log.h"
#include "Util.h"

FileInfo::FileInfo(const std::string& path) {
  // Only a regular file is a recording: a pipe under such a name would never give its header.
  if (Util::IsNonRegularFile(path)) {
    LOGW("Not listed, not a regular file: '%s'", Util::Utf8ToCp1251(path));
    return;
  }
  FILE* videoFile = _wfopen(Util::Utf8ToApiString(path).c_str(), L"rb");
  if (!videoFile && Util::IsGoneError(GetLastError())) {
    // Renamed or removed since the listing (another program on the same folder): not a failure.
    LOGV("Not listed, gone since it was listed: '%s'", Util::Utf8ToCp1251(path));
    return;
  }
  if (!CHECK_API(videoFile)) return;
  // The start time lies at offset 16 and the end time at 24 (CptHeader).
  const long kStartTimeOffset = 16;
  if (fseek(videoFile, kStartTimeOffset, SEEK_SET) != 0) {
    LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__,
                      "fseek(videoFile, 4 + 3 * sizeof size_t, SEEK_SET) == 0 failed: " + GetLastErrorText(),
                      "fseek(videoFile, 4 + 3 * sizeof size_t, 0) == 0");
  } else if (CHECK_API(fread(&startTime, sizeof startTime, 1, videoFile) == 1) &&
             CHECK_API(fread(&endTime, sizeof endTime, 1, videoFile) == 1) &&
             CHECK_MSG(CaptureFile::HasLocalTime(startTime) && CaptureFile::HasLocalTime(endTime),
                       "Incorrect file header: '%s'", Util::Utf8ToCp1251(path))) {
    name = path;
  }
  fclose(videoFile);
}
