// Saving a file without ever destroying the one it replaces.
#pragma once

#include <string>

class SafeFileWriter {
 public:
  // Writes the bytes to a temporary file beside the UTF-8 path, flushes it to the medium and
  // renames it over the old file, then syncs the folder so that the rename is on the medium too.
  // On any failure before the rename the old file stays as it was and the temporary file is
  // removed; the failure is logged and the result is false (also when only the folder sync fails,
  // the new file in place). The null device at the path is written in place; anything else there
  // that is no file (a pipe, another device) fails at once. Whatever holds the temporary's name
  // (left by a crash, a pipe) is replaced.
  [[nodiscard]] static bool Write(const std::string& file, const std::string& bytes);
};
