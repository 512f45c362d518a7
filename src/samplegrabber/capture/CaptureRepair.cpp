// Repair of the capture files left under their placeholder names.
#include "CaptureRepair.h"

#include <ce/files.h>

#include <algorithm>
#include <cwctype>

#include "CaptureFile.h"
#include "Log.h"
#include "Util.h"

namespace CaptureFile {

namespace {

std::wstring FilePart(const std::wstring& path) {
  const size_t folderEnd = path.find_last_of(L"\\/");
  return folderEnd == std::wstring::npos ? path : path.substr(folderEnd + 1);
}

// name without a "_NNN" number before its extension, as NumberedName adds it.
std::wstring WithoutNumber(const std::wstring& name) {
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) dot = name.size();
  if (dot < 4 || name[dot - 4] != L'_') return name;
  for (size_t i = dot - 3; i < dot; ++i) {
    if (!std::iswdigit(name[i])) return name;
  }
  return name.substr(0, dot - 4) + name.substr(dot);
}

// The folder as the start of a mask: every '%' doubled, so that the folder names itself.
std::wstring MaskLiteral(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'%') out += L'%';
    out += c;
  }
  return out;
}

}  // namespace

bool IsPendingName(const std::wstring& fileMask, const std::wstring& fileName) {
  return IsNameOfMask(fileMask, fileName, true) || IsNameOfMask(fileMask, WithoutNumber(fileName), true);
}

Repair RepairPendingFile(const std::wstring& path, const std::wstring& fileMask) {
  const std::string shown = Util::ApiStringToCp1251(path);
  // Only a regular file is a capture file: a pipe under such a name would never give its header.
  if (Util::IsNonRegularFile(Util::ApiStringToUtf8(path))) {
    LOGW("Not repaired, not a regular file: '%s'", shown);
    return Repair::LeftAlone;
  }
  FILE* file = _wfopen(path.c_str(), L"r+b");
  if (!file && Util::IsGoneError(GetLastError())) {
    // Named or removed since the listing: another program's writer or repair came first.
    LOGV("Not repaired, gone since it was listed: '%s'", shown);
    return Repair::LeftAlone;
  }
  if (!file) {
    const std::string error = GetLastErrorText();
    LOGE("Failed to repair file: '%s' (%s)", shown, error);
    return Repair::LeftAlone;
  }
  // A writer holds the lock on the file it writes: another program recording into this folder,
  // whose file only looks like one a power cut left. Held until the repair has named the file.
  BeforeRemoverLock(path);
  ce::FileLock lock;
  if (!lock.Take(file)) {
    const std::string error = GetLastErrorText();
    fclose(file);
    LOGI("Not repaired, being written or cannot be locked: '%s' (%s)", shown, error);
    return Repair::LeftAlone;
  }
  // Between the open and the lock its writer may have renamed the file and made its next one under
  // this name: the file locked is then one it finished, and the name leads to its live file. Checked
  // before the file is changed and before each delete or rename by the name.
  const auto stillNamed = [&] {
    if (lock.IsNamedBy(path)) return true;
    LOGI("Not repaired, its name leads to another file now: '%s'", shown);
    return false;
  };
  if (!stillNamed()) {
    fclose(file);
    return Repair::LeftAlone;
  }
  fseeko(file, 0, SEEK_END);
  const ULONGLONG length = static_cast<ULONGLONG>(std::max<off_t>(0, ftello(file)));
  rewind(file);
  CptHeader header{};
  const bool hasHeader = ReadHeader(file, header);
  if (hasHeader && !header.HasValidMagic()) {
    fclose(file);
    LOGW("Not repaired, not a capture file: '%s'", shown);
    return Repair::LeftAlone;
  }
  const RecordRun run = hasHeader ? WholeRecords(file, length) : RecordRun{};
  if (run.records == 0) {
    fclose(file);
    if (!stillNamed()) return Repair::LeftAlone;
    LOGI("Deleting file left without records: '%s'", shown);
    return RemoveUnwritten(path, shown) ? Repair::Deleted : Repair::LeftAlone;
  }
  // A writer that was cut off never rewrote the header: its frame time is the one the records
  // came at, its end still the start.
  const DWORD frameTime = std::max<DWORD>(1, header.frameTime);
  const ULONGLONG end = EndOfRecords(header.startTime, run.records, frameTime);
  bool ok = run.end == length || ce::SetFileLength(file, run.end);
  ok = ok && RewriteHeader(file, frameTime, end);
  if (fclose(file) != 0) ok = false;
  if (!ok) {
    const std::string error = GetLastErrorText();
    LOGE("Failed to repair file: '%s' (%s)", shown, error);
    return Repair::LeftAlone;
  }
  LOGI("Repaired file: '%s': %u whole records kept, %llu bytes after them cut off", shown,
       run.records, static_cast<unsigned long long>(length - run.end));
  const std::wstring mask = MaskLiteral(path.substr(0, path.size() - FilePart(path).size())) + fileMask;
  if (!stillNamed()) return Repair::LeftAlone;
  return FinishName(path, mask, header.startTime, end, 1) != path ? Repair::Repaired : Repair::LeftAlone;
}

int RepairPendingFiles(const std::wstring& folder, const std::wstring& fileMask) {
  const size_t dot = fileMask.rfind(L'.');
  const std::wstring extension = dot == std::wstring::npos ? L"" : fileMask.substr(dot);
  int repaired = 0;
  for (const std::string& found :
       Util::FindFiles("*" + Util::ApiStringToUtf8(extension), Util::ApiStringToUtf8(folder))) {
    const std::wstring path = Util::Utf8ToApiString(found);
    if (!IsPendingName(fileMask, FilePart(path))) continue;
    if (RepairPendingFile(path, fileMask) == Repair::Repaired) ++repaired;
  }
  return repaired;
}

}  // namespace CaptureFile
