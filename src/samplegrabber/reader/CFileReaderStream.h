// The output pin of the playback reader: reads one frame record per sample from a list of capture
// files, decodes it (JPEG or H.263), packs it into 16-bit RGB and stamps it with a clock that runs
// across the files.
#pragma once

#include <ce/dshow_base.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "CaptureFile.h"
#include "Rgb16Conversion.h"
#include "videolib.h"

class CFileReader;

// The JPEG library's error manager with the jump target its error exit returns to.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool quiet;  // messages are not logged (a record decoded again has logged them before)
};

// Locks and threads:
// - lock (the stream lock) is held by FillBuffer (streaming thread) from before the first read
//   until the time stamps are set, and by Seek (UI thread, through the position object) for its
//   whole run: the file position, the clock, the decoders and the buffers change only under it.
// - playing, stopRequested and firstFrame are written by the UI thread without the lock (Seek
//   writes firstFrame under it); FillBuffer reads them under the lock once per sample.
// - streamTime and frameTime are read by the UI thread without the lock (position, frame time).
// - The filter lock guards the media-type operations; FillBuffer never takes it.
class CFileReaderStream : public CSourceStream {
 public:
  // Builds the stream on the tab-separated list; *phr becomes E_FAIL when the codec library
  // cannot be loaded or no listed file is usable.
  CFileReaderStream(HRESULT* phr, CFileReader* pParent, LPCWSTR pPinName, LPCWSTR fileName);
  ~CFileReaderStream() override;

  // One sample: a new or a re-delivered picture (S_OK), or E_FAIL to end the stream.
  HRESULT FillBuffer(IMediaSample* pSample) override;

  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;
  HRESULT SetMediaType(const CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override { return S_OK; }

  // Milliseconds from the first file's start to the last file's end; 0 without files.
  [[nodiscard]] DWORD GetDuration();
  // Opens file fileIdx of the list and puts the clock at its start. Under the stream lock.
  [[nodiscard]] bool OpenFile(DWORD fileIdx);
  // Puts the reader on the frame that ends at the given point of the time line (milliseconds).
  [[nodiscard]] HRESULT Seek(DWORD milliseconds);

  // The frame time of the open file, microseconds.
  DWORD FrameTime() const { return frameTime.load(std::memory_order_relaxed); }
  // The end of the frame delivered last, 100 ns units from the first file's start.
  LONGLONG StreamTime() const { return streamTime.load(std::memory_order_relaxed); }

  void SetPlaying(bool value) { playing.store(value); }
  bool IsPlaying() const { return playing.load(); }
  // The next sample ends the stream (E_FAIL: end of stream and EC_ERRORABORT). When the stream
  // has ended already (its streaming loop left after a failed sample or a refused delivery) while
  // the filter is paused or running, no sample will come: the end is then reported to the graph
  // as EC_ERRORABORT (E_FAIL) right away. Either way the graph sees an abort after the request.
  void RequestStop();

 protected:
  HRESULT OnThreadCreate() override { return S_OK; }
  HRESULT OnThreadDestroy() override { return S_OK; }
  HRESULT OnThreadStartPlay() override { return S_OK; }
  HRESULT Active() override;
  HRESULT DoBufferProcessingLoop() override;

 private:
  // The header check of one listed file at construction.
  bool GetFileTimes(DWORD fileIdx);
  // Reads and checks the 32-byte header at the start of file; false (logged) when it is short,
  // has another magic or no frame time.
  bool ReadFileHeader(FILE* file, const std::wstring& name, CptHeader& cptHeader);
  // Creates the JPEG decompressor with the replaced error hooks (once per stream).
  bool CreateJpegDecompressor();
  // Reads the JPEG record at the file position into jpegRecord and decodes it: given a layout,
  // straight into the sample where the library's conversion can be replaced (JpegDirect), else
  // into rgbBuffer, packed into the sample band by band as it comes when there is a layout. False
  // for a broken picture.
  bool DecodeJpegFrame(long recordOffset, DWORD frameSize, const Rgb16Conversion::Layout* layout, BYTE* sample);
  // Decodes jpegRecord as DecodeJpegFrame says; `direct` allows the straight way.
  bool DecodeJpegRecord(long recordOffset, const Rgb16Conversion::Layout* layout, BYTE* sample, bool direct);
  // Decodes the H.263 record at the file position (its size word read) through the codec
  // library. False for a broken picture.
  bool DecodeH263Frame(long recordOffset, DWORD frameSize);
  // The packing of the connection type; E_FAIL (logged) when the type is not available or not
  // 16-bit RGB.
  HRESULT SampleLayout(const Rgb16Conversion::Layout** layout);
  // Packs rows of rgbBuffer into the sample.
  void PackRows(const Rgb16Conversion::Layout& layout, BYTE* data, DWORD first, DWORD count);
  // Packs the current picture into the sample (white when there is none).
  void PackPicture(const Rgb16Conversion::Layout& layout, BYTE* data, size_t size);
  // After an oversized size word: looks for the next record in blocks of 1024 bytes. True when
  // the file position was put on a candidate, false at the end of the file.
  bool Resynchronise();
  // The record walks of Seek, each step one record; they stop at either end of the file.
  HRESULT WalkBack(LONGLONG records);
  HRESULT WalkForward(LONGLONG records);
  // After the record at recordStart (leading word of frameSize read): the position goes to its
  // end, or to the file's end for a record that the file's end cuts (noted in cutRecord).
  void PassRecord(long recordStart, DWORD frameSize);
  // The clock step of one frame, 100 ns units.
  LONGLONG FrameUnits() const { return static_cast<LONGLONG>(FrameTime()) * 10; }
  void CloseInputFile();
  // EC_ERRORABORT for a stop request that no sample will see.
  void ReportStopped();
  // Creates the JPEG decompressor or the H.263 decoder the file needs, when missing.
  bool PrepareDecoder(bool jpeg);

  static void JpegOutputMessage(j_common_ptr cinfo);
  static void JpegErrorExit(j_common_ptr cinfo);
  // The JPEG library's colour conversion for a picture that goes straight into the sample.
  static void JpegDirectRows(j_decompress_ptr cinfo, JSAMPIMAGE input, JDIMENSION inputRow, JSAMPARRAY output,
                             int rows);

  VideoAPI::Handle decoder = nullptr;
  bool jpegReady = false;
  jpeg_decompress_struct cinfo{};
  JpegErrorManager jerr{};
  CFileReader* parent;
  VideoAPI videoLib{};
  HMODULE videoLibHandle = nullptr;
  DWORD m_iImageHeight = 0;
  DWORD m_iImageWidth = 0;
  std::atomic<DWORD> frameTime{1000000};
  CCritSec lock;
  std::atomic<LONGLONG> streamTime{0};
  FILE* inputFile = nullptr;
  // Positions in inputFile are kept at a record start or at fileSize, also in a file that a power
  // cut ended inside a record or a size word: fileSize is the open file's size, cutRecord the
  // start of the record that the file's end cuts once one was read (-1 before). Under the lock.
  long fileSize = 0;
  long cutRecord = -1;
  // The stream buffer of inputFile; outlives every file it serves (closed before it goes).
  std::vector<char> readBuffer;
  std::vector<BYTE> buffer;
  std::vector<BYTE> rgbBuffer;
  // The JPEG record decoded last and where its picture is: a picture decoded straight into a
  // sample is decoded again into rgbBuffer for a re-delivery.
  std::vector<BYTE> jpegRecord;
  size_t jpegRecordBytes = 0;  // of jpegRecord, the record read
  enum class JpegPicture { None, InRecord, InRgbBuffer } jpegPicture = JpegPicture::None;
  // The row the library believes it writes while it decodes straight into a sample.
  std::vector<BYTE> scratchRow;
  std::vector<std::wstring> files;
  std::vector<std::pair<ULONGLONG, ULONGLONG>> fileTimes;
  DWORD currentFile = static_cast<DWORD>(-1);
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> playing{false};
  std::atomic<bool> firstFrame{true};

  // The open file holds JPEG pictures ("VEMJ"); a list may mix both kinds.
  bool currentIsJpeg = false;
  // The picture delivered last was decoded (a re-delivery repeats white otherwise).
  bool lastPictureOk = true;
  // Set by the streaming thread when its loop has left, cleared by Active (control thread) before
  // a new thread starts; read by RequestStop (UI thread).
  std::atomic<bool> loopEnded{false};
  // A sample failed because of the stop request (the streaming thread's own).
  bool stopSeen = false;
};
