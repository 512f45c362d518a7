// The playback reader's pin: the file list, the header checks, file opening, the decoders' set-up,
// the media types it offers and its release.
#include "CFileReaderStream.h"

#include <ce/files.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "CFileReader.h"
#include "Config.h"
#include "Log.h"
#include "Util.h"

namespace {

// Larger pictures are refused when a file is opened.
constexpr DWORD kMaxPictureSide = 1920;
// The stdio buffer that OpenFile installs on each opened file with setvbuf.
constexpr size_t kReadBuffer = 256 * 1024;

}  // namespace

CFileReaderStream::CFileReaderStream(HRESULT* phr, CFileReader* pParent, LPCWSTR pPinName,
                                     LPCWSTR fileName)
    : CSourceStream(NAME("File reader stream"), phr, pParent, pPinName), parent(pParent) {
  CAutoLock guard(&lock);
  if (!CHECK(phr && pParent && pPinName && fileName)) return;

  // GetVideoAPI fills videoLib with the codec library's entry points and gives the module handle
  // that the destructor frees.
  if (!CHECK_API_MSG(GetVideoAPI(&videoLib, &videoLibHandle), "VideoLIB API retrieving failed")) {
    *phr = E_FAIL;
    return;
  }

  // Tab-separated names; an empty element is a name that does not open, a trailing tab ends the
  // list.
  if (fileName[0] != L'\0') {
    // Example: "a\tb\t" yields a and b and stops at the trailing tab, while "a\t\tb" yields a, an
    // empty name and b, and the empty name fails to open and is dropped.
    const wchar_t* at = fileName;
    for (;;) {
      const wchar_t* tab = std::wcschr(at, L'\t');
      files.push_back(tab ? std::wstring(at, tab) : std::wstring(at));
      const DWORD fileIdx = static_cast<DWORD>(files.size() - 1);
      // GetFileTimes first resizes fileTimes to files.size(); popping a refused name and resizing
      // again keeps both vectors the same length, so fileTimes[i] always describes files[i].
      if (!GetFileTimes(fileIdx)) {
        files.pop_back();
        fileTimes.resize(files.size());
      } else {
        LOGV("Video passed to the reader: '%s'", Util::ApiStringToCp1251(files.back()));
      }
      if (!tab || tab[1] == L'\0') break;
      at = tab + 1;
    }
  }

  // The first usable file is opened at once; its start, fileTimes[0], is the zero of the clock.
  if (!CHECK(!files.empty() && OpenFile(0))) *phr = E_FAIL;
}

CFileReaderStream::~CFileReaderStream() {
  LOGV("Releasing capture stream reader");
  CAutoLock guard(&lock);
  // The file is closed before readBuffer, its stdio buffer, is destroyed with the members.
  CloseInputFile();
  if (decoder) videoLib.Decoder.Release(decoder);
  decoder = nullptr;
  if (jpegReady) jpeg_destroy_decompress(&cinfo);
  jpegReady = false;
  // The library is freed last because releasing the decoder calls through its entry points.
  if (videoLibHandle) FreeLibrary(videoLibHandle);
  videoLibHandle = nullptr;
}

void CFileReaderStream::CloseInputFile() {
  if (inputFile) fclose(inputFile);
  inputFile = nullptr;
}

bool CFileReaderStream::ReadFileHeader(FILE* file, const std::wstring& name, CptHeader& cptHeader) {
  const std::string fileName = Util::ApiStringToCp1251(name);
  // A file cut by a power loss may hold less than a header.
  const bool headerRead = CaptureFile::ReadHeader(file, cptHeader);
  if (!CHECK_MSG(headerRead, "Incorrect file header: '%s'", fileName)) return false;
  // One byte longer than the magic and zeroed, so strcmp stops even when the magic fills every
  // byte.
  char header[sizeof cptHeader.header + 1] = {};
  std::memcpy(header, cptHeader.header, sizeof cptHeader.header);
  if (!CHECK_MSG(strcmp(header, "VEH2") == 0 || strcmp(header, "VEMJ") == 0,
                 "Incorrect file header: '%s'", fileName))
    return false;
  // Every step of the clock and of seeking divides by the frame time.
  if (!CHECK_MSG(cptHeader.frameTime != 0, "Incorrect file header: '%s'", fileName)) return false;
  if (!CHECK_MSG(CaptureFile::HasLocalTime(cptHeader.startTime) && CaptureFile::HasLocalTime(cptHeader.endTime),
                 "Incorrect file header: '%s'", fileName))
    return false;
  // Stored relaxed because the UI thread reads it through FrameTime without the lock.
  frameTime.store(cptHeader.frameTime, std::memory_order_relaxed);
  return true;
}

bool CFileReaderStream::GetFileTimes(DWORD fileIdx) {
  fileTimes.resize(files.size());
  if (!CHECK(fileIdx < files.size())) return false;

  // A local FILE: this check leaves the member inputFile, and so the open file, untouched.
  FILE* inputFile = _wfopen(files[fileIdx].c_str(), L"rb");
  if (!CHECK_API_MSG(inputFile, "Opening video file '%s' failed",
                     Util::ApiStringToCp1251(files[fileIdx])))
    return false;

  CptHeader cptHeader{};
  bool accepted = ReadFileHeader(inputFile, files[fileIdx], cptHeader);
  if (accepted) {
    const DWORD videoWidth = cptHeader.imageWidth;
    const DWORD videoHeight = cptHeader.imageHeight;
    // Zero means no file has set the size yet; the first accepted file fixes the list's picture
    // size and every later one must match it.
    accepted = CHECK_MSG(m_iImageWidth == 0 || m_iImageWidth == videoWidth, "Video size changed") &&
               CHECK_MSG(m_iImageHeight == 0 || m_iImageHeight == videoHeight, "Video size changed");
    if (accepted) {
      m_iImageWidth = videoWidth;
      m_iImageHeight = videoHeight;
      fileTimes[fileIdx] = {cptHeader.startTime, cptHeader.endTime};
    }
  }
  fclose(inputFile);
  return accepted;
}

bool CFileReaderStream::OpenFile(DWORD fileIdx) {
  if (fileIdx >= files.size()) return false;

  CloseInputFile();
  // currentFile is set even if the open fails below, so FillBuffer's next OpenFile(currentFile +
  // 1) moves past a broken file instead of retrying it.
  currentFile = fileIdx;
  const std::string fileName = Util::ApiStringToCp1251(files[fileIdx]);
  LOGV("Opening video file: '%s'", fileName);
  inputFile = _wfopen(files[fileIdx].c_str(), L"rb");
  if (!CHECK_API_MSG(inputFile, "Opening video file '%s' failed", fileName)) return false;
  // Records and their size words are read through the stream: a large buffer serves several
  // records per read of the file. Ours, since the C library sizes its own by the file system.
  readBuffer.resize(kReadBuffer);
  setvbuf(inputFile, readBuffer.data(), _IOFBF, readBuffer.size());

  cutRecord = -1;
  // If the size cannot be found or the rewind fails, fileSize falls back to 0.
  fileSize = fseek(inputFile, 0, SEEK_END) == 0 ? ftell(inputFile) : -1;
  if (fileSize < 0 || fseek(inputFile, 0, SEEK_SET) != 0) fileSize = 0;

  // A file refused here is closed: its records are never read as pictures of the list's size.
  CptHeader cptHeader{};
  if (!ReadFileHeader(inputFile, files[fileIdx], cptHeader)) {
    CloseInputFile();
    return false;
  }
  const DWORD videoWidth = cptHeader.imageWidth;
  const DWORD videoHeight = cptHeader.imageHeight;
  if (videoWidth > kMaxPictureSide) {
    LOGI("CFileReaderStream::OpenFile - incorrect videoWidth == %u", videoWidth);
    CloseInputFile();
    return false;
  }
  if (videoHeight > kMaxPictureSide) {
    LOGI("CFileReaderStream::OpenFile - incorrect videoHeight == %u", videoHeight);
    CloseInputFile();
    return false;
  }

  // The clock starts at this file's offset on the list's time line, in 100 ns units: a file
  // starting 60 s after the first gives 600,000,000.
  streamTime.store(static_cast<LONGLONG>(cptHeader.startTime - fileTimes[0].first),
                   std::memory_order_relaxed);

  if (!CHECK_MSG(m_iImageWidth == 0 || m_iImageWidth == videoWidth, "Video size changed") ||
      !CHECK_MSG(m_iImageHeight == 0 || m_iImageHeight == videoHeight, "Video size changed")) {
    CloseInputFile();
    return false;
  }

  LOGV("Video info: %dx%d, %.1ffps", static_cast<int>(videoWidth), static_cast<int>(videoHeight),
       static_cast<double>(1000000.0f / static_cast<float>(cptHeader.frameTime)));
  const SYSTEMTIME start = CaptureFile::ToLocalSystemTime(cptHeader.startTime);
  const SYSTEMTIME end = CaptureFile::ToLocalSystemTime(cptHeader.endTime);
  LOGV("Video start time: %02d:%02d:%02d %02d.%02d.%04d", start.wHour, start.wMinute,
       start.wSecond, start.wDay, start.wMonth, start.wYear);
  LOGV("Video end time:   %02d:%02d:%02d %02d.%02d.%04d", end.wHour, end.wMinute, end.wSecond,
       end.wDay, end.wMonth, end.wYear);

  const bool jpeg = cptHeader.IsJpeg();
  if (!PrepareDecoder(jpeg)) {
    CloseInputFile();
    return false;
  }
  // Set only after the decoder is ready, so a refused file never changes which decoding path
  // FillBuffer takes.
  currentIsJpeg = jpeg;
  return true;
}

bool CFileReaderStream::PrepareDecoder(bool jpeg) {
  const std::string dct = GetConfigValue("SYS/Encoder/Mpeg.dct", "AUTO");
  const std::string idct = GetConfigValue("SYS/Encoder/Mpeg.idct", "AUTO");
  LOGV("Video decompression mode: %s/%s %s", dct, idct, jpeg ? "MJPEG" : "H263");

  // The JPEG decompressor is made once and reused; a mixed list may keep it and an H.263 decoder
  // side by side.
  if (jpeg) return jpegReady || CreateJpegDecompressor();
  if (decoder) return true;

  // The H.263 decoder is made once, with the list's picture size and the frame time of the file
  // open at that moment.
  decoder = videoLib.Decoder.New(static_cast<int>(m_iImageWidth), static_cast<int>(m_iImageHeight),
                                 static_cast<int>(FrameTime()), 1, dct.c_str(), idct.c_str());
  if (!CHECK_MSG(decoder && !strlen(videoLib.Decoder.GetState(decoder)), "Decompressor init failed: %s",
                 videoLib.Decoder.GetState(decoder))) {
    videoLib.Decoder.Release(decoder);
    decoder = nullptr;
    return false;
  }
  return true;
}

DWORD CFileReaderStream::GetDuration() {
  if (fileTimes.empty()) return 0;
  // Header times are in 100 ns units: a span of 1,800,000,000 units gives 180,000 ms.
  return static_cast<DWORD>((fileTimes.back().second - fileTimes.front().first) / 10000);
}

HRESULT CFileReaderStream::Active() {
  // Cleared before the base class starts the streaming thread, so RequestStop does not report an
  // end left over from an earlier run.
  loopEnded.store(false);
  return CSourceStream::Active();
}

HRESULT CFileReaderStream::DoBufferProcessingLoop() {
  const HRESULT hr = CSourceStream::DoBufferProcessingLoop();
  // Until the pin becomes active again no sample is asked for. A stop request that no sample saw
  // (the loop was leaving after a refused delivery or a damaged record) would wait for a sample
  // that never comes: of this and RequestStop, the later one sees the other's flag and reports
  // the end.
  loopEnded.store(true);
  // stopSeen is true when FillBuffer already failed on the request; the base loop has then
  // reported that failure, so it is not reported twice.
  if (stopRequested.load() && !stopSeen) ReportStopped();
  return hr;
}

void CFileReaderStream::RequestStop() {
  stopRequested.store(true);
  if (loopEnded.load()) ReportStopped();
}

void CFileReaderStream::ReportStopped() {
  // As a failed sample does; a second report of one end is harmless to the graph's listener.
  if (!m_pFilter->IsStopped()) m_pFilter->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}

// ---- Media types ----------------------------------------------------------------------------

HRESULT CFileReaderStream::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock guard(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  // Two types are offered: position 0 is RGB565 and position 1 is RGB555.
  if (iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  if (!pmt) return E_POINTER;

  // The header and the colour-mask area, zeroed.
  auto* info = reinterpret_cast<VIDEOINFO*>(
      pmt->AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + SIZE_MASKS)));
  if (!info) return E_OUTOFMEMORY;

  const bool rgb565 = iPosition == 0;
  // The masks are the 5-6-5 and 5-5-5 bit layouts of a 16-bit pixel.
  info->dwBitMasks[0] = rgb565 ? 0xF800 : 0x7C00;
  info->dwBitMasks[1] = rgb565 ? 0x07E0 : 0x03E0;
  info->dwBitMasks[2] = 0x001F;
  // In 100 ns units: a frame time of 40,000 µs gives 400,000.
  info->AvgTimePerFrame = FrameUnits();
  info->dwBitRate = 0;
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = static_cast<LONG>(m_iImageWidth);
  bmi.biHeight = static_cast<LONG>(m_iImageHeight);
  bmi.biPlanes = 1;
  bmi.biBitCount = 16;
  bmi.biCompression = BI_BITFIELDS;
  // Each row is padded to a multiple of 4 bytes: a width of 321 gives (5136 + 31) / 32 * 4 = 644
  // bytes per row, times the height.
  bmi.biSizeImage = (m_iImageWidth * 16 + 31) / 32 * 4 * m_iImageHeight;
  bmi.biClrUsed = 0;

  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(rgb565 ? &MEDIASUBTYPE_RGB565 : &MEDIASUBTYPE_RGB555);
  pmt->SetFormatType(&FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(bmi.biSizeImage);
  return S_OK;
}

HRESULT CFileReaderStream::CheckMediaType(const CMediaType* pMediaType) {
  CAutoLock guard(m_pFilter->pStateLock());
  // Only a fixed-size video type is accepted.
  if (!pMediaType || *pMediaType->Type() != MEDIATYPE_Video || !pMediaType->IsFixedSize())
    return E_INVALIDARG;
  const GUID& subtype = *pMediaType->Subtype();
  if (subtype != MEDIASUBTYPE_RGB565 && subtype != MEDIASUBTYPE_RGB555) return E_INVALIDARG;
  if (*pMediaType->FormatType() != FORMAT_VideoInfo || !pMediaType->Format() ||
      pMediaType->FormatLength() < sizeof(VIDEOINFOHEADER))
    return E_INVALIDARG;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(pMediaType->Format());
  // The sizes are compared exactly, so a negative (top-down) height is refused as well as any
  // other size.
  if (info->bmiHeader.biWidth != static_cast<LONG>(m_iImageWidth) ||
      info->bmiHeader.biHeight != static_cast<LONG>(m_iImageHeight))
    return E_INVALIDARG;
  return S_OK;
}

HRESULT CFileReaderStream::SetMediaType(const CMediaType* pMediaType) {
  CAutoLock guard(m_pFilter->pStateLock());
  if (!pMediaType) return E_POINTER;
  wchar_t major[64], sub[64], format[64];
  LOGI("Set reader media type - %s, subtype - %s, format - %s",
       Util::ApiStringToCp1251(GuidToText(major, *pMediaType->Type())),
       Util::ApiStringToCp1251(GuidToText(sub, *pMediaType->Subtype())),
       Util::ApiStringToCp1251(GuidToText(format, *pMediaType->FormatType())));
  // The base class's failure code is returned, after it has been logged.
  if (!CHECK_COM(CSourceStream::SetMediaType(pMediaType))) return __hares;
  return S_OK;
}

HRESULT CFileReaderStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  CAutoLock guard(m_pFilter->pStateLock());
  if (!pAlloc || !pProperties) return E_POINTER;
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
  if (!info || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER)) return E_FAIL;

  // One buffer holding one picture of the connected type.
  pProperties->cBuffers = 1;
  pProperties->cbBuffer = static_cast<LONG>(info->bmiHeader.biSizeImage);
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
  if (FAILED(hr)) return hr;
  // An allocator that grants less than one picture fails the connection, since FillBuffer writes a
  // whole picture into each sample.
  if (actual.cbBuffer < pProperties->cbBuffer) return E_FAIL;
  return S_OK;
}
