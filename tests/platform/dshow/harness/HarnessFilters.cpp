// The harness source and sink filters.
#include "HarnessFilters.h"

#include "FilterHarness.h"

#include <cstring>

namespace harness {

// ---- Source ------------------------------------------------------------------------------------

HarnessSourcePin::HarnessSourcePin(HarnessSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(NAME("Harness source pin"), filter, lock, phr, L"Out") {}

HRESULT HarnessSourcePin::CheckMediaType(const CMediaType* type) {
  // A candidate matches either exactly or, when it leaves fields unset, through partial matching.
  // An offered type with only MEDIATYPE_Video set accepts any video type the filter proposes.
  for (const CMediaType& candidate : offered) {
    if (candidate == *type) return S_OK;
    if (candidate.IsPartiallySpecified() && type->MatchesPartial(&candidate)) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT HarnessSourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (static_cast<size_t>(position) >= offered.size()) return VFW_S_NO_MORE_ITEMS;
  *type = offered[static_cast<size_t>(position)];
  return S_OK;
}

HRESULT HarnessSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // The size falls back in order: an explicit bufferSize, then the picture size, then the sample
  // size, then 65536 bytes when all are at most 1. A 320x240 YUY2 type gives 153600.
  LONG size = bufferSize;
  if (size == 0) size = ImageSize(m_mt);
  if (size == 0) size = static_cast<LONG>(m_mt.lSampleSize);
  if (size <= 1) size = 1 << 16;
  ALLOCATOR_PROPERTIES wanted = *request;
  if (wanted.cBuffers < bufferCount) wanted.cBuffers = bufferCount;
  if (wanted.cbBuffer < size) wanted.cbBuffer = size;
  if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // A connection that cannot get buffers of the needed size fails, so Push never meets a buffer
  // that is too small for a full frame.
  return actual.cbBuffer < size ? E_FAIL : S_OK;
}

HarnessSource::HarnessSource() : CBaseFilter(NAME("Harness source"), nullptr, &m_lock, GUID_NULL) {
  HRESULT hr = S_OK;
  // The pin shares the filter's lock and is owned by the filter, which deletes it in the
  // destructor.
  m_pin = new HarnessSourcePin(this, &m_lock, &hr);
}

HarnessSource::~HarnessSource() { delete m_pin; }

HRESULT HarnessSource::Push(const void* data, LONG size, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                            bool syncPoint, const AM_MEDIA_TYPE* typeChange) {
  IMediaSample* sample = nullptr;
  // Blocks until the allocator has a free buffer, which is why Push can stall while the filter
  // holds every buffer.
  HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  // Oversized data releases the sample and fails before anything is copied or delivered.
  if (size > sample->GetSize()) {
    sample->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  if (size > 0) std::memcpy(buffer, data, static_cast<size_t>(size));
  sample->SetActualDataLength(size);
  if (start != nullptr) {
    REFERENCE_TIME s = *start;
    // With a start but no stop, SetTime gets a null stop, so only the start time is set.
    REFERENCE_TIME e = stop != nullptr ? *stop : s;
    sample->SetTime(&s, stop != nullptr ? &e : nullptr);
  }
  sample->SetSyncPoint(syncPoint);
  if (typeChange != nullptr) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(typeChange));
  hr = m_pin->Deliver(sample);
  // Only the harness's own reference is dropped; downstream keeps the sample through its own
  // reference.
  sample->Release();
  return hr;
}

HRESULT HarnessSource::PushEndOfStream() { return m_pin->DeliverEndOfStream(); }

// ---- Sink --------------------------------------------------------------------------------------

HarnessSinkPin::HarnessSinkPin(HarnessSink* filter, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin(NAME("Harness sink pin"), filter, lock, phr, L"In"), m_sink(filter) {}

HRESULT HarnessSinkPin::CheckMediaType(const CMediaType* type) {
  if (m_sink->accepted.empty()) return S_OK;
  for (const CMediaType& pattern : m_sink->accepted) {
    if (type->MatchesPartial(&pattern)) return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT HarnessSinkPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (static_cast<size_t>(position) >= m_sink->proposed.size()) return VFW_S_NO_MORE_ITEMS;
  *type = m_sink->proposed[static_cast<size_t>(position)];
  return S_OK;
}

STDMETHODIMP HarnessSinkPin::Receive(IMediaSample* sample) {
  HRESULT hr = CRenderedInputPin::Receive(sample);
  // The base Receive rejects samples while stopped or flushing, and they are not collected.
  if (hr != S_OK) return hr;
  m_sink->Collect(sample, m_pAllocator);
  // A sample is collected before the optional hook runs, and the hook's result goes back upstream.
  return m_sink->onReceive ? m_sink->onReceive(sample) : S_OK;
}

STDMETHODIMP HarnessSinkPin::EndOfStream() {
  // Counted before the base class notifies the graph, so a test that sees EC_COMPLETE sees it.
  if (CheckStreaming() == S_OK) m_sink->NoteEndOfStream();
  return CRenderedInputPin::EndOfStream();
}

HarnessSink::HarnessSink() : CBaseFilter(NAME("Harness sink"), nullptr, &m_filterLock, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pin = new HarnessSinkPin(this, &m_filterLock, &hr);
}

HarnessSink::~HarnessSink() { delete m_pin; }

void HarnessSink::Collect(IMediaSample* sample, IMemAllocator* allocator) {
  CollectedSample collected;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG length = sample->GetActualDataLength();
  // Copies the bytes, because the buffer goes back to the allocator once Receive returns.
  collected.data.assign(data, data + length);
  // hasTime is true only when GetTime returns exactly S_OK, so a start-only sample, which reports
  // VFW_S_NO_STOP_TIME, is recorded without time.
  collected.hasTime = sample->GetTime(&collected.start, &collected.stop) == S_OK;
  collected.syncPoint = sample->IsSyncPoint() == S_OK;
  collected.discontinuity = sample->IsDiscontinuity() == S_OK;
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type != nullptr) {
    collected.typeChanged = true;
    // The attached type is copied into the record before the sample's copy is deleted.
    collected.type = *type;
    DeleteMediaType(type);
  }
  collected.allocator = allocator;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_samples.push_back(std::move(collected));
  }
  // Waiters are notified after the lock is released.
  m_changed.notify_all();
}

void HarnessSink::NoteEndOfStream() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_endOfStreams;
  }
  m_changed.notify_all();
}

bool HarnessSink::WaitForSamples(size_t count, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The predicate is checked before waiting, so a count already reached returns true at once. At
  // time-out the result is the predicate's value.
  return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_samples.size() >= count; });
}

bool HarnessSink::WaitForEndOfStream(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_endOfStreams > 0; });
}

std::vector<CollectedSample> HarnessSink::Samples() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Returns a copy taken under the lock, so callers can read it while streaming continues.
  return m_samples;
}

size_t HarnessSink::SampleCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_samples.size();
}

int HarnessSink::EndOfStreamCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_endOfStreams;
}

// Resets the end-of-stream count too, so a later WaitForEndOfStream needs a new end of stream.
void HarnessSink::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_samples.clear();
  m_endOfStreams = 0;
}

}  // namespace harness
