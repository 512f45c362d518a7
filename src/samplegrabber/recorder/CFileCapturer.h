// The recording renderer: the "Output" of a recording graph, which paces, stamps, encodes and
// writes the camera's frames into capture files, one file per run of the graph, switching files
// at the maximum file size.
#pragma once

#include <BufferedFile.h>
#include <CaptureFile.h>
#include <StampText.h>
#include <Watermark.h>
#include <ce/dshow_base.h>
#include <ce/files.h>
#include <videolib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Class of the filter part.
// {36A5F770-FE4C-11CE-A8ED-00AA002FEAB5}
DEFINE_GUID(CLSID_FileCapturer, 0x36A5F770, 0xFE4C, 0x11CE, 0xA8, 0xED, 0x00, 0xAA, 0x00, 0x2F,
            0xEA, 0xB5);

class CFileCapturerFilter;
class CFileCapturerInputPin;

// Locks, in the order they nest: the filter lock (Run, Pause, Stop, QueryInterface, media type
// checks) -> the receive lock (a sample in progress; CloseFile with threadSafe) -> the switch lock
// (the open file and its header, counters and stamps; held across a file switch) -> the
// BufferedFile's own lock (a header or a record). All are re-entrant. The streaming and writer
// threads never take the filter lock: Pause and Stop hold it while they wait for those threads.
//
// Threads: the graph's control thread (SetFileName, Run, Pause, Stop, destruction), the streaming
// thread (Receive -> Write), the writer thread (WriteEncoderFrame, which may switch files) and
// the flush thread of each BufferedFile.
class CFileCapturer : public CUnknown, public IFileSinkFilter {
 public:
  // phr receives E_FAIL when the codec library cannot be loaded (there is then no filter part,
  // so IBaseFilter requests fail) and E_OUTOFMEMORY when the filter or its pin cannot be made.
  CFileCapturer(LPUNKNOWN outer, HRESULT* phr);
  ~CFileCapturer() override;

  // "USR/Encoder/Mpeg.maxFps" when none is stored (the Video page shows the same).
  static constexpr unsigned int kDefaultMaxFps = 10;

  DECLARE_IUNKNOWN
  // IFileSinkFilter; IBaseFilter, IMediaFilter and IPersist from the filter part; IMediaPosition
  // and IMediaSeeking from a position pass-through on the input pin, made on the first request.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // Sets the file-name mask (a wide printf format with twelve integer fields: the local start
  // date and time, then the end's) and tests it by creating and deleting a file. E_POINTER,
  // 0x800700CE for a mask longer than 260 characters (the old mask stays), E_OUTOFMEMORY, or the
  // result of opening the test file.
  STDMETHODIMP SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
  // A task-memory copy of the mask (null when none); a given type is freed and zeroed.
  STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

  // ---- Files (the control thread, and the writer or streaming thread on a switch) ----
  // Opens a new capture file named with the running start time and a placeholder end. S_OK also
  // when a file is open already; HRESULT_FROM_WIN32(ERROR_INVALID_NAME) without a mask; the
  // HRESULT of the platform's error when the file cannot be created (no file is then open).
  [[nodiscard]] HRESULT OpenFile();
  // Closes the open file: rewrites its frame time and end time, gives it its final name (or
  // deletes it when it holds no frame) and moves the running start time to its end. threadSafe
  // first waits for the sample in progress and the writer thread's last frame. Returns 0.
  HRESULT CloseFile(bool threadSafe);
  // Writes the open file's header once (1 when it did), makes the encoders at the first header
  // and the stamps that do not exist yet. Under the switch lock.
  int WriteHeader();
  // Starts a new file first when a record of needed bytes would take the file past its limit (the
  // maximum file size, or the medium's largest file when that is smaller); true when it switched.
  bool ReserveFileSpace(ULONGLONG needed, ULONGLONG currentSize, bool threadSafe);
  // Writes the last output of encoder prevEncoder (size bytes) as one frame record.
  void WriteEncoderFrame(DWORD size, bool threadSafe);

  // ---- Frames (the streaming thread, under the receive lock, while a file is open) ----
  HRESULT Write(IMediaSample* sample);

  // A file is open (under the switch lock).
  [[nodiscard]] bool IsFileOpen();
  // Run starts a recording afresh: a storage that refused files before is tried again.
  void ForgetWriteFailures();
  // The storage takes no more of this recording (refused, gone, no new file can be opened): the
  // graph is told why with EC_ERRORABORT (param1 the HRESULT), once until the next Run, so that
  // the routine ends and the driver learns it. Any thread; under the switch lock.
  void StopWriting(HRESULT reason);

  CFileCapturerFilter* Filter() const { return filter; }
  CFileCapturerInputPin* Pin() const { return pin; }
  CCritSec* FilterLock() { return &filterLock; }
  CCritSec* ReceiveLock() { return &receiveLock; }

  // Frames arrive with width and height exchanged (AutoRotator::IsFrameTransposed).
  static bool IsFrameTransposed();

 private:
  // Loads the codec library through the installed loader (the platform's GetVideoAPI unless a
  // test installed another).
  static bool GetVideoAPI(VideoAPI* api, HMODULE* handle);

  void StartWriterThread();
  void StopWriterThread();
  static DWORD WINAPI writerThreadHelper(LPVOID param);
  void writerThreadRoutine();

  // Makes both encoders at the first header; encodersUsable says whether both are usable.
  void OpenMJpeg();
  // The data stamp's text, at most once per second.
  void UpdateStampText(Watermark* stamp);
  // Closes the open file and opens the next one; the stamps survive. Under the switch lock. The
  // result of the open. After a refusal, no next file is opened when the closed one was the second
  // file in a row that the storage took no record of: S_FALSE then.
  HRESULT SwitchFile(bool threadSafe, bool refused = false);
  // A file the storage refused (full, removed, a file-size limit nobody told of): closes it and
  // starts a new one; a second file in a row that took no record stops the writing until the next
  // Run.
  void RecoverFromWriteFailure(bool threadSafe);

  CFileCapturerFilter* filter = nullptr;  // owned
  CFileCapturerInputPin* pin = nullptr;   // owned
  // The filter's and the pin's object lock.
  CCritSec filterLock;
  // Held while a sample is processed (Receive) and by CloseFile with threadSafe.
  CCritSec receiveLock;
  // Guards m_file, mask, headerWritten, headerOk, the per-file counters, width, height, frameTime,
  // the running start time, the stamps, failedFiles, fileLimit and the encoders' making.
  CCritSec switchLock;
  CPosPassThru* position = nullptr;  // owned, made on the first position request

  std::unique_ptr<BufferedFile> m_file;  // the open capture file, or none
  std::wstring mask;
  bool hasMask = false;
  bool headerWritten = false;
  // The header of the open file was written and its encoders are usable: records may follow.
  bool headerOk = false;
  // Per file. 64-bit: a file without maximum size may grow past 4 GiB.
  ULONGLONG dataBytes = 0;  // sum of the records' frameSize
  ULONGLONG fileBytes = 0;  // header and records
  // Records in the open file. Written by the thread that writes records, read by the streaming
  // thread's pacing.
  std::atomic<DWORD> frames{0};
  // Samples of the open file dropped because they were shorter than their frame.
  DWORD shortSamples = 0;
  DWORD frameTime = 0;
  DWORD width = 0;
  DWORD height = 0;
  // The running start time (first open: the clock; afterwards the last close's end time).
  CaptureFile::TimeLine timeLine;

  VideoAPI videoLib{};
  HMODULE videoLibHandle = nullptr;
  VideoAPI::Handle encoders[2] = {nullptr, nullptr};
  bool encodersUsable = false;
  // The JPEG encoders take full-range planes: the frame path converts packed and RGB frames
  // straight into them in one pass (YV12 samples are expanded by the encoder instead).
  bool fullRangeEncoders = false;
  DWORD encoderWidth = 0;
  DWORD encoderHeight = 0;
  std::vector<BYTE> yuv[2];  // converted pictures, one per encoder (streaming thread)
  // Encoder i's last output still to be written (0: nothing). The streaming thread sets
  // toWrite[currEncoder] and moves prevEncoder only while done is set; the writer thread reads
  // and clears toWrite[prevEncoder] only between work and done.
  DWORD toWrite[2] = {0, 0};
  DWORD prevEncoder = 0;
  DWORD currEncoder = 0;

  // Set by CloseFile (threadSafe) before it waits for the sample in progress, cleared by a
  // successful open: samples that arrive meanwhile are dropped.
  std::atomic<bool> stopping{true};
  // Files in a row the storage refused without taking a record; reset by a file that closes
  // sound or with records, and by Run.
  int failedFiles = 0;
  // StopWriting has told the graph; reset by Run.
  bool writingStopped = false;

  ULONGLONG maxFileSize = 0;  // bytes, 0: no limit
  // The size the open file switches at: maxFileSize, or the largest file its medium and this
  // process allow when that is smaller (FAT: 4 GiB - 1; `ulimit -f`); ce::kNoFileSizeLimit: none.
  // Set by OpenFile, under the switch lock.
  ULONGLONG fileLimit = ce::kNoFileSizeLimit;
  // The medium's largest file last logged, so that the line comes once, not at every file.
  ULONGLONG loggedLargestFile = ce::kNoFileSizeLimit;
  LONGLONG maxTotalSize = 0;  // bytes, 0: no limit
  DWORD period = 1000;        // minimum spacing of records in milliseconds; 0: no pacing
  // GetTickMs at the last successful open (written under the switch lock, read by pacing).
  std::atomic<DWORD> openTick{0};

  // The writer thread and its handshake, all absent without "SYS/Encoder/Mpeg.useHelperThread".
  HANDLE writerThread = NULL;
  // Manual reset, created clear. Set by the streaming thread to hand one frame over; cleared by
  // the writer thread when it takes it.
  HANDLE workEvent = NULL;
  // Manual reset, created set. Cleared by the streaming thread when it hands a frame over; set by
  // the writer thread when that frame is written (or dropped) and it is idle again.
  HANDLE doneEvent = NULL;
  // Manual reset, created set. Cleared by Write for the length of a sample; CloseFile waits for
  // it after setting stopping, so a sample either sees stopping or is waited for.
  HANDLE gateEvent = NULL;
  // Set by the destructor before its last wake-up: the writer thread ends.
  std::atomic<bool> writerExit{false};

  // The stamps of the open file's picture size; made by WriteHeader, destroyed by CloseFile
  // (threadSafe), kept across a switch. Drawn by the streaming thread outside the switch lock:
  // they are destroyed only while no sample is in progress.
  std::unique_ptr<Watermark> dataStamp;
  std::unique_ptr<Watermark> siteStamp;
  StampText stampText;
};

// A new capture writer with one reference taken through its IFileSinkFilter; null only when it
// cannot be allocated. A writer whose construction failed (see *result) has no filter part.
CFileCapturer* CreateFileCapturer(HRESULT* result = nullptr);

// Hooks. The codec library loader (null restores the platform's GetVideoAPI) and the question
// whether frames arrive transposed (null restores AutoRotator::IsFrameTransposed, right for a
// graph whose grabber rotates). Installed before a writer is made.
using CapturerVideoLibLoader = bool (*)(VideoAPI* api, HMODULE* handle);
void SetFileCapturerVideoLibLoader(CapturerVideoLibLoader loader);
using CapturerTransposedQuery = bool (*)();
void SetFileCapturerTransposedQuery(CapturerTransposedQuery query);
