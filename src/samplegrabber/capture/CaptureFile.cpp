// Capture file format, names and time line.
#include "CaptureFile.h"

#include <ce/files.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "BufferedFile.h"
#include "Log.h"
#include "Util.h"

CptHeader CptHeader::Make(bool h263, DWORD width, DWORD height, DWORD frameTime,
                          ULONGLONG startTime) {
  CptHeader h{};
  // h{} starts every field at zero; only the four magic bytes are copied, so the literal's
  // terminator never enters the header.
  std::memcpy(h.header, h263 ? CPT_MAGIC_H263 : CPT_MAGIC_JPEG, sizeof h.header);
  h.imageWidth = width;
  h.imageHeight = height;
  h.frameTime = frameTime;
  h.startTime = startTime;
  h.endTime = startTime;
  return h;
}

// Only the four magic bytes are compared: the header holds no terminator to stop at.
bool CptHeader::IsH263() const { return std::memcmp(header, CPT_MAGIC_H263, 4) == 0; }
bool CptHeader::IsJpeg() const { return std::memcmp(header, CPT_MAGIC_JPEG, 4) == 0; }

namespace CaptureFile {

bool IsH263Codec(const std::string& codec) { return codec == "H263"; }

// Splits the 64-bit value into its halves: 0x0000000100000002 gives high 1 and low 2; FromFileTime
// joins them back.
FILETIME ToFileTime(ULONGLONG value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

ULONGLONG FromFileTime(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

ULONGLONG CurrentFileTime() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return FromFileTime(ft);
}

// The conversion fails for a value whose local time falls outside the representable range; the
// converted value itself is thrown away.
bool HasLocalTime(ULONGLONG utcFileTime) {
  const FILETIME utc = ToFileTime(utcFileTime);
  FILETIME local{};
  return FileTimeToLocalFileTime(&utc, &local) != FALSE;
}

// Whole seconds and the remainder are scaled apart so that ticks times 10,000,000 cannot overflow:
// at 3,000,000 ticks a second, 7,500,000 ticks give 2 × 10,000,000 + 1,500,000 × 10,000,000 /
// 3,000,000 = 25,000,000 units (2.5 s). A frequency that is not positive falls back to 1,000,000 a
// second.
ULONGLONG MonotonicFileTimeUnits() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const ULONGLONG ticks = static_cast<ULONGLONG>(count.QuadPart);
  const ULONGLONG perSecond = frequency.QuadPart > 0 ? static_cast<ULONGLONG>(frequency.QuadPart) : 1000000;
  constexpr ULONGLONG kUnitsPerSecond = 10000000;
  return ticks / perSecond * kUnitsPerSecond + ticks % perSecond * kUnitsPerSecond / perSecond;
}

SYSTEMTIME ToLocalSystemTime(ULONGLONG utcFileTime) {
  const FILETIME utc = ToFileTime(utcFileTime);
  FILETIME local{};
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME st{};
  FileTimeToSystemTime(&local, &st);
  return st;
}

namespace {

std::wstring Format(const std::wstring& mask, const SYSTEMTIME& s, int endYear, int endMonth,
                    int endDay, int endHour, int endMinute, int endSecond) {
  // The mask receives twelve int arguments in order: start year, month, day, hour, minute, second,
  // then the same six of the end.
  wchar_t buffer[kMaxNameLength];
  _snwprintf(buffer, kMaxNameLength, mask.c_str(), s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
             s.wSecond, endYear, endMonth, endDay, endHour, endMinute, endSecond);
  return buffer;
}

}  // namespace

std::wstring FormatName(const std::wstring& mask, ULONGLONG startUtc, ULONGLONG endUtc) {
  const SYSTEMTIME s = ToLocalSystemTime(startUtc);
  const SYSTEMTIME e = ToLocalSystemTime(endUtc);
  return Format(mask, s, e.wYear, e.wMonth, e.wDay, e.wHour, e.wMinute, e.wSecond);
}

std::wstring FormatPendingName(const std::wstring& mask, ULONGLONG startUtc) {
  const int p = kPlaceholderField;
  // The end fields all get the placeholder, so the default mask ends in "7777.77.77 77-77-77.cpt".
  return Format(mask, ToLocalSystemTime(startUtc), kPlaceholderYear, p, p, p, p, p);
}

std::wstring NumberedName(const std::wstring& name, unsigned number) {
  // The dot counts only when it lies in the last path component: "a.cpt" with 3 gives "a_003.cpt",
  // while "C:\rec.d\capture" gives "C:\rec.d\capture_002". %03u is a minimum width, so a number
  // above 999 gets more digits.
  if (number <= 1) return name;
  const size_t folderEnd = name.find_last_of(L"\\/");
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || (folderEnd != std::wstring::npos && dot < folderEnd)) {
    dot = name.size();
  }
  wchar_t suffix[16];
  _snwprintf(suffix, 16, L"_%03u", number);
  return name.substr(0, dot) + suffix + name.substr(dot);
}

bool IsNameOfMask(const std::wstring& mask, const std::wstring& name, bool pendingEnd) {
  // The mask filled twice: where the two differ, a name holds the digits of its own time.
  wchar_t ones[kMaxNameLength];
  wchar_t zeros[kMaxNameLength];
  const int y1 = pendingEnd ? kPlaceholderYear : 1111;
  const int f1 = pendingEnd ? kPlaceholderField : 11;
  const int y0 = pendingEnd ? kPlaceholderYear : 0;
  const int f0 = pendingEnd ? kPlaceholderField : 0;
  _snwprintf(ones, kMaxNameLength, mask.c_str(), 1111, 11, 11, 11, 11, 11, y1, f1, f1, f1, f1, f1);
  _snwprintf(zeros, kMaxNameLength, mask.c_str(), 0, 0, 0, 0, 0, 0, y0, f0, f0, f0, f0, f0);
  const std::wstring a = ones;
  const std::wstring b = zeros;
  // A field without fixed width fills to different lengths with 1111 and 0, so such a mask matches
  // no name. Where the fills agree the name must repeat the text; where they differ it needs a
  // digit. With pendingEnd both fills carry the placeholder, so the end must read 7777 and 77
  // literally.
  if (a.size() != b.size() || name.size() != a.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (a[i] == b[i] ? name[i] != a[i] : !std::iswdigit(name[i])) return false;
  }
  return true;
}

namespace {
void (*beforeRemoverLock)(const std::wstring& path) = nullptr;
}  // namespace

void SetBeforeRemoverLockHook(void (*hook)(const std::wstring& path)) { beforeRemoverLock = hook; }

// Does nothing while no hook is set.
void BeforeRemoverLock(const std::wstring& path) {
  if (beforeRemoverLock) beforeRemoverLock(path);
}

RemoverHold HoldUnwritten(const std::wstring& path, ce::FileLock& lock) {
  // Any lock held from an earlier file is dropped first. A pipe or device is kept without being
  // opened.
  lock.Release();
  if (Util::IsNonRegularFile(Util::ApiStringToUtf8(path))) return RemoverHold::Kept;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return Util::IsGoneError(GetLastError()) ? RemoverHold::Gone : RemoverHold::Kept;
  BeforeRemoverLock(path);
  // The lock outlasts the stream. Only a medium without locks gives no answer to go by but the
  // name; any other failure (another holder, no descriptor left) keeps the file.
  const bool locked = lock.Take(file);
  // Read right after Take, before NamesStream and fclose can change it; it is restored for the
  // caller on Kept.
  const DWORD error = GetLastError();
  const bool unlockable = !locked && error == ERROR_NOT_SUPPORTED && ce::NamesStream(path, file);
  fclose(file);
  if (locked || unlockable) return RemoverHold::Unwritten;
  SetLastError(error);
  return RemoverHold::Kept;
}

bool RemoveUnwritten(const std::wstring& path, const std::string& shown) {
  // A file that vanished since listing is only logged at verbose level; any other failure goes
  // through CHECK_API_MSG. Both return false.
  if (DeleteFile(path.c_str())) return true;
  if (Util::IsGoneError(GetLastError())) {
    LOGV("File gone since it was listed: '%s'", shown);
    return false;
  }
  CHECK_API_MSG(false, "Failed to remove file: '%s'", shown);
  return false;
}

std::wstring FreeName(const std::wstring& name) {
  // take always succeeds, so this returns the first numbered form whose attributes cannot be read,
  // without creating anything.
  return TakeFreeName(name, [](const std::wstring&) { return true; });
}

ULONGLONG TimeLine::Open() {
  // The wall clock and the monotonic clock are read together once; later opens reuse the start
  // left by Close.
  if (!m_started) {
    m_nextStart = CurrentFileTime();
    m_nextStartTicks = MonotonicFileTimeUnits();
    m_started = true;
  }
  m_fileStart = m_nextStart;
  return m_fileStart;
}

ULONGLONG TimeLine::Now() const {
  if (!m_started) return CurrentFileTime();
  return m_nextStart + (MonotonicFileTimeUnits() - m_nextStartTicks);
}

// Open at T and Close 600 s later give T + 6,000,000,000; the next Open returns that value. A
// Close before any Open starts the time line from the wall clock.
ULONGLONG TimeLine::Close() {
  const ULONGLONG ticks = MonotonicFileTimeUnits();
  const ULONGLONG end = m_started ? m_nextStart + (ticks - m_nextStartTicks) : CurrentFileTime();
  m_nextStart = end;
  m_nextStartTicks = ticks;
  m_started = true;
  return end;
}

void WriteHeader(BufferedFile& file, const CptHeader& header) {
  // Under the writer's lock so that the 32 header bytes are written as one piece.
  std::lock_guard<BufferedFile> guard(file);
  file.write(&header, sizeof header, 1);
}

DWORD WriteFrameRecord(BufferedFile& file, const void* payload, DWORD n) {
  if (!CHECK(FrameRecord::IsWritable(n))) return 0;
  static const BYTE zeros[4] = {};
  // For n = 5: frameSize 8, padding 3, record 4 + 5 + 3 + 4 = 16 bytes. A refused length writes
  // nothing and returns 0.
  const DWORD frameSize = static_cast<DWORD>(FrameRecord::PaddedSize(n));
  // The four writes of one record go under one hold of the lock: nothing falls between them.
  std::lock_guard<BufferedFile> guard(file);
  file.write(&frameSize, sizeof frameSize, 1);
  file.write(payload, n, 1);
  file.write(zeros, FrameRecord::PaddingSize(n), 1);
  file.write(&frameSize, sizeof frameSize, 1);
  return frameSize;
}

DWORD NominalFrameTime(LONGLONG avgTimePerFrame) {
  // AvgTimePerFrame is in 100 ns units; 333,333 gives 33,333 µs.
  return static_cast<DWORD>(avgTimePerFrame / 10);
}

// A span of 100,000,000 units (10 s) is 10,000,000 µs; over 250 frames that gives 40,000.
DWORD MeasuredFrameTime(ULONGLONG startTime, ULONGLONG endTime, DWORD frames) {
  if (frames == 0) return 0;
  // At least 1: a reader refuses a frame time of 0, and a file closed within the clock's
  // resolution (or whose frames came faster than one a microsecond) holds records all the same.
  return std::max<DWORD>(1, static_cast<DWORD>(((endTime - startTime) / 10) / frames));
}

// The frameTime write leaves the position at 16 (startTime), so the relative seek of 8 lands on
// endTime at 24. Each step runs only while the previous one succeeded.
bool RewriteHeader(FILE* stream, DWORD frameTime, ULONGLONG endTime) {
  if (!stream) return false;
  bool ok = fseek(stream, offsetof(CptHeader, frameTime), SEEK_SET) == 0;
  ok = ok && fwrite(&frameTime, sizeof frameTime, 1, stream) == 1;
  ok = ok && fseek(stream, offsetof(CptHeader, endTime) - offsetof(CptHeader, startTime),
                   SEEK_CUR) == 0;
  ok = ok && fwrite(&endTime, sizeof endTime, 1, stream) == 1;
  return ok;
}

std::wstring FinishName(const std::wstring& pendingName, const std::wstring& mask,
                        ULONGLONG startUtc, ULONGLONG endUtc, DWORD dataBytes) {
  const std::wstring& oldName = pendingName;
  const wchar_t* buffOld = oldName.c_str();
  // A refused delete returns the old name, so the caller still knows where the file is.
  if (dataBytes == 0) {
    LOGV("Deleting empty file: '%s'", Util::ApiStringToCp1251(oldName));
    if (!CHECK_API(DeleteFile(buffOld))) return oldName;
    return std::wstring();
  }
  const std::wstring finalName = FormatName(mask, startUtc, endUtc);
  // A taken name gets the next number; the move never replaces a file, so a name another
  // program's file takes just before the move gets the next number too.
  std::wstring tried = finalName;
  // MoveFile never replaces a file: a taken name fails with ERROR_ALREADY_EXISTS and TakeFreeName
  // tries the next number. tried keeps the last candidate for the failure line.
  const std::wstring newName = TakeFreeName(finalName, [&](const std::wstring& candidate) {
    tried = candidate;
    LOGV("Renaming file: '%s' > '%s'", Util::ApiStringToCp1251(oldName),
         Util::ApiStringToCp1251(candidate));
    return MoveFile(buffOld, candidate.c_str()) != FALSE;
  });
  if (!newName.empty()) return newName;
  const std::string error = GetLastErrorText();
  LOGE("Failed to rename file: '%s' > '%s' (%s)", Util::ApiStringToCp1251(oldName),
       Util::ApiStringToCp1251(tried), error);
  return oldName;
}

bool ReadHeader(FILE* stream, CptHeader& header) {
  return stream && fread(&header, sizeof header, 1, stream) == 1;
}

bool ReadFrameSize(FILE* stream, DWORD& frameSize) {
  return stream && fread(&frameSize, sizeof frameSize, 1, stream) == 1;
}

bool SkipFrame(FILE* stream, DWORD frameSize) {
  return stream && fseek(stream, static_cast<long>(frameSize) + 4, SEEK_CUR) == 0;
}

// The walk starts at the header's end and stops at the first record that fails a check; run.end is
// then that record's start. With limit 48 and a leading word of 8, recordEnd is 32 + 8 + 8 = 48,
// and the trailing word is read at 44.
RecordRun WholeRecords(FILE* stream, ULONGLONG limit) {
  RecordRun run;
  if (!stream) return run;
  for (;;) {
    DWORD leading = 0;
    DWORD trailing = 0;
    if (run.end + FrameRecord::kOverhead > limit ||
        ce::ReadFileAt(stream, run.end, &leading, sizeof leading) != sizeof leading) {
      break;
    }
    if (leading == 0 || leading % 4 != 0 || leading > FrameRecord::kMaxFrameSize) break;
    const ULONGLONG recordEnd = run.end + FrameRecord::kOverhead + leading;
    if (recordEnd > limit ||
        ce::ReadFileAt(stream, recordEnd - sizeof trailing, &trailing, sizeof trailing) != sizeof trailing ||
        trailing != leading) {
      break;
    }
    run.end = recordEnd;
    ++run.records;
  }
  return run;
}

RecordRun CutToWholeRecords(const std::wstring& name, FILE* writer, ULONGLONG length) {
  // A file that cannot be opened gives an empty run (0 records, end 32) and is not cut.
  FILE* in = _wfopen(name.c_str(), L"rb");
  if (!in) {
    const std::string error = GetLastErrorText();
    LOGE("Failed to read file: '%s' (%s)", Util::ApiStringToCp1251(name), error);
    return RecordRun{};
  }
  const RecordRun run = WholeRecords(in, length);
  fclose(in);
  // The writer's file is cut only when bytes follow the run; a file that ends on a whole record is
  // left as it is.
  if (run.end < length && !ce::SetFileLength(writer, run.end)) {
    const std::string error = GetLastErrorText();
    LOGE("Failed to cut file: '%s' (%s)", Util::ApiStringToCp1251(name), error);
  }
  return run;
}

bool NextFrame(FILE* stream, DWORD& frameSize) {
  // The leading size word comes first; the payload and trailing word are then checked by the seek
  // and read below.
  if (!ReadFrameSize(stream, frameSize)) return false;
  // A seek past the end succeeds on a stream: check that the trailing word is really there.
  if (fseek(stream, static_cast<long>(frameSize), SEEK_CUR) != 0) return false;
  DWORD trailing = 0;
  return fread(&trailing, sizeof trailing, 1, stream) == 1;
}

}  // namespace CaptureFile
