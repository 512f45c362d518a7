// libFuzzer target: the records list's reading of capture headers. Up to eight files of 32 bytes
// from the input, in the time zone its first two bytes give (minutes, -32768..32767), read as the
// list reads them, joined into records and shown as rows.
#include <ce/files.h>
#include <ce/kernel.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GrabberAppDlg.h"
#include "RecordsList.h"

namespace {
int64_t Utc() { return 130000000000000000LL; }  // 2012-12-15
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    ce::SetFileRoot("");
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz-records-XXXXXX";
    return std::string(mkdtemp(pattern.data())) + "/";
  }();
  if (size < 2) return 0;
  int16_t zone;
  std::memcpy(&zone, data, 2);
  const ce::ClockHooks hooks{nullptr, Utc, zone};
  ce::SetClockHooks(&hooks);
  std::vector<FileInfo> records;
  for (size_t at = 2, n = 0; at < size && n < 8; at += 32, ++n) {
    const std::string path = folder + std::to_string(n) + ".cpt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(std::min<size_t>(32, size - at)));
    FileInfo info(path);
    if (!info.name.empty()) records.push_back(info);
  }
  JoinRecords(records);
  for (const FileInfo& record : records) (void)RecordRowText(record);
  ce::SetClockHooks(nullptr);
  return 0;
}
