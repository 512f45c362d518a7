// The storage check: the store size must fit into what the recordings take plus the free space,
// since the capture writer makes room only by deleting the oldest recordings.
#include "GrabberAppDlg.h"

#include <algorithm>
#include <cstdint>

#include "Config.h"
#include "FullScreen.h"
#include "Language.h"
#include "Log.h"
#include "StorageLocation.h"

namespace {

constexpr uint64_t kMegabyte = 1048576;
// Left free below the room found when the store size is shrunk.
constexpr uint64_t kShrinkReserve = 10240;

}  // namespace

uint64_t CGrabberAppDlg::GetRecordsTotalSize() {
  (void)TouchStorageLocation();
  // Read as the storage cleaner reads it: a damaged entry by the blocks it takes.
  const std::string folder = GetStorageLocationPath();
  const ULONGLONG capacity = Util::GetMediumCapacity(folder);
  uint64_t total = 0;
  for (const std::string& file : Util::FindFiles("*.cpt", folder)) {
    const ULONGLONG size = Util::GetStoredSize(file, capacity).bytes;
    if (size != Util::kUnknownFileSize) total = Util::AddSizes(total, size);
  }
  return total;
}

int CGrabberAppDlg::CheckDiskSpace() {
  const int maxMB = GetConfigValue("USR/Application/Output.maxTotalSize", 0);
  Language* language = Language::GetInstance();
  const auto unavailable = [&] {
    MessageBox(language
                   ->Translate("MsgBox/StorageLocationUnavailable",
                               L"Storage location is unavailable, please select another one")
                   .c_str(),
               language->Translate("MsgBox/Error", L"Error").c_str(), MB_ICONHAND);
    SetFullScreen(true);
    return CDSR_LocationUnavailable;
  };

  const uint64_t free = TouchStorageLocation();
  if (free == UINT64_MAX) return unavailable();

  // Held at the largest size, so that it reads the same signed.
  const uint64_t total = Util::AddSizes(free, GetRecordsTotalSize());
  if (static_cast<int64_t>(total) >= static_cast<int64_t>(maxMB) * static_cast<int64_t>(kMegabyte)) return CDSR_Ok;

  // The store shrinks to whole megabytes; below one it would become 0, which means no limit: a
  // medium with so little room is no usable location. Below maxMB, it fits the stored int.
  const uint64_t newBytes = total > kShrinkReserve ? total - kShrinkReserve : 0;
  const uint64_t newMB = std::min<uint64_t>(newBytes / kMegabyte, INT32_MAX);
  if (newMB == 0) return unavailable();

  const int answer = MessageBox(
      language->Translate("MsgBox/StorageSizeIsTooLarge", L"Storage size is too large too fit on disk, shrink it?")
          .c_str(),
      language->Translate("MsgBox/Warning", L"Warning").c_str(), MB_OKCANCEL | MB_ICONQUESTION);
  SetFullScreen(true);
  if (answer != IDOK) return CDSR_Cancelled;

  Config* config = Config::GetInstance();
  if (config) {
    config->WriteAttribute("USR/Application/Output", "maxTotalSize",
                           Util::StringUtil::format("%d", static_cast<int>(newMB)));
    config->SaveFile(Util::GetAppFolder() + "config.xml", "USR");
  }
  return CDSR_Ok;
}
