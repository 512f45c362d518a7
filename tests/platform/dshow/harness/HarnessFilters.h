// The two ends of the filter harness: a source pushing samples on the caller's thread and a sink
// collecting what arrives.
#pragma once

#include <ce/dshow_base.h>

#include <functional>
#include <mutex>
#include <condition_variable>
#include <vector>

namespace harness {

// One sample as the sink received it.
struct CollectedSample {
  std::vector<BYTE> data;
  bool hasTime = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool syncPoint = false;
  bool discontinuity = false;
  bool typeChanged = false;
  CMediaType type;  // the type the sample carried, when typeChanged
  IMemAllocator* allocator = nullptr;  // the sink pin's allocator at the time (no reference)
};

class HarnessSource;

// The source's output pin: offers its types in order, and delivers what Push gives it.
class HarnessSourcePin : public CBaseOutputPin {
 public:
  HarnessSourcePin(HarnessSource* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  std::vector<CMediaType> offered;  // set before connecting
  LONG bufferSize = 0;              // 0: the type's sample or image size
  LONG bufferCount = 3;
};

class HarnessSource : public CBaseFilter {
 public:
  HarnessSource();
  ~HarnessSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

  // Copies the bytes into a buffer of the connection's allocator (waiting for a free one) and
  // delivers it; the result is the downstream pin's Receive result.
  HRESULT Push(const void* data, LONG size, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
               bool syncPoint, const AM_MEDIA_TYPE* typeChange);
  HRESULT PushEndOfStream();
  HarnessSourcePin* Pin() { return m_pin; }

 private:
  CCritSec m_lock;
  HarnessSourcePin* m_pin;
};

class HarnessSink;

class HarnessSinkPin : public CRenderedInputPin {
 public:
  HarnessSinkPin(HarnessSink* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  HarnessSink* m_sink;
};

// Accepts types matching any of its patterns (all types without patterns) and collects samples.
// m_lock guards the collected samples and the counters; Receive (streaming thread) signals
// m_changed, the test thread waits on it.
class HarnessSink : public CBaseFilter {
 public:
  HarnessSink();
  ~HarnessSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }

  std::vector<CMediaType> accepted;  // patterns (CMediaType::MatchesPartial), set before connecting
  // Proposed types when connecting (none by default: the upstream pin proposes).
  std::vector<CMediaType> proposed;
  // Called on the streaming thread for each sample after it was collected; its result is
  // Receive's. Set before streaming.
  std::function<HRESULT(IMediaSample*)> onReceive;

  bool WaitForSamples(size_t count, DWORD milliseconds);
  bool WaitForEndOfStream(DWORD milliseconds);
  std::vector<CollectedSample> Samples();
  size_t SampleCount();
  int EndOfStreamCount();
  void Clear();
  HarnessSinkPin* Pin() { return m_pin; }

 private:
  friend class HarnessSinkPin;
  void Collect(IMediaSample* sample, IMemAllocator* allocator);
  void NoteEndOfStream();

  CCritSec m_filterLock;
  HarnessSinkPin* m_pin;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<CollectedSample> m_samples;
  int m_endOfStreams = 0;
};

}  // namespace harness
