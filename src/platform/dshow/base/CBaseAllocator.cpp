// CBaseAllocator: the free list, GetBuffer's wait and the commit state.
#include <ce/dshow_base/CBaseAllocator.h>

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CUnknown(name, outer, phr) {}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (request == nullptr || actual == nullptr) return E_POINTER;
  // A negative count, size or prefix is rejected before the lock is taken.
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  // Accepts only powers of two: 1, 2, 4 and so on. For 6, 6 & 5 = 4, so it gets VFW_E_BADALIGN; 0
  // fails the first test.
  if (request->cbAlign <= 0 || (request->cbAlign & (request->cbAlign - 1)) != 0) return VFW_E_BADALIGN;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Properties change only when every buffer is back in the free list.
  if (m_free.size() != m_all.size()) return VFW_E_BUFFERS_OUTSTANDING;
  m_lCount = request->cBuffers;
  m_lSize = request->cbBuffer;
  m_lAlignment = request->cbAlign;
  m_lPrefix = request->cbPrefix;
  // Makes the next Commit free and reallocate the buffers at the new sizes.
  m_bChanged = true;
  *actual = *request;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (props == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  props->cBuffers = m_lCount;
  props->cbBuffer = m_lSize;
  props->cbAlign = m_lAlignment;
  props->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_bCommitted) return S_OK;
  // A Commit during a deferred decommit keeps the existing buffers: the outstanding samples come
  // back to m_free as usual.
  if (m_bDecommitInProgress) {
    // Samples of the last commit are still out: keep them.
    m_bDecommitInProgress = false;
    m_bCommitted = true;
    return S_OK;
  }
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  // Allocates on the first Commit or after SetProperties. Free runs first so that old buffers are
  // dropped before new ones are made.
  if (m_all.empty() || m_bChanged) {
    Free();
    HRESULT hr = Alloc();
    if (FAILED(hr)) {
      // A failed Alloc may leave some buffers made; Free removes them so that m_all stays empty.
      Free();
      return hr;
    }
    m_bChanged = false;
  }
  m_bCommitted = true;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = false;
  // Buffers are freed at once only if none are out; otherwise the last ReleaseBuffer frees them.
  if (m_free.size() == m_all.size()) {
    Free();
  } else {
    m_bDecommitInProgress = true;
  }
  // Wakes the waiters in GetBuffer, which see the uncommitted state and return
  // VFW_E_NOT_COMMITTED.
  m_freed.notify_all();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                       DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  CMediaSample* taken = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      // Checked again after each wake, because Decommit also notifies.
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (!m_free.empty()) break;
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      ++m_lWaiting;
      // Waits with no time-out until a buffer is released or the allocator is decommitted.
      m_freed.wait(lock);
      --m_lWaiting;
    }
    taken = m_free.back();
    m_free.pop_back();
    // The count of 1 is the caller's reference to the sample.
    taken->m_cRef = 1;
  }
  // The sample keeps its allocator alive while it is out; ReleaseBuffer drops the reference.
  AddRef();
  *sample = taken;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  auto* ours = static_cast<CMediaSample*>(sample);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The sample is reset under the lock before it becomes visible in m_free.
    ours->ResetForReuse();
    m_free.push_back(ours);
    // The return of the last outstanding sample completes a deferred decommit.
    if (m_bDecommitInProgress && m_free.size() == m_all.size()) {
      m_bDecommitInProgress = false;
      Free();
    }
    m_freed.notify_one();
  }
  // Runs after the lock is dropped and balances the AddRef in GetBuffer; it may be the allocator's
  // final release.
  Release();
  return S_OK;
}
