// CMemAllocator: samples in one block of process memory.
#include <ce/dshow_base/CBaseAllocator.h>

#include <new>

namespace {
// Alloc never aligns the block to fewer than this many bytes, even when cbAlign asks for less.
constexpr LONG kMinAlignment = 16;

// Rounds up to the next multiple by integer division, so RoundUp(108, 16) = (108 + 15) / 16 * 16 =
// 112, and an exact multiple comes back unchanged; alignment must be positive.
LONG RoundUp(LONG value, LONG alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  // Free runs with m_lock held.
  std::lock_guard<std::mutex> lock(m_lock);
  Free();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CMemAllocator(NAME("CMemAllocator"), outer, phr);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (request == nullptr || actual == nullptr) return E_POINTER;
  ALLOCATOR_PROPERTIES adjusted = *request;
  // The buffer is grown only when cbAlign is a positive power of two (x & (x - 1) is zero only
  // then) and both sizes are non-negative; otherwise the request goes on unchanged. For cbBuffer
  // 100, cbPrefix 8 and cbAlign 16, RoundUp(108, 16) - 8 makes cbBuffer 104.
  if (adjusted.cbAlign > 0 && (adjusted.cbAlign & (adjusted.cbAlign - 1)) == 0 && adjusted.cbBuffer >= 0 &&
      adjusted.cbPrefix >= 0) {
    adjusted.cbBuffer = RoundUp(adjusted.cbBuffer + adjusted.cbPrefix, adjusted.cbAlign) - adjusted.cbPrefix;
  }
  return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CMemAllocator::Alloc() {
  const LONG alignment = m_lAlignment > kMinAlignment ? m_lAlignment : kMinAlignment;
  // Each sample takes stride bytes, and sample i's data starts at stride * i + prefix. For size
  // 100, prefix 0, alignment 16 and 3 samples, stride is 112, the block is 336 bytes and sample 1
  // starts at offset 112.
  const LONG stride = RoundUp(m_lSize + m_lPrefix, alignment);
  const size_t total = static_cast<size_t>(stride) * static_cast<size_t>(m_lCount);
  m_pBuffer = static_cast<BYTE*>(::operator new(total, std::align_val_t(alignment), std::nothrow));
  if (m_pBuffer == nullptr) return E_OUTOFMEMORY;
  for (LONG i = 0; i < m_lCount; ++i) {
    HRESULT hr = S_OK;
    auto* sample = new (std::nothrow)
        CMediaSample(NAME("CMemAllocator sample"), this, &hr, m_pBuffer + static_cast<size_t>(stride) * i + m_lPrefix,
                     m_lSize);
    if (sample == nullptr) return E_OUTOFMEMORY;
    m_all.push_back(sample);
    m_free.push_back(sample);
  }
  // Kept so that Free hands the aligned operator delete the same alignment that was used to
  // allocate.
  m_bufferAlignment = alignment;
  return S_OK;
}

void CMemAllocator::Free() {
  // Samples are deleted before the block their data pointers point into.
  for (CMediaSample* sample : m_all) delete sample;
  m_all.clear();
  m_free.clear();
  if (m_pBuffer != nullptr) {
    ::operator delete(m_pBuffer, std::align_val_t(m_bufferAlignment));
    m_pBuffer = nullptr;
  }
}
