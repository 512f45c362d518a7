// Saving a file without ever destroying the one it replaces.
#pragma once

#include <string>

class SafeFileWriter {
 public:
  // Writes the bytes to a temporary file beside the UTF-8 path, flushes it to the medium and
  // renames it over the old file, then syncs the folder so that the rename is on the medium too.
  // On any failure before the rename the old file stays as it was and the temporary file is
  // removed; the failure is logged and the result is false (also when only the folder sync fails,
  // the new file in place). A device at the path (the null device) is written in place, a pipe
  // only while some program reads it: one without a reader fails at once.
  [[nodiscard]] static bool Write(const std::string& file, const std::string& bytes);
};
