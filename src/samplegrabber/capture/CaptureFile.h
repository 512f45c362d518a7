// The capture file (".cpt"): its 32-byte header, its frame records, its names and its time line.
// Shared by the recording writer, the playback reader, the AVI conversion and the records list.
#pragma once

#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/types.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <string>

class BufferedFile;

static_assert(std::endian::native == std::endian::little,
              "capture files are little-endian and are read and written as raw structures");

// At offset 0 of every capture file. Read and written whole (fread(&cptHeader, sizeof cptHeader...)).
struct CptHeader {
  char header[4];        // "VEMJ" (JPEG pictures) or "VEH2" (H.263 frames), no terminator
  DWORD imageWidth;      // pixels of every picture in the file
  DWORD imageHeight;     // always positive
  DWORD frameTime;       // microseconds per frame: nominal while written, measured after close
  ULONGLONG startTime;   // FILETIME value (100 ns since 1601, UTC), low word first
  ULONGLONG endTime;     // equals startTime while the file is written

  // The header a writer puts at the start of a new file: the start time twice.
  static CptHeader Make(bool h263, DWORD width, DWORD height, DWORD frameTime, ULONGLONG startTime);

  bool IsH263() const;
  bool IsJpeg() const;
  bool HasValidMagic() const { return IsH263() || IsJpeg(); }
};
static_assert(sizeof(CptHeader) == 32);
static_assert(offsetof(CptHeader, imageWidth) == 4 && offsetof(CptHeader, imageHeight) == 8);
static_assert(offsetof(CptHeader, frameTime) == 12 && offsetof(CptHeader, startTime) == 16);
static_assert(offsetof(CptHeader, endTime) == 24);

#define CPT_MAGIC_JPEG "VEMJ"
#define CPT_MAGIC_H263 "VEH2"

// One frame record, back to back from offset 32 to the end of the file:
//   frameSize (4) | payload (n) | zero padding ((-n) & 3) | frameSize (4)
// frameSize is n rounded up to a multiple of 4; the padding is part of what a decoder is handed.
struct FrameRecord {
  // The largest frameSize a file may hold (the value itself is allowed).
  static constexpr DWORD kMaxFrameSize = 0x780000;
  // The two size words around the payload.
  static constexpr DWORD kOverhead = 8;
  static constexpr DWORD kHeaderOffset = sizeof(CptHeader);

  // (n + 3) & ~3, computed wide so that no payload length wraps to a small value.
  static constexpr ULONGLONG PaddedSize(ULONGLONG payload) { return (payload + 3) & ~ULONGLONG(3); }
  static constexpr DWORD PaddingSize(DWORD payload) { return (0u - payload) & 3u; }
  // A frame is written only when it has bytes and its padded size is within the limit.
  static constexpr bool IsWritable(ULONGLONG payload) {
    return payload != 0 && PaddedSize(payload) <= kMaxFrameSize;
  }
};

// The wide formats and the time rules of the files one writer produces.
namespace CaptureFile {

// Built-in value of "SYS/Application/Output": start fields, then end fields, local time.
inline constexpr const wchar_t* kDefaultOutputMask =
    L"capture %04d.%02d.%02d %02d-%02d-%02d - %04d.%02d.%02d %02d-%02d-%02d.cpt";
// Names are built in buffers of this many wide characters (longer results are cut).
inline constexpr size_t kMaxNameLength = MAX_PATH;
// The end fields of a file that is still being written: 7777.77.77 77-77-77.
inline constexpr WORD kPlaceholderYear = 7777;
inline constexpr WORD kPlaceholderField = 77;

// "SYS/Encoder/Mpeg.codec" exactly "H263" (case and length) chooses H.263 and "VEH2".
bool IsH263Codec(const std::string& codec);

// ---- Clock ----
// The system clock as a UTC FILETIME value (system time read as SYSTEMTIME, then converted).
ULONGLONG CurrentFileTime();
// The monotonic clock (the performance counter) in FILETIME units (100 ns) from its own origin.
ULONGLONG MonotonicFileTimeUnits();
// A UTC FILETIME value in local time, as the names show it.
SYSTEMTIME ToLocalSystemTime(ULONGLONG utcFileTime);
// Whether a UTC FILETIME value has a local time: one near the ends of the range has none in a zone
// away from UTC. A header time without one marks a damaged header.
[[nodiscard]] bool HasLocalTime(ULONGLONG utcFileTime);
FILETIME ToFileTime(ULONGLONG value);
ULONGLONG FromFileTime(const FILETIME& ft);

// ---- Names ----
// The mask filled with the local start fields and the local end fields.
std::wstring FormatName(const std::wstring& mask, ULONGLONG startUtc, ULONGLONG endUtc);
// The name of a file while it is written: the start fields and the placeholder end.
std::wstring FormatPendingName(const std::wstring& mask, ULONGLONG startUtc);
// Names have one-second resolution, so files of one second would share a name: the second and
// later ones get "_002" to "_999" before the extension. The number keeps the form the records
// list and the storage cleaner read (the extension is kept), and sorts after the plain name and
// in order (the cleaner deletes the lowest names first as the oldest).
inline constexpr unsigned kMaxNameNumber = 999;
// name itself for number 1 or less, otherwise name with the number before its extension.
std::wstring NumberedName(const std::wstring& name, unsigned number);
// The first numbered form of name that no file or folder has; empty when all are taken.
std::wstring FreeName(const std::wstring& name);
// Gives a file the first free numbered form of name: take(candidate) creates or moves the file
// there and must never replace one (an exclusive create, a no-replace move). A name that another
// program takes between the look and the take (its recording of the same second) makes take fail
// with ERROR_ALREADY_EXISTS, and the next number is tried. Returns the name taken; empty when
// take failed otherwise (its last error stays) or every number is taken (ERROR_ALREADY_EXISTS).
template <typename Take>
std::wstring TakeFreeName(const std::wstring& name, Take take);
// Whether a file name (without folder) is one the mask gives: the mask's text with any digits in
// its start fields, and in its end fields too or, when pendingEnd, the placeholder end there.
bool IsNameOfMask(const std::wstring& mask, const std::wstring& name, bool pendingEnd);
// What a remover finds of a file it means to remove (HoldUnwritten).
enum class RemoverHold {
  // Nobody writes it: it is locked in `lock`, or, on a medium without locks, its name still led to
  // the file opened.
  Unwritten,
  // Being written (maybe by another program that records or exports into the same folder), not a
  // regular file (a pipe, a device: never a capture file, and opening one may wait for ever), or it
  // could not be opened or locked for another reason (no descriptor left...): it stays.
  Kept,
  // Not there any more: renamed or removed since it was listed, which is no failure.
  Gone,
};
// Whether the file at the path may be removed as one that nobody writes. The lock it takes stays in
// `lock` until the caller is done. Removed under that lock, a file another program has just made
// and not yet locked is never lost to its writer: the writer finds its name gone once it holds the
// lock, and makes the file again. The caller removes by the name only while lock.IsNamedBy(path)
// holds when the lock is held: the file opened may have been renamed before its lock was taken.
// On a medium without locks that check is made here, on the file opened.
[[nodiscard]] RemoverHold HoldUnwritten(const std::wstring& path, ce::FileLock& lock);
// Removes by the name a file that HoldUnwritten gave as unwritten; one gone meanwhile is passed over
// with a line that names it (`shown`, the name as the log shows it). False when it was not removed.
bool RemoveUnwritten(const std::wstring& path, const std::string& shown);
// Tests: called with the path between a remover's open of a file by its name (HoldUnwritten, the
// start-up repair) and its lock (null: none). Set while no remover runs.
void SetBeforeRemoverLockHook(void (*hook)(const std::wstring& path));
// The hook set by SetBeforeRemoverLockHook, called by the removers.
void BeforeRemoverLock(const std::wstring& path);

template <typename Take>
std::wstring TakeFreeName(const std::wstring& name, Take take) {
  for (unsigned number = 1; number <= kMaxNameNumber; ++number) {
    std::wstring candidate = NumberedName(name, number);
    if (GetFileAttributes(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (take(candidate)) return candidate;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return std::wstring();
}

// The running start time of one writer: files of one writer touch without gap or overlap. Only
// the first open reads the wall clock; from there on the time line runs on the monotonic clock,
// so a wall-clock step while recording (a GPS or network time fix, the user) changes neither a
// file's duration nor its frame time.
class TimeLine {
 public:
  // The start time of the file being opened: the wall clock at the first open, afterwards the end
  // time of the last close. Opening again without a close gives the same start.
  ULONGLONG Open();
  // The close time (Now) becomes the start of the next file.
  ULONGLONG Close();
  // The time line's clock: the last close (or the first open) plus the monotonic time since; the
  // wall clock before the first open.
  ULONGLONG Now() const;
  // The start time given by the last Open (the current or just closed file's startTime).
  ULONGLONG FileStart() const { return m_fileStart; }

 private:
  bool m_started = false;
  ULONGLONG m_fileStart = 0;
  ULONGLONG m_nextStart = 0;
  // The monotonic clock (100 ns units) when m_nextStart was taken.
  ULONGLONG m_nextStartTicks = 0;
};

// ---- Writing (through the file's BufferedFile, under its lock) ----
void WriteHeader(BufferedFile& file, const CptHeader& header);
// Writes one record of n payload bytes; n must be writable (FrameRecord::IsWritable).
// Returns frameSize, the padded length (0 when nothing was written).
DWORD WriteFrameRecord(BufferedFile& file, const void* payload, DWORD n);

// ---- Closing ----
// The nominal frame time of the connection format: AvgTimePerFrame / 10, kept as 32 bits.
DWORD NominalFrameTime(LONGLONG avgTimePerFrame);
// The measured average at close: ((end - start) / 10) / frames, unsigned 64-bit, kept as 32 bits;
// at least 1 when there are frames.
DWORD MeasuredFrameTime(ULONGLONG startTime, ULONGLONG endTime, DWORD frames);
// On the file stream (after BufferedFile::flushAll): frameTime at offset 12, endTime at 24.
// False when a seek or a write failed.
bool RewriteHeader(FILE* stream, DWORD frameTime, ULONGLONG endTime);
// After the file is closed: renames the file from the name it was written under (pendingName) to
// the final one, whose end fields are endUtc (numbered when taken), or deletes the file when it
// holds no frame data. A refused rename is logged as a failure and the file keeps its name.
// Returns the name the file now has, empty when it was deleted.
std::wstring FinishName(const std::wstring& pendingName, const std::wstring& mask,
                        ULONGLONG startUtc, ULONGLONG endUtc, DWORD dataBytes);

// ---- Reading ----
// Reads the 32 header bytes at the stream's position. False on a short read (the magic is not
// checked: see CptHeader::HasValidMagic).
bool ReadHeader(FILE* stream, CptHeader& header);
// Reads the leading size word of the record at the stream's position. False at the end.
bool ReadFrameSize(FILE* stream, DWORD& frameSize);
// Skips the payload and the trailing size word of the record whose leading word was just read.
bool SkipFrame(FILE* stream, DWORD frameSize);
// One step of a record walk: reads the size word and skips the record. False at the end of the
// file or when the record is cut short.
bool NextFrame(FILE* stream, DWORD& frameSize);

// The unbroken run of whole records from the header on, within the first `limit` bytes of the
// stream's file (positional reads: the stream's position stays). A record counts when both its
// size words are equal and a frame size a writer writes (not 0, a multiple of 4, at most
// kMaxFrameSize). What follows the run is a record cut short (a full medium, a power cut) or bytes
// that are not records.
struct RecordRun {
  DWORD records = 0;
  ULONGLONG end = FrameRecord::kHeaderOffset;  // where the run ends; the header's end when empty
};
RecordRun WholeRecords(FILE* stream, ULONGLONG limit);

// Cuts the file of that name, open for writing on `writer` and `length` bytes long, to its run of
// whole records (read through a stream of its own). A cut that fails is logged.
RecordRun CutToWholeRecords(const std::wstring& name, FILE* writer, ULONGLONG length);

// The header of a file that keeps `records` records at frameTime each: the end after the last.
inline ULONGLONG EndOfRecords(ULONGLONG startTime, DWORD records, DWORD frameTime) {
  return startTime + ULONGLONG{records} * frameTime * 10;
}

}  // namespace CaptureFile
