// The recording renderer as a COM object: construction from the settings, the file-sink
// interface, interface routing and destruction.
#include "CFileCapturer.h"

#include <Config.h>
#include <Log.h>
#include <AutoRotator.h>
#include <Util.h>
#include <ce/com.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "CFileCapturerFilter.h"
#include "CFileCapturerInputPin.h"

namespace {

// The video-library loader and the transposed-frame query sit behind atomic function pointers, so
// a replacement stored on one thread is read whole by a capturer built on another; they start at
// the library loader and the rotator's own query.
std::atomic<CapturerVideoLibLoader> g_videoLibLoader{&::GetVideoAPI};
std::atomic<CapturerTransposedQuery> g_transposedQuery{&AutoRotator::IsFrameTransposed};

}  // namespace

// A null loader restores the default rather than leaving an empty pointer for GetVideoAPI to call.
void SetFileCapturerVideoLibLoader(CapturerVideoLibLoader loader) {
  g_videoLibLoader.store(loader != nullptr ? loader : &::GetVideoAPI);
}

void SetFileCapturerTransposedQuery(CapturerTransposedQuery query) {
  g_transposedQuery.store(query != nullptr ? query : &AutoRotator::IsFrameTransposed);
}

// The loader current at the call is used; the constructor calls this once, so a later replacement
// does not affect a capturer that already exists.
bool CFileCapturer::GetVideoAPI(VideoAPI* api, HMODULE* handle) {
  return g_videoLibLoader.load()(api, handle);
}

bool CFileCapturer::IsFrameTransposed() { return g_transposedQuery.load()(); }

CFileCapturer::CFileCapturer(LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(NAME("CFileCapturer"), outer, phr), stampText(StampSwitches::FromSettings()) {
  // The settings give the file limit in kilobytes and the store limit in megabytes: 2048 and 100
  // become 2097152 and 104857600 bytes; 0 stands for no limit.
  maxFileSize = ULONGLONG(GetConfigValue("USR/Application/Output.maxFileSize", 0u)) * 1024;
  maxTotalSize = LONGLONG(GetConfigValue("USR/Application/Output.maxTotalSize", 0u)) * 1048576;
  // With 25 frames per second the period is 1000 / 25 = 40 ms; 0 or 1 gives 1000 ms.
  const unsigned int maxFps = GetConfigValue("USR/Encoder/Mpeg.maxFps", kDefaultMaxFps);
  // Above 1000 frames per second a period has no whole millisecond: no pacing then.
  period = maxFps > 1 ? 1000 / maxFps : 1000;
  // A file is never larger than the store; no store limit means no file limit either.
  if (maxTotalSize < static_cast<LONGLONG>(maxFileSize)) maxFileSize = ULONGLONG(maxTotalSize);
  if (maxFileSize != 0) {
    LOGV("Storage maximum size: %lldkb (%lldkb per file)", static_cast<long long>(maxTotalSize / 1024),
         static_cast<long long>(maxFileSize / 1024));
  } else {
    LOGV("Storage maximum size and maximum file size are unlimited");
  }

  // On failure the constructor stops here with no writer thread, filter or pin; the destructor's
  // null checks cover that state.
  if (!CHECK_API_MSG(GetVideoAPI(&videoLib, &videoLibHandle), "VideoLIB API retrieving failed")) {
    if (phr) *phr = E_FAIL;
    return;
  }
  if (GetConfigValue("SYS/Encoder/Mpeg.useHelperThread", true)) StartWriterThread();

  // The filter is made first because the pin is built on it; both share filterLock. A failed
  // allocation of either sets E_OUTOFMEMORY over whatever their constructors put in phr.
  filter = new (std::nothrow) CFileCapturerFilter(this, GetOwner(), &filterLock, phr);
  if (filter) pin = new (std::nothrow) CFileCapturerInputPin(this, filter, &filterLock, &receiveLock, phr);
  if ((!filter || !pin) && phr) *phr = E_OUTOFMEMORY;
}

CFileCapturer::~CFileCapturer() {
  // The encoders are released through videoLib's functions before the module handle that
  // GetVideoAPI returned with them is freed.
  CloseFile(true);
  StopWriterThread();
  for (VideoAPI::Handle& encoder : encoders) {
    if (encoder && videoLib.Encoder.Release) videoLib.Encoder.Release(encoder);
    encoder = nullptr;
  }
  if (videoLibHandle) FreeLibrary(videoLibHandle);
  delete pin;
  delete filter;
  delete position;
  dataStamp.reset();
  siteStamp.reset();
  m_file.reset();
}

void CFileCapturer::StartWriterThread() {
  // All three events reset manually; work starts unsignalled, while done and gate start signalled,
  // so a stop before any frame does not wait forever.
  workEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  doneEvent = CreateEvent(NULL, TRUE, TRUE, NULL);
  gateEvent = CreateEvent(NULL, TRUE, TRUE, NULL);
  DWORD threadID = 0;
  if (CHECK_API(workEvent && doneEvent && gateEvent)) {
    writerThread = CreateThread(NULL, 0, &CFileCapturer::writerThreadHelper, this, 0, &threadID);
  }
  // On failure every event that was created is closed and nulled, leaving writerThread null as the
  // sign that no thread runs.
  if (CHECK_API_MSG(writerThread, "Failed to start writer thread")) return;
  // Without the thread the streaming thread writes each frame itself.
  for (HANDLE* event : {&workEvent, &doneEvent, &gateEvent}) {
    if (*event) CloseHandle(*event);
    *event = NULL;
  }
}

// Waits for the gate to open and the pending write to finish, then clears toWrite and sets
// writerExit before signalling work, so the woken thread writes nothing more and leaves.
void CFileCapturer::StopWriterThread() {
  if (!writerThread) return;
  stopping = true;
  WaitForSingleObject(gateEvent, INFINITE);
  WaitForSingleObject(doneEvent, INFINITE);
  toWrite[0] = toWrite[1] = 0;
  writerExit = true;
  SetEvent(workEvent);
  WaitForSingleObject(writerThread, INFINITE);
  CloseHandle(writerThread);
  writerThread = NULL;
  for (HANDLE* event : {&workEvent, &doneEvent, &gateEvent}) {
    CloseHandle(*event);
    *event = NULL;
  }
}

// The seeking pass-through is made on first request, under filterLock so two callers cannot make
// two; if its creation fails, position stays null and a later request tries again.
STDMETHODIMP CFileCapturer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  CAutoLock lock(&filterLock);
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    if (!filter) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return filter->NonDelegatingQueryInterface(iid, object);
  }
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
    if (!position) {
      if (!pin) {
        *object = nullptr;
        return E_NOINTERFACE;
      }
      HRESULT hr = S_OK;
      position = new (std::nothrow)
          CPosPassThru(NAME("CFileCapturer position"), GetOwner(), &hr, static_cast<IPin*>(pin));
      if (!position) {
        *object = nullptr;
        return E_OUTOFMEMORY;
      }
      if (FAILED(hr)) {
        delete position;
        position = nullptr;
        *object = nullptr;
        return hr;
      }
    }
    return position->NonDelegatingQueryInterface(iid, object);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// The media type is ignored; the result is that of opening the test file, reported after it is
// closed.
STDMETHODIMP CFileCapturer::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
  if (fileName == nullptr) return E_POINTER;
  // Names are built in buffers of 260 characters; a longer mask could not name any file.
  if (std::wcslen(fileName) > CaptureFile::kMaxNameLength) {
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  }
  {
    CAutoLock lock(&switchLock);
    try {
      mask.assign(fileName);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    hasMask = true;
  }
  // The test file: created, then deleted again as empty; its close fixes the first file's start.
  const HRESULT hr = OpenFile();
  CloseFile(true);
  return hr;
}

// Without a mask the call succeeds with a null name. The copy includes the terminator: a
// five-character name takes 12 bytes, freed by the caller with CoTaskMemFree.
STDMETHODIMP CFileCapturer::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
  if (fileName == nullptr) return E_POINTER;
  *fileName = nullptr;
  {
    CAutoLock lock(&switchLock);
    if (hasMask) {
      const size_t bytes = (mask.size() + 1) * sizeof(WCHAR);
      *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (*fileName == nullptr) return E_OUTOFMEMORY;
      std::memcpy(*fileName, mask.c_str(), bytes);
    }
  }
  if (type != nullptr) {
    FreeMediaType(*type);
    std::memset(type, 0, sizeof(*type));
  }
  return S_OK;
}

// The capturer is made without an outer object and returned with one reference even when its
// constructor reported failure; the caller tells by the result.
CFileCapturer* CreateFileCapturer(HRESULT* result) {
  HRESULT hr = S_OK;
  CFileCapturer* capturer = new (std::nothrow) CFileCapturer(nullptr, &hr);
  if (result) *result = capturer ? hr : E_OUTOFMEMORY;
  if (!capturer) return nullptr;
  capturer->AddRef();
  return capturer;
}
