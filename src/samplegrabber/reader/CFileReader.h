// The playback source filter: plays a tab-separated list of capture files as one video through
// its single pin, and answers IMediaPosition for seeking on that time line.
#pragma once

#include <ce/dshow_base.h>

#include <string>

class CFileReaderStream;
class CFileReaderPosition;

// {65F88630-3597-4C4A-AA24-34BD8994F152}
DEFINE_GUID(CLSID_FileReader, 0x65F88630, 0x3597, 0x4C4A, 0xAA, 0x24, 0x34, 0xBD, 0x89, 0x94, 0xF1, 0x52);

// The filter lock (the base class's state lock) guards SetFileName, QueryInterface and the
// media-type operations. The playback controls come from the UI thread without it.
class CFileReader : public CSource {
 public:
  CFileReader(LPUNKNOWN outer, HRESULT* phr);
  ~CFileReader() override;

  // IBaseFilter, IMediaFilter and, once a list is set, IMediaPosition.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // Run plays, Pause and Stop hold the frames.
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

  // Builds the stream and the position object on the list (the media type is not used). S_OK, or
  // E_FAIL when no listed file is usable. Called once, before the filter joins a graph; a second
  // call gives E_UNEXPECTED and leaves the first list in place.
  HRESULT SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt);
  // The frame time of the open file in seconds; E_FAIL without a stream.
  HRESULT GetFrameTime(double* frameTime);
  // Resume (true) or pause (false); nothing without a stream.
  HRESULT SetPlaying(bool play);
  // False without a stream.
  bool IsPlaying();
  // The stream ends at its next sample (see CFileReaderStream::RequestStop).
  HRESULT RequestStop();

 private:
  CFileReaderStream* Stream();

  std::wstring fileList;
  // One reference on its non-delegating side; its interface shares this filter's count.
  CFileReaderPosition* position = nullptr;
};

// A new reader with one reference for the caller.
CFileReader* CreateFileReader();
