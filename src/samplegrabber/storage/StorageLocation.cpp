// The storage location on the platform's CE paths.
#include "StorageLocation.h"

#include <ce/files.h>

#include "Config.h"
#include "Log.h"
#include "Util.h"

namespace {

constexpr const char* kLocationSetting = "USR/Application/Output.location";

// Program folder + "TrovenaVideo\", worked out at the first request and kept for the run.
const std::string& DefaultVideoFolder() {
  static const std::string folder = Util::GetAppFolder() + GetDefaultVideoFolderName() + "\\";
  return folder;
}

}  // namespace

const std::string& GetDefaultVideoFolderName() {
  static const std::string name = "TrovenaVideo";
  return name;
}

std::string GetStorageLocationPath() {
  std::string path = GetConfigValue(kLocationSetting, DefaultVideoFolder());
  if (path.empty()) path = DefaultVideoFolder();
  return path;
}

void SetStorageLocationPath(const std::string& path) {
  LOGI("Setting storage location to %s", Util::Utf8ToCp1251(path));
  Config* config = Config::GetInstance();
  if (config == nullptr) return;
  config->WriteAttribute("USR/Application/Output", "location", path);
}

uint64_t TouchStorageLocation() {
  const std::string path = GetStorageLocationPath();
  const std::wstring folder = Util::Utf8ToApiString(path);
  uint64_t free = ~uint64_t{0};

  const DWORD attributes = GetFileAttributes(folder.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool usable = exists || CreateDirectory(folder.c_str(), nullptr) != FALSE;

  if (usable) {
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceEx(folder.c_str(), &available, nullptr, nullptr)) free = available.QuadPart;
    // The kbytes are cut to 32 bits and printed signed: an unknown figure shows as -1.
    LOGI("Storage location at %s is valid and has %d free kbytes", Util::Utf8ToCp1251(path),
         static_cast<int32_t>(static_cast<uint32_t>(free / 1024)));
  } else {
    LOGW("Storage location at %s is invalid", Util::Utf8ToCp1251(path));
  }
  return free;
}
