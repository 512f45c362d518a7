// Replace-by-rename saving: a full card or a power cut while saving leaves the old file whole.
#include "SafeFileWriter.h"

#include <ce/files.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "Util.h"

namespace {

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// Writes, flushes, syncs and closes; false with the error when any step fails.
bool WriteAndClose(FILE* outFile, const std::string& bytes, const struct stat* old, int& error) {
  bool written = fwrite(bytes.data(), 1, bytes.size(), outFile) == bytes.size();
  if (!written) error = errno;
  if (written && fflush(outFile) != 0) {
    written = false;
    error = errno;
  }
  // Devices do not sync; only a regular file has to reach the medium before it replaces the old.
  if (written && fsync(fileno(outFile)) != 0 && errno != EINVAL && errno != EROFS) {
    written = false;
    error = errno;
  }
  if (old) fchmod(fileno(outFile), old->st_mode & 07777);
  if (fclose(outFile) != 0 && written) {
    written = false;
    error = errno;
  }
  return written;
}

}  // namespace

bool SafeFileWriter::Write(const std::string& file, const std::string& bytes) {
  const std::string shown = Util::Utf8ToCp1251(file);
  std::string target = ce::ToPosixPath(Util::Utf8ToApiString(file));
  // A link is kept: the file it names is the one replaced.
  if (char* real = realpath(target.c_str(), nullptr)) {
    target = real;
    free(real);
  }
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  int error = 0;

  if (exists && !S_ISREG(old.st_mode)) {
    // The null device cannot be replaced: it is written in place. Anything else that is no file
    // (a pipe, another device) is refused at once.
    FILE* outFile = ce::OpenRegularFileForWriting(target);
    if (!CHECK_MSG(outFile, "Saving file failed '%s'", shown)) return false;
    const bool written = WriteAndClose(outFile, bytes, nullptr, error);
    return CHECK_MSG(written, "Writing file failed '%s' (%s)", shown, ErrorText(error));
  }

  const std::string temp = target + ".tmp";
  // Made anew, whatever a crash left under the name: a pipe there would hold the save in its open.
  FILE* outFile = ce::OpenRegularFileForWriting(temp, ce::WriteOpen::CreateAnew);
  if (!CHECK_MSG(outFile, "Saving file failed '%s'", shown)) return false;
  const bool written = WriteAndClose(outFile, bytes, exists ? &old : nullptr, error);
  if (!CHECK_MSG(written, "Writing file failed '%s' (%s)", shown, ErrorText(error))) {
    unlink(temp.c_str());
    return false;
  }
  const bool replaced = rename(temp.c_str(), target.c_str()) == 0;
  if (!replaced) error = errno;
  if (!CHECK_MSG(replaced, "Replacing file failed '%s' (%s)", shown, ErrorText(error))) {
    unlink(temp.c_str());
    return false;
  }
  // The new file has its name on the medium only once its folder is synced: until then a power
  // cut can bring back the old file.
  const bool synced = ce::SyncFolderOf(target);
  if (!synced) error = errno;
  return CHECK_MSG(synced, "Syncing folder failed '%s' (%s)", shown, ErrorText(error));
}
