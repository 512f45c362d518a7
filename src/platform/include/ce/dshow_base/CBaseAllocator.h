// CBaseAllocator and CMemAllocator: fixed sets of samples handed out by GetBuffer.
#pragma once

#include <ce/dshow_base/CMediaSample.h>
#include <ce/dshow_base/CUnknown.h>

#include <condition_variable>
#include <mutex>
#include <vector>

// The allocator's state is guarded by m_lock. GetBuffer waits on m_freed while no sample is
// free; ReleaseBuffer (a sample coming home) and Decommit notify it, so a Decommit wakes every
// waiting GetBuffer with VFW_E_NOT_COMMITTED. A sample out holds a reference on the allocator.
class CBaseAllocator : public CUnknown, public IMemAllocator {
 public:
  CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are out,
  // VFW_E_BADALIGN for an alignment that is not a power of two.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
  // Allocates the samples (VFW_E_SIZENOTSET before SetProperties).
  STDMETHODIMP Commit() override;
  // Wakes every waiting GetBuffer; memory is freed once every sample is home.
  STDMETHODIMP Decommit() override;
  // Blocks until a sample is free (AM_GBF_NOWAIT: VFW_E_TIMEOUT instead); VFW_E_NOT_COMMITTED
  // when not committed or decommitted while waiting.
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

 protected:
  // Makes m_lCount samples of m_lSize bytes (called under the lock, all samples home).
  virtual HRESULT Alloc() = 0;
  // Frees what Alloc made (called under the lock, all samples home).
  virtual void Free() = 0;

  std::vector<CMediaSample*> m_free;  // samples at home
  std::vector<CMediaSample*> m_all;   // every sample made by Alloc, owned
  LONG m_lCount = 0;    // buffers
  LONG m_lSize = 0;     // bytes per buffer
  LONG m_lAlignment = 0;
  LONG m_lPrefix = 0;
  LONG m_lWaiting = 0;  // GetBuffer calls blocked right now
  bool m_bCommitted = false;
  bool m_bDecommitInProgress = false;  // decommitted with samples out: free when the last is home
  bool m_bChanged = false;             // properties changed since the last Alloc
  std::mutex m_lock;
  std::condition_variable m_freed;
};

class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CMemAllocator() override;
  // Rounds the buffer size so that prefix + size is a multiple of the alignment.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  BYTE* m_pBuffer = nullptr;  // one block for all samples
  LONG m_bufferAlignment = 0;  // the alignment m_pBuffer was allocated with
};
