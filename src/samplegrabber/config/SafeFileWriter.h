// Saving a file without ever destroying the one it replaces.
#pragma once

#include <string>

class SafeFileWriter {
 public:
  // Writes the bytes to a temporary file beside the UTF-8 path, flushes it to the medium and
  // renames it over the old file. On any failure the old file stays as it was, the temporary
  // file is removed, the failure is logged and the result is false.
  [[nodiscard]] static bool Write(const std::string& file, const std::string& bytes);
};
