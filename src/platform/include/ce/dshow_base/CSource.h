// CSource and CSourceStream: a source filter whose output pins each run a streaming thread.
#pragma once

#include <ce/dshow_base/CAMThread.h>
#include <ce/dshow_base/CBaseFilter.h>
#include <ce/dshow_base/CBaseOutputPin.h>

class CSourceStream;

// The filter lock is m_cStateLock (pStateLock()). The pins are CSourceStream objects that add
// themselves when made and remove themselves when deleted; the filter deletes those left.
class CSource : public CBaseFilter {
 public:
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID classId, HRESULT* phr = nullptr);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  CCritSec* pStateLock() { return &m_cStateLock; }
  HRESULT AddPin(CSourceStream* stream);
  HRESULT RemovePin(CSourceStream* stream);
  // The pin's index, or -1.
  int FindPinNumber(IPin* pin);

 protected:
  int m_iPins = 0;
  CSourceStream** m_paStreams = nullptr;
  CCritSec m_cStateLock;
};

// The streaming thread starts when the pin becomes active (the filter pauses) and runs the
// buffer loop while paused and running alike:
//   FillBuffer S_OK      -> the sample is delivered; a delivery result other than S_OK ends the
//                           loop silently;
//   FillBuffer S_FALSE   -> end of stream downstream, the loop ends;
//   FillBuffer an error  -> end of stream downstream, then EC_ERRORABORT with the error, the loop
//                           ends.
// After the loop the thread waits for the next request. Inactive (the filter stops) decommits
// the allocator, which wakes the thread if it waits for a buffer, then stops the thread and waits
// until it has left: when Stop returns, the thread is gone.
// The thread never takes the filter lock: FillBuffer must not either (ConnectionMediaType is
// safe to call from it).
class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
  ~CSourceStream() override;

 protected:
  // Fills one sample: S_OK, S_FALSE (end of stream) or an error (the stream fails).
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  // On the streaming thread: when it starts, when it ends, and before each buffer loop.
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }

  HRESULT Active() override;
  HRESULT Inactive() override;

  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
  using CBaseOutputPin::Run;
  HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
  HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
  HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
  Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* command);

  DWORD ThreadProc() override;
  virtual HRESULT DoBufferProcessingLoop();

  // The default negotiation offers one type, GetMediaType(CMediaType*), and accepts only it.
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  virtual HRESULT GetMediaType(CMediaType* type) { return E_UNEXPECTED; }

  CSource* m_pFilter;
};
