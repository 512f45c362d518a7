// The recording renderer's files: open, header, records, the switch at the maximum size, close,
// and what happens when the storage refuses a file.
#include <Config.h>
#include <Log.h>
#include <Profiler.h>
#include <Util.h>

#include <algorithm>
#include <cstdlib>

#include "CFileCapturer.h"
#include "CFileCapturerFilter.h"
#include "CFileCapturerInputPin.h"

namespace {

constexpr int kSwitchFileSection = 11;
constexpr int kOpenFileSection = 12;
constexpr int kHeaderInitSection = 14;
constexpr int kCloseFileSection = 15;
constexpr int kHeaderSection = 16;
constexpr int kRenameFileSection = 17;

// The connection type is asked for again while it has no format yet.
constexpr int kFormatAttempts = 30;
constexpr DWORD kFormatRetryMs = 100;

// The connection type of the pin, freed with the holder.
struct ConnectionType {
  AM_MEDIA_TYPE mt{};
  explicit ConnectionType(IPin* pin) { pin->ConnectionMediaType(&mt); }
  ~ConnectionType() { FreeMediaType(mt); }
  ConnectionType(const ConnectionType&) = delete;
  ConnectionType& operator=(const ConnectionType&) = delete;
  const VIDEOINFOHEADER* VideoInfo() const {
    return mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER)
               ? reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)
               : nullptr;
  }
};

HRESULT ErrorResult(DWORD error) { return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL; }

}  // namespace

bool CFileCapturer::IsFileOpen() {
  CAutoLock lock(&switchLock);
  return m_file != nullptr;
}

void CFileCapturer::ForgetWriteFailures() {
  CAutoLock lock(&switchLock);
  failedFiles = 0;
  writingStopped = false;
}

void CFileCapturer::StopWriting(HRESULT reason) {
  CAutoLock lock(&switchLock);
  if (writingStopped) return;
  writingStopped = true;
  // The graph's event queue has a lock of its own: safe from the streaming and writer threads.
  if (filter) filter->NotifyEvent(EC_ERRORABORT, reason, 0);
}

HRESULT CFileCapturer::OpenFile() {
  Profiler::ScopeTimer timer(kOpenFileSection);
  CAutoLock lock(&switchLock);
  if (m_file) return S_OK;
  if (!hasMask) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);

  const ULONGLONG start = timeLine.Open();
  const std::wstring pendingName = CaptureFile::FormatPendingName(mask, start);
  const unsigned int bufferSize = GetConfigValue("USR/Application/Output.bufferSize", 512u);
  // Another file of the same second (or a left-over one) keeps its name: this one is numbered.
  // The create is exclusive, so a name another program's recorder takes just before it gets the
  // next number as well.
  DWORD error = ERROR_ALREADY_EXISTS;
  CaptureFile::TakeFreeName(pendingName, [&](const std::wstring& name) {
    LOGV("Opening capture file: '%s'", Util::ApiStringToCp1251(name));
    // The cleaner keeps room for one more file of the maximum size.
    m_file.reset();
    m_file = std::make_unique<BufferedFile>(name, bufferSize, 1, maxFileSize, maxTotalSize);
    error = GetLastError();
    if (m_file->isOpened()) return true;
    SetLastError(error);
    return false;
  });
  if (!m_file) {
    // Every number of the second is taken: the plain name fails as taken.
    LOGV("Opening capture file: '%s'", Util::ApiStringToCp1251(pendingName));
    m_file = std::make_unique<BufferedFile>(pendingName, bufferSize, 1, maxFileSize, maxTotalSize);
    error = GetLastError();
  }
  if (m_file->isOpened()) {
    // The medium's largest file is a maximum file size as the configured one is: the next file
    // starts before a record would pass it, so the storage never refuses one for its size.
    const ULONGLONG largest = ce::GetLargestFileSize(m_file->fileName());
    fileLimit = maxFileSize != 0 ? std::min(maxFileSize, largest) : largest;
    if (largest != loggedLargestFile && largest != ce::kNoFileSizeLimit && largest == fileLimit) {
      LOGV("Largest file of the storage: %llu bytes, capture files switch there",
           static_cast<unsigned long long>(largest));
    }
    loggedLargestFile = largest;
    headerWritten = false;
    headerOk = false;
    stopping = false;
    dataBytes = 0;
    fileBytes = 0;
    frames = 0;
    shortSamples = 0;
    openTick = static_cast<DWORD>(GetTickMs());
    return S_OK;
  }
  SetLastError(error);
  CHECK_API(m_file->isOpened());
  m_file.reset();
  // A failure the graph code can see: a recording that records nothing must not start.
  return ErrorResult(error);
}

int CFileCapturer::WriteHeader() {
  Profiler::ScopeTimer timer(kHeaderInitSection);
  CAutoLock lock(&switchLock);
  if (headerWritten || !m_file) return 0;
  headerWritten = true;
  LOGV("writeHeader()");

  // The connection type cannot change while the graph runs; read without the filter lock.
  std::unique_ptr<ConnectionType> type;
  for (int attempt = 0;; ++attempt) {
    type = std::make_unique<ConnectionType>(static_cast<IPin*>(pin));
    if (type->VideoInfo()) break;
    if (attempt + 1 >= kFormatAttempts) {
      LOGW("Can't get Bitmap!!!");
      return 0;
    }
    LOGW("CFileCapturer::WriteHeader: bitmap is not ready");
    type.reset();
    Sleep(kFormatRetryMs);
  }
  const VIDEOINFOHEADER* info = type->VideoInfo();
  width = static_cast<DWORD>(info->bmiHeader.biWidth);
  height = static_cast<DWORD>(std::labs(info->bmiHeader.biHeight));
  if (IsFrameTransposed()) std::swap(width, height);
  // While written, the header carries the frame time the records come at: the camera's, or the
  // pacing period when that is longer. A file a power cut leaves is repaired with it.
  frameTime = std::max<DWORD>(CaptureFile::NominalFrameTime(info->AvgTimePerFrame), period * 1000);
  const bool h263 = CaptureFile::IsH263Codec(GetConfigValue("SYS/Encoder/Mpeg.codec", "MJPEG"));

  const ULONGLONG start = timeLine.FileStart();
  CaptureFile::WriteHeader(*m_file, CptHeader::Make(h263, width, height, frameTime, start));
  fileBytes = sizeof(CptHeader);
  LOGV("writeHeader( width: %u, height: %u, fTime: %u, startTime: %u )", width, height, frameTime,
       static_cast<DWORD>(start));

  OpenMJpeg();
  // Records come only from two usable encoders of this picture size; otherwise the file stays
  // without frames and is deleted at close.
  headerOk = encodersUsable && encoderWidth == width && encoderHeight == height;
  if (!headerOk) LOGE("CFileCapturer::WriteHeader: no usable encoder, the file records nothing");

  if (!dataStamp) dataStamp = stampText.CreateDataStamp(static_cast<int>(width));
  if (!siteStamp) siteStamp = StampText::CreateSiteStamp(static_cast<int>(width));
  return 1;
}

bool CFileCapturer::ReserveFileSpace(ULONGLONG needed, ULONGLONG currentSize, bool threadSafe) {
  Profiler::ScopeTimer timer(kSwitchFileSection);
  CAutoLock lock(&switchLock);
  // A record larger than the whole maximum still goes into a fresh file.
  if (fileLimit == ce::kNoFileSizeLimit || fileLimit >= currentSize + needed) return false;
  LOGV("File size exceeded maximum one, reopening new one");
  // No next file (the folder is gone, not writable): the recording cannot go on.
  const HRESULT opened = SwitchFile(threadSafe);
  if (FAILED(opened)) StopWriting(opened);
  return true;
}

HRESULT CFileCapturer::SwitchFile(bool threadSafe, bool refused) {
  CAutoLock lock(&switchLock);
  // The stamps belong to the recording, not to the file: the close must not destroy them, and the
  // streaming thread may be drawing them right now.
  std::unique_ptr<Watermark> data = std::move(dataStamp);
  std::unique_ptr<Watermark> site = std::move(siteStamp);
  // Counted until the close finds records in the file: one the storage took records of before it
  // refused more (a file-size limit it did not tell) is no refusal.
  if (refused) ++failedFiles;
  CHECK_COM(CloseFile(threadSafe));
  HRESULT opened = S_FALSE;
  if (failedFiles < 2) {
    if (refused) LOGW("Capture file could not be written, closing it and starting a new one");
    // The check keeps its logged condition; __hares is the open's result.
    opened = CHECK_COM(OpenFile()) ? S_OK : __hares;
  }
  dataStamp = std::move(data);
  siteStamp = std::move(site);
  // The new file starts at the old file's end time.
  WriteHeader();
  return opened;
}

void CFileCapturer::RecoverFromWriteFailure(bool threadSafe) {
  CAutoLock lock(&switchLock);
  // Why the storage refused the file; a new file that cannot be opened says it better.
  HRESULT reason = ErrorResult(m_file->failureError());
  const HRESULT opened = SwitchFile(threadSafe, true);
  if (opened == S_OK && m_file) return;
  if (FAILED(opened)) reason = opened;
  // No further file: opening one would run the storage cleaner on a storage that takes nothing,
  // and the files already closed stay as they are.
  LOGE("Recording stopped: the storage refused two capture files in a row (full or removed); "
       "samples are dropped until the recording is started again");
  StopWriting(reason);
}

void CFileCapturer::WriteEncoderFrame(DWORD size, bool threadSafe) {
  const ULONGLONG padded = FrameRecord::PaddedSize(size);
  if (padded > FrameRecord::kMaxFrameSize) {
    LOGI("CFileCapturer::WriteEncoderFrame: jpegSize to big %u", static_cast<DWORD>(padded));
    return;
  }
  BufferedFile* file = nullptr;
  {
    CAutoLock lock(&switchLock);
    if (m_file && !m_file->healthy()) RecoverFromWriteFailure(threadSafe);
    if (m_file) ReserveFileSpace(padded + FrameRecord::kOverhead, fileBytes, threadSafe);
    file = m_file.get();
  }
  if (!file) return;
  // Only this thread replaces the file while a frame is being written (a close waits for it), so
  // the record goes out without holding the switch lock; the streaming thread meanwhile encodes.
  const DWORD frameSize =
      CaptureFile::WriteFrameRecord(*file, videoLib.Encoder.GetData(encoders[prevEncoder]), size);
  CAutoLock lock(&switchLock);
  dataBytes += frameSize;
  fileBytes += frameSize + FrameRecord::kOverhead;
  frames += 1;
}

HRESULT CFileCapturer::CloseFile(bool threadSafe) {
  Profiler::ScopeTimer timer(kCloseFileSection);
  if (!IsFileOpen()) {
    // The writer thread closes a file the storage refused by itself; a sample in progress may
    // still hand it a frame. Both end here, or that frame would go into the next file opened.
    if (threadSafe && writerThread) {
      stopping = true;
      WaitForSingleObject(gateEvent, INFINITE);
      WaitForSingleObject(doneEvent, INFINITE);
    }
    return 0;
  }
  LOGV("  - closing file...");
  if (threadSafe) {
    if (writerThread) {
      stopping = true;
      // First the sample in progress ends (it may hand one last frame over), then the writer
      // thread writes that frame.
      WaitForSingleObject(gateEvent, INFINITE);
      WaitForSingleObject(doneEvent, INFINITE);
    }
    receiveLock.Lock();
    // With the receive lock no sample is in progress any more; a frame handed over by a sample
    // that began just before stopping was set is written by now too.
    if (writerThread) WaitForSingleObject(doneEvent, INFINITE);
  }
  {
    CAutoLock lock(&switchLock);
    if (m_file) {
      dataStamp.reset();
      siteStamp.reset();
      const ULONGLONG start = timeLine.FileStart();
      const ULONGLONG end = timeLine.Close();
      bool hasFrames = false;
      // The name's end: a second reading of the time line, unless the header's end is earlier.
      ULONGLONG nameEnd = 0;
      if (dataBytes != 0 && frames != 0) {
        Profiler::ScopeTimer headerTimer(kHeaderSection);
        m_file->flushAll();
        // The frame time is measured over every frame that came, whether it was kept or not.
        frameTime = CaptureFile::MeasuredFrameTime(start, end, frames);
        ULONGLONG headerEnd = end;
        hasFrames = m_file->healthy();
        if (!hasFrames) {
          // A refused file keeps a run of whole records, and maybe the start of one more that the
          // storage cut: that is cut off, and the header tells the records kept, which end before
          // the close by the frames lost. One that kept none is removed.
          const CaptureFile::RecordRun run =
              CaptureFile::CutToWholeRecords(m_file->fileName(), m_file->stream(), m_file->size());
          hasFrames = run.records > 0;
          headerEnd = nameEnd = CaptureFile::EndOfRecords(start, run.records, frameTime);
          LOGW("  - file refused by the storage: %u of %u frames kept", run.records, frames.load());
        }
        if (hasFrames) {
          LOGV("  - file info: %llu data bytes in %u frames (%.1f fps), %llu total bytes",
               static_cast<unsigned long long>(dataBytes), frames.load(),
               static_cast<double>(1000000.0f / static_cast<float>(frameTime)),
               static_cast<unsigned long long>(fileBytes));
          LOGV("  - rewinding file...");
          LOGV("  - writing frame time(%d)", static_cast<int>(frameTime));
          LOGV("  - writing end time(%llu)", static_cast<unsigned long long>(headerEnd));
          CaptureFile::RewriteHeader(m_file->stream(), frameTime, headerEnd);
        }
      }
      if (shortSamples > 1) LOGW("  - %u samples shorter than their frame were dropped", shortSamples);
      LOGV("  - closing file handle...");
      const bool sound = m_file->healthy();
      const std::wstring pendingName = m_file->fileName();
      m_file->close();
      LOGV("  - file saved");
      // A file that kept records was taken by the storage, whatever it refused later.
      if (sound || hasFrames) failedFiles = 0;
      {
        Profiler::ScopeTimer renameTimer(kRenameFileSection);
        // The name's end is a second reading of the time line, after the flush and close, so it
        // may be later than the header's endTime; the header is the reference for the time line.
        CaptureFile::FinishName(pendingName, mask, start, nameEnd != 0 ? nameEnd : timeLine.Now(),
                                hasFrames ? 1 : 0);
      }
      // Its lock goes only now: until the file has its final name, no other program takes it for
      // one a power cut left.
      m_file.reset();
    }
  }
  if (threadSafe) {
    receiveLock.Unlock();
    LOGV("Receive unlocked: by %d at %s", static_cast<int>(GetCurrentThreadId()), LOG_LOCATION());
  }
  return 0;
}
