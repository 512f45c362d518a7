// Two passes over the capture files: the first checks the headers and counts what the selection
// holds, the second copies the frame records into AVI chunks.
#include "ConvertVideos.h"

#include <ce/files.h>
#include <ce/kernel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "AviWriter.h"
#include "BacklightLock.h"
#include "CaptureFile.h"
#include "Config.h"
#include "ConversionRecords.h"
#include "Log.h"
#include "RecordInput.h"
#include "RecordWalk.h"
#include "Util.h"

// Checks whose condition is printed as the given text. The log keeps the conditions it has
// always printed where the code reads differently now: the record's trailing size word is the
// recorder's 4-byte size_t, which the condition names but this build spells differently, and the
// frames are read a span at a time and handed to the writer in place.
#define CHECK_AS(cond, text)                                                               \
  (static_cast<bool>(cond) ||                                                             \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__, "Assert failed", text), false))
#define CHECK_MSG_AS(cond, text, ...)                                                      \
  (static_cast<bool>(cond) ||                                                             \
   (LogDetail::Failed(__PRETTY_FUNCTION__, __FILE__, __LINE__,                            \
                      Util::StringUtil::format(__VA_ARGS__), text),                       \
    false))

namespace {

using ConversionRecords::kSizeWord;
using ConversionRecords::Step;
constexpr const char* kDefaultOutputMask =
    "capture %04d.%02d.%02d %02d-%02d-%02d - %04d.%02d.%02d %02d-%02d-%02d.avi";
// The AVI file is written under its name and this, in the same folder, until it is whole: a kill
// or a power cut never leaves a file that looks finished. Not a capture file's extension, so the
// records list, the start-up repair and the storage cleaner never take it for one.
constexpr const char* kTemporarySuffix = ".part";
// Callbacks and keep-awake calls come at most once per this many records.
constexpr unsigned int kMaxProgressPeriod = 20;
constexpr double kMicroSecPerSecond = 1000000;
constexpr double kFileTimeUnitsPerSecond = 10000000;

// Closes the input file when its pass is done with it. Both passes read the header through the
// stream and the records at their offsets (RecordWalk, RecordInput), so the stream needs no buffer
// of its own beyond the default.
class InputFile {
 public:
  explicit InputFile(const std::string& name)
      : m_file(_wfopen(Util::Utf8ToApiString(name).c_str(), L"rb")) {}
  ~InputFile() {
    if (m_file) fclose(m_file);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  FILE* get() const { return m_file; }

 private:
  FILE* m_file;
};

// The first pass's count of one file's records, made on a thread of its own while the main
// thread goes on with the headers of the next files: a walk is a chain of reads, each after the
// last, so files are counted side by side. The count owns the open file from its header on.
// Only the main thread logs; a count just counts.
class FileCount {
 public:
  // The selection window as the conversion has it (inWindow false: every record counts).
  struct Window {
    bool inWindow;
    double start;
    double end;
  };

  // largest: four bytes a pixel of the recordings' pictures, as the second pass checks it.
  FileCount(std::unique_ptr<InputFile> file, LONGLONG fs, DWORD frameTime, DWORD largest, Window window)
      : m_file(std::move(file)), m_fs(fs), m_frameTime(frameTime), m_largest(largest), m_window(window) {}
  // Waits for the count (a conversion that stops early waits here) and closes the file.
  ~FileCount() { Wait(); }

  // Counts on a thread, or at once when none can be made.
  void Start() {
    m_thread = CreateThread(NULL, 0, &FileCount::Thread, this, 0, NULL);
    if (!m_thread) Count();
  }
  // After the count: the records the selection takes and the sum of their size words.
  void Wait() {
    if (!m_thread) return;
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = NULL;
  }
  DWORD frames() const { return m_frames; }
  ULONGLONG bytes() const { return m_bytes; }

  FileCount(const FileCount&) = delete;
  FileCount& operator=(const FileCount&) = delete;

 private:
  static DWORD WINAPI Thread(LPVOID self) {
    static_cast<FileCount*>(self)->Count();
    return 0;
  }
  // The records the second pass writes, by the same rules (it logs the damage, this counts);
  // with a window each record counts by its end time.
  void Count() {
    LONGLONG t = m_fs;
    RecordWalk walk(m_file->get(), sizeof(CptHeader));
    for (;;) {
      const Step step = ConversionRecords::NextStep(walk, m_largest);
      if (step.kind == Step::Oversized) continue;
      if (step.kind != Step::Record) break;
      t += m_frameTime;
      if (m_window.inWindow) {
        const double s = t * 1e-6;
        if (s > m_window.end) break;
        if (s < m_window.start) {
          walk.Skip(ULONGLONG{step.frameSize} + kSizeWord);
          continue;
        }
      }
      if (!ConversionRecords::Readable(walk, step.frameSize)) break;
      walk.Skip(ULONGLONG{step.frameSize} + kSizeWord);
      ++m_frames;
      m_bytes += step.frameSize;
    }
  }

  const std::unique_ptr<InputFile> m_file;
  const LONGLONG m_fs;
  const DWORD m_frameTime;
  const DWORD m_largest;
  const Window m_window;
  // Written by the counting thread, read by the main thread after it has waited for it.
  DWORD m_frames = 0;
  ULONGLONG m_bytes = 0;
  HANDLE m_thread = NULL;
};

// Files counted at the same time in the first pass.
constexpr size_t kParallelCounts = 4;

// Temporaries of earlier exports into the folder that a kill or a power cut left: the output's
// form with the temporary suffix, held by no export (another program's may be writing one now).
void RemoveLeftOverTemporaries(const std::string& folder, const std::wstring& mask) {
  const std::wstring suffix = Util::Utf8ToApiString(kTemporarySuffix);
  for (const std::string& found : Util::FindFiles(std::string("*") + kTemporarySuffix, folder)) {
    const std::wstring path = Util::Utf8ToApiString(found);
    const size_t folderEnd = path.find_last_of(L"\\/");
    const std::wstring name = folderEnd == std::wstring::npos ? path : path.substr(folderEnd + 1);
    if (name.size() <= suffix.size() ||
        !CaptureFile::IsNameOfMask(mask, name.substr(0, name.size() - suffix.size()), false)) {
      continue;
    }
    // Removed under its lock, as the storage cleaner removes a file.
    const std::string shown = Util::Utf8ToCp1251(found);
    ce::FileLock hold;
    const CaptureFile::RemoverHold state = CaptureFile::HoldUnwritten(path, hold);
    if (state == CaptureFile::RemoverHold::Gone) {
      LOGV("Left-over output file gone since it was listed: '%s'", shown);
      continue;
    }
    if (state == CaptureFile::RemoverHold::Kept) {
      const std::string error = GetLastErrorText();
      LOGV("Keeping output file being written or that cannot be locked: '%s' (%s)", shown, error);
      continue;
    }
    if (hold.held() && !hold.IsNamedBy(path)) {
      LOGI("Keeping output file, its name leads to another one now: '%s'", shown);
      continue;
    }
    LOGI("Removing left-over output file: '%s'", shown);
    CaptureFile::RemoveUnwritten(path, shown);
  }
}

// One conversion. Member names are those the log's conditions print.
class VideoConverter {
 public:
  VideoConverter(const std::string& source, const std::string& outputFolder,
                 ConvertProgressCallback callback, DWORD_PTR context, double start, double end,
                 const BacklightLock& backlight)
      : filesList(Util::SplitString(source, "\t", 1)), outputFolder(outputFolder),
        callback(callback), context(context), window(start < end), start(start), end(end),
        backlight(backlight) {}

  bool Run();
  // Why Run gave false (only then).
  ConvertFailure failure() const { return m_failure; }

 private:
  bool Preprocess();
  bool OpenOutput();
  // False when the conversion must stop; the output is then abandoned by the caller.
  bool WriteFile(const std::string& name);
  // After a MoveFileEx of the temporary that failed: whether it renamed all the same.
  bool RenamedBeforeTheSync() const;
  // Closes the writer and deletes what it wrote.
  void Abandon();
  void ReportProgress();

  // Microseconds of a file's start and end from the first start.
  LONGLONG FromFirstStart(ULONGLONG fileTime) const {
    return static_cast<LONGLONG>(fileTime - firstStart) / 10;
  }
  // With a window, a file that ends before it starts takes no part.
  bool EndsBeforeWindow(LONGLONG fe) const {
    return window && static_cast<ULONGLONG>(fe) <
                         static_cast<ULONGLONG>(static_cast<LONGLONG>(start * kMicroSecPerSecond));
  }

  const std::vector<std::string> filesList;
  const std::string outputFolder;
  const ConvertProgressCallback callback;
  const DWORD_PTR context;
  const bool window;
  const double start;
  const double end;
  const BacklightLock& backlight;

  // Gathered by the first pass.
  DWORD imageWidth = 0;
  DWORD imageHeight = 0;
  bool useH263 = false;
  ULONGLONG firstStart = 0;
  ULONGLONG lastEnd = 0;
  // The last recording's header, and where its records end: its end, or when that is not after
  // its start (a file left while it was written, or a damaged one) its records at its frame time.
  ULONGLONG lastStart = 0;
  DWORD lastFrameTime = 0;
  ULONGLONG recordsEnd = 0;
  DWORD totalFramesCount = 0;
  ULONGLONG totalFramesSize = 0;

  ConvertFailure m_failure = ConvertFailure::None;

  // The second pass.
  std::wstring outputPath;
  std::string outputName;  // Windows-1251, for the log
  // The output while it is written; its lock, held until the rename or Abandon, tells other
  // programs' exports that it is no left-over.
  std::wstring temporaryPath;
  std::string temporaryName;  // Windows-1251, for the log
  ce::FileLock temporaryLock;
  AviWriter* pAviHandle = nullptr;
  unsigned int period = kMaxProgressPeriod;
  DWORD framesWritten = 0;
  // The frames of the second pass, handed to the writer where they were read: the writer is
  // closed (Run, Abandon) before the converter and these buffers go.
  RecordInput input;
};

bool VideoConverter::Run() {
  LOGI("Converting %d files...", static_cast<int>(filesList.size()));
  if (!Preprocess()) return false;
  if (!OpenOutput()) return false;
  for (const std::string& name : filesList) {
    if (!WriteFile(name)) {
      Abandon();
      return false;
    }
  }
  AviWriter* closing = pAviHandle;
  pAviHandle = nullptr;
  if (!CHECK_MSG(AviWriter::Close(closing) == 0, "Error finishing output file: '%s' (AVI error %d)",
                 outputName, AviWriter::lastError)) {
    m_failure = ConvertFailure::Write;
    Abandon();
    return false;
  }
  // Whole: only now does it take its name, in one step, replacing an earlier export of that name.
  // The name is on the medium before the export is done: a name lost in a power cut would leave a
  // temporary that the next export removes as a left-over.
  const BOOL named = MoveFileEx(temporaryPath.c_str(), outputPath.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!named && RenamedBeforeTheSync()) {
    // Whole under its name: only a power cut before the medium recovers could still lose it.
    LOGE("Output file named, but its folder not synced: '%s' (%s)", outputName, GetLastErrorText());
  } else if (!CHECK_API_MSG(named, "Error naming output file: '%s'", outputName)) {
    m_failure = ConvertFailure::Write;
    Abandon();
    return false;
  }
  temporaryLock.Release();
  LOGV("Conversion complete");
  callback(context, 1.0f);
  return true;
}

bool VideoConverter::Preprocess() {
  // Files being counted, oldest first; whatever way this returns, they are waited for.
  std::deque<std::unique_ptr<FileCount>> counts;
  const auto fold = [this](FileCount& count) {
    count.Wait();
    totalFramesCount += count.frames();
    totalFramesSize += count.bytes();
  };
  for (size_t fileIdx = 0; fileIdx < filesList.size(); ++fileIdx) {
    const std::string name = Util::Utf8ToCp1251(filesList[fileIdx]);
    LOGV("Preprocessing file: '%s'", name);
    auto file = std::make_unique<InputFile>(filesList[fileIdx]);
    FILE* infile = file->get();
    // Until this file's header has passed its checks.
    m_failure = ConvertFailure::Source;
    if (!CHECK_MSG(infile, "Error opening file for reading: '%s'", name)) return false;

    CptHeader cptHeader;
    if (!CHECK_MSG(fread(&cptHeader, sizeof cptHeader, 1, infile) == 1,
                   "Error reading file '%s' header", name))
      return false;
    const bool _useH263 = memcmp(cptHeader.header, CPT_MAGIC_H263, 4) == 0;
    if (!CHECK_MSG(_useH263 || memcmp(cptHeader.header, CPT_MAGIC_JPEG, 4) == 0,
                   "Incorrect file header: '%s'", name))
      return false;
    LOGV("Video info: %dx%d, %.1ffps", static_cast<int>(cptHeader.imageWidth),
         static_cast<int>(cptHeader.imageHeight),
         static_cast<double>(1000000.0f / static_cast<float>(cptHeader.frameTime)));

    if (fileIdx == 0) {
      imageWidth = cptHeader.imageWidth;
      imageHeight = cptHeader.imageHeight;
      useH263 = _useH263;
      firstStart = cptHeader.startTime;
    }
    if (fileIdx + 1 == filesList.size()) {
      lastEnd = cptHeader.endTime;
      lastStart = cptHeader.startTime;
      lastFrameTime = cptHeader.frameTime;
    }
    if (!CHECK_MSG(fileIdx == 0 || (cptHeader.imageWidth == imageWidth &&
                                    cptHeader.imageHeight == imageHeight && useH263 == _useH263),
                   "Video files images sizes dosn't match: '%s' vs '%s'",
                   Util::Utf8ToCp1251(filesList[0]), name))
      return false;

    const LONGLONG fs = FromFirstStart(cptHeader.startTime);
    const LONGLONG fe = FromFirstStart(cptHeader.endTime);
    if (EndsBeforeWindow(fe)) continue;

    if (counts.size() == kParallelCounts) {
      fold(*counts.front());
      counts.pop_front();
    }
    counts.push_back(std::make_unique<FileCount>(std::move(file), fs, cptHeader.frameTime,
                                                 imageWidth * imageHeight * 4,
                                                 FileCount::Window{window, start, end}));
    counts.back()->Start();
  }
  for (const std::unique_ptr<FileCount>& count : counts) fold(*count);
  recordsEnd = lastEnd;
  // Without a window the last count is the last recording's.
  if (!window && lastEnd <= lastStart && !counts.empty())
    recordsEnd = CaptureFile::EndOfRecords(lastStart, counts.back()->frames(), lastFrameTime);
  if (CHECK(!filesList.empty() && totalFramesSize && totalFramesCount)) return true;
  m_failure = filesList.empty() ? ConvertFailure::Source : ConvertFailure::Empty;
  return false;
}

bool VideoConverter::OpenOutput() {
  LONGLONG frameTime =
      window ? static_cast<LONGLONG>((end - start) / totalFramesCount * kMicroSecPerSecond)
             : static_cast<LONGLONG>(recordsEnd - firstStart) / 10 / totalFramesCount;
  // Never 0 (nor less): headers that give no span keep the rate the last one was recorded at.
  if (frameTime <= 0) frameTime = std::max<DWORD>(1, lastFrameTime);
  // A stalled camera's frame may span more than the headers' 32 bits hold.
  frameTime = std::min<LONGLONG>(frameTime, 0xFFFFFFFF);
  const float fps = 1000000.0f / static_cast<float>(frameTime);
  const char* compressor = useH263 ? "H263" : "MJPG";
  LOGV("Video has %d bytes in %d frames, %.1ffps", static_cast<int>(totalFramesSize),
       static_cast<int>(totalFramesCount), static_cast<double>(fps));

  std::string path = outputFolder;
  if (path.back() != '\\') path += '\\';
  ULONGLONG nameStart = firstStart;
  ULONGLONG nameEnd = lastEnd;
  if (window) {
    nameStart = firstStart + static_cast<LONGLONG>(start * kFileTimeUnitsPerSecond);
    nameEnd = nameStart + static_cast<LONGLONG>((end - start) * kFileTimeUnitsPerSecond);
  }
  const std::string mask = GetConfigValue("SYS/Application/OutputAVI", kDefaultOutputMask);
  const std::string folder = path;
  path += Util::ApiStringToUtf8(
      CaptureFile::FormatName(Util::Utf8ToApiString(mask), nameStart, nameEnd));
  outputPath = Util::Utf8ToApiString(path);
  outputName = Util::Utf8ToCp1251(path);
  temporaryPath = Util::Utf8ToApiString(path + kTemporarySuffix);
  temporaryName = Util::Utf8ToCp1251(path + kTemporarySuffix);
  RemoveLeftOverTemporaries(folder, Util::Utf8ToApiString(mask));

  LOGI("Opening output file: '%s'", outputName);
  // Never over a file: one of this name that is left was removed above, unless another program's
  // export holds it.
  pAviHandle = AviWriter::Open(temporaryPath, &temporaryLock);
  if (!CHECK_MSG(NULL != pAviHandle, "Error opening file for writing: '%s'", outputName)) {
    m_failure = ConvertFailure::Create;
    // Made, but without room for the header.
    if (AviWriter::lastError == AviWriter::AVI_ERR_WRITE) CHECK_API(DeleteFile(temporaryPath.c_str()));
    temporaryLock.Release();
    return false;
  }
  if (!temporaryLock.held()) LOGW("Failed to lock file: '%s'", temporaryName);
  AviWriter::SetVideo(pAviHandle, static_cast<int>(imageWidth), static_cast<int>(imageHeight),
                      fps, compressor);
  // The frame time itself: one through fps rounds, and falls to 0 below one frame in 1000 s.
  AviWriter::SetFrameTime(pAviHandle, static_cast<DWORD>(frameTime));

  period = std::min(GetConfigValue("USR/Application/Preview.period", kMaxProgressPeriod),
                    kMaxProgressPeriod);
  // 0 would divide the record count.
  if (period == 0) period = 1;
  return true;
}

bool VideoConverter::WriteFile(const std::string& fileName) {
  const std::string name = Util::Utf8ToCp1251(fileName);
  LOGI("Writing file '%s' frames...", name);
  const InputFile file(fileName);
  FILE* infile = file.get();
  // An unreadable recording is left out.
  if (!CHECK_MSG(infile, "Error opening file for reading: '%s'", name)) return true;
  CptHeader cptHeader;
  if (!CHECK(fread(&cptHeader, sizeof cptHeader, 1, infile) == 1)) {
    m_failure = ConvertFailure::Source;
    return false;
  }

  const LONGLONG fs = FromFirstStart(cptHeader.startTime);
  const LONGLONG fe = FromFirstStart(cptHeader.endTime);
  if (EndsBeforeWindow(fe)) return true;

  // Each record is selected by its start time. A damaged record ends this file's part. The
  // records are read as the stream would read them (a record ends where fewer bytes are left than
  // it needs; a missing trailing size word at the very end is no damage), a span at a time.
  LONGLONG t = fs;
  input.Start(pAviHandle, infile, sizeof cptHeader);
  // Done with the file before it is closed.
  struct Finish {
    RecordInput& input;
    ~Finish() { input.Finish(); }
  } finish{input};
  for (;;) {
    // The first pass counts by the same rules (FileCount::Count).
    const Step step = ConversionRecords::NextStep(input, imageWidth * imageHeight * 4);
    if (step.kind == Step::End) break;
    const DWORD frameSize = step.frameSize;
    const DWORD sizeAt = static_cast<DWORD>(step.at);
    if (step.kind == Step::Oversized) {
      LOGE("ConvertVideo: frameSize to big %u", frameSize);
      continue;
    }
    // An empty record goes on as a frame of no bytes, which cannot be read.
    CHECK_MSG(frameSize, "Empty frame at 0x%08X", sizeAt);
    // The step is TooLarge exactly when this fails.
    if (!CHECK_MSG(frameSize <= imageWidth * imageHeight * 4, "Wrong frame size: %u bytes at 0x%08X",
                   frameSize, sizeAt))
      break;

    if (window) {
      const double s = t * 1e-6;
      if (s > end) break;
      if (s < start) {
        // Stepping over the bytes and the trailing size word, as a seek would (which, within
        // 64-bit offsets, cannot fail).
        input.Skip(ULONGLONG{frameSize} + kSizeWord);
        t += cptHeader.frameTime;
        continue;
      }
    }

    ReportProgress();
    const BYTE* frame = ConversionRecords::Readable(input, frameSize) ? input.Peek(frameSize) : nullptr;
    if (!CHECK_AS(frame != NULL, "fread(&frameData[0], frameSize, 1, infile) == 1 && "
                                 "fseek(infile, sizeof size_t, SEEK_CUR) == 0"))
      break;
    input.Skip(ULONGLONG{frameSize} + kSizeWord);
    if (!CHECK_MSG_AS(AviWriter::WriteFrameInPlace(pAviHandle, frame, frameSize) == 0,
                      "AviWriter::WriteFrame(pAviHandle, frameData.data(), frameSize) == 0",
                      "Error writing frame to file: '%s' (AVI error %d)", outputName,
                      AviWriter::lastError)) {
      m_failure = ConvertFailure::Write;
      return false;
    }
    t += cptHeader.frameTime;
  }
  return true;
}

void VideoConverter::ReportProgress() {
  if (framesWritten % period == 0) {
    // 1.0 is the end's alone: a step before the last record (or past the count, which a window's
    // first pass may make one short) does not give it.
    const float fraction = static_cast<float>(framesWritten + 1) / static_cast<float>(totalFramesCount);
    if (fraction < 1.0f) callback(context, fraction);
    if (backlight.IsTaken()) BacklightLock::KeepAwake();
  }
  ++framesWritten;
}

bool VideoConverter::RenamedBeforeTheSync() const {
  // A move with MOVEFILE_WRITE_THROUGH whose folder sync fails fails with the file moved: the
  // temporary's name is gone, and not because it was missing before the move. While the
  // temporary is locked no other export removes it.
  const DWORD error = GetLastError();
  const bool gone = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                    GetFileAttributes(temporaryPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    GetLastError() == ERROR_FILE_NOT_FOUND;
  SetLastError(error);
  return gone;
}

void VideoConverter::Abandon() {
  if (pAviHandle) (void)AviWriter::Close(pAviHandle);
  pAviHandle = nullptr;
  LOGW("Deleting incomplete output file: '%s'", temporaryName);
  CHECK_API(DeleteFile(temporaryPath.c_str()));
  temporaryLock.Release();
}

}  // namespace

bool ConvertVideos(const std::string& source, const std::string& outputFolder,
                   ConvertProgressCallback callback, DWORD_PTR context, double start, double end,
                   ConvertFailure* failure) {
  if (failure) *failure = ConvertFailure::Source;
  if (!CHECK(!source.empty() && !outputFolder.empty() && callback)) return false;
  // Held until the conversion ends, whichever way it does.
  BacklightLock backlight;
  VideoConverter converter(source, outputFolder, callback, context, start, end, backlight);
  const bool converted = converter.Run();
  if (failure) *failure = converted ? ConvertFailure::None : converter.failure();
  return converted;
}
