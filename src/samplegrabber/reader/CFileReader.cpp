// The playback source filter.
#include "CFileReader.h"

#include <new>

#include "CFileReaderPosition.h"
#include "CFileReaderStream.h"
#include "Log.h"

CFileReader::CFileReader(LPUNKNOWN outer, HRESULT* phr)
    : CSource(NAME("File reader"), outer, CLSID_FileReader, phr) {}

CFileReader::~CFileReader() {
  // The position refers to the stream, which the base class deletes after this.
  if (position) position->NonDelegatingRelease();
  position = nullptr;
}

CFileReader* CreateFileReader() {
  HRESULT hr = S_OK;
  auto* reader = new (std::nothrow) CFileReader(nullptr, &hr);
  if (reader) reader->NonDelegatingAddRef();
  return reader;
}

CFileReaderStream* CFileReader::Stream() {
  return static_cast<CFileReaderStream*>(GetPin(0));
}

STDMETHODIMP CFileReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CAutoLock guard(&m_cStateLock);
  if (!ppv) return E_POINTER;
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaPosition) {
    if (!position) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return GetInterface(static_cast<IMediaPosition*>(position), ppv);
  }
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFileReader::Run(REFERENCE_TIME tStart) {
  CAutoLock guard(&m_cStateLock);
  // From stopped the base class pauses first, which would clear the flag again.
  if (IsStopped()) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  SetPlaying(true);
  return CSource::Run(tStart);
}

STDMETHODIMP CFileReader::Pause() {
  CAutoLock guard(&m_cStateLock);
  SetPlaying(false);
  return CSource::Pause();
}

STDMETHODIMP CFileReader::Stop() {
  CAutoLock guard(&m_cStateLock);
  SetPlaying(false);
  return CSource::Stop();
}

HRESULT CFileReader::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  CAutoLock guard(&m_cStateLock);
  if (!pszFileName) return E_POINTER;

  // Interface pointers handed out for the position object count on this filter, not on that
  // object: it cannot be replaced while anyone may hold it. One list per reader.
  if (Stream()) return E_UNEXPECTED;

  try {
    fileList = pszFileName;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  HRESULT hr = S_OK;
  // Adds itself to the pin table; the base class deletes it with the filter.
  auto* stream = new (std::nothrow) CFileReaderStream(&hr, this, L"FileStream", fileList.c_str());
  if (!stream) return E_OUTOFMEMORY;

  position = new (std::nothrow) CFileReaderPosition(stream, &hr, &stream->m_WorkerLock, GetOwner());
  if (!position) return E_OUTOFMEMORY;
  position->NonDelegatingAddRef();
  return hr;
}

HRESULT CFileReader::GetFrameTime(double* frameTime) {
  if (!frameTime) return E_POINTER;
  CFileReaderStream* stream = Stream();
  if (!stream) return E_FAIL;
  *frameTime = stream->FrameTime() * 1e-6;
  return S_OK;
}

HRESULT CFileReader::SetPlaying(bool play) {
  if (CFileReaderStream* stream = Stream()) stream->SetPlaying(play);
  return S_OK;
}

bool CFileReader::IsPlaying() {
  CFileReaderStream* stream = Stream();
  return stream && stream->IsPlaying();
}

HRESULT CFileReader::RequestStop() {
  if (CFileReaderStream* stream = Stream()) stream->RequestStop();
  return S_OK;
}
