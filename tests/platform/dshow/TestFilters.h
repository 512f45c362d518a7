// Small filters of the tests' own: a scripted source, an in-place marker, converters and a
// renderer that logs its state changes.
#pragma once

#include "harness/FilterHarness.h"

#include <ce/dshow_base.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace dshowtest {

// State changes of several filters, in the order they happened ("Renderer.Pause", ...).
struct StateLog {
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(entry);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(entries, {});
  }
  std::mutex mutex;
  std::vector<std::string> entries;
};

// What a source pin does. Frames carry their index in byte 0 and 0 in byte 1; frame i is stamped
// [i, i + 1) × 40 ms.
struct StreamScript {
  std::vector<CMediaType> types;  // offered in this order; the first by default
  int frames = -1;                // end of stream after this many (-1: endless)
  int failAt = -1;                // FillBuffer of this frame fails with E_FAIL
  int holdAt = -1;                // FillBuffer of this frame waits for `release` first
  HANDLE release = nullptr;
  bool capture = false;           // the pin has PIN_CATEGORY_CAPTURE and IAMStreamConfig
  bool failThreadCreate = false;  // OnThreadCreate fails with E_OUTOFMEMORY
};

class TestSource;

class TestStream : public CSourceStream, public CPinCategory, public IAMStreamConfig {
 public:
  TestStream(TestSource* filter, LPCWSTR name, StreamScript script, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  std::atomic<int> fills{0};             // FillBuffer calls begun
  std::atomic<int> inside{0};            // FillBuffer calls not yet returned
  std::atomic<int> threadsCreated{0};
  std::atomic<int> threadsDestroyed{0};

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  StreamScript m_script;
  int m_frame = 0;  // streaming thread only
};

class TestSource : public CSource {
 public:
  explicit TestSource(StateLog* log = nullptr, const char* tag = "Source");
  // The pin is owned by the filter.
  TestStream* AddStream(LPCWSTR name, StreamScript script);
  TestStream* Stream(int n) { return static_cast<TestStream*>(GetPin(n)); }

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

 private:
  StateLog* m_log;
  std::string m_tag;
};

// Accepts video of the listed subtypes (any video when none) and adds 1 to byte 1 of each sample.
class TestInPlace : public CTransInPlaceFilter {
 public:
  explicit TestInPlace(std::vector<GUID> subtypes = {}, StateLog* log = nullptr, const char* tag = "Transform");
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  std::atomic<int> transformed{0};

 private:
  std::vector<GUID> m_subtypes;
  StateLog* m_log;
  std::string m_tag;
};

// The harness sink with its state changes logged; Stop can release a held source.
class TestRenderer : public harness::HarnessSink {
 public:
  explicit TestRenderer(std::vector<GUID> subtypes = {}, StateLog* log = nullptr, const char* tag = "Renderer");
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

  HANDLE setOnStop = nullptr;  // set when Stop begins

 private:
  StateLog* m_log;
  std::string m_tag;
};

// A copy transform from YUY2 to one output subtype, carrying bytes 0 and 1 of each frame over.
class TestConverter : public CTransformFilter {
 public:
  TestConverter(REFCLSID classId, const GUID& output);
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

  static CUnknown* WINAPI CreateYv12(LPUNKNOWN outer, HRESULT* phr);
  static CUnknown* WINAPI CreateRgb24(LPUNKNOWN outer, HRESULT* phr);

 private:
  GUID m_output;
};

DEFINE_GUID(CLSID_TestYuy2ToYv12, 0x7E570001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);
DEFINE_GUID(CLSID_TestYuy2ToRgb24, 0x7E570002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02);

// A YUY2 or YV12 video type of the tests' frame size.
CMediaType Yuy2();
CMediaType Yv12();

// Creates a filter object with one reference owned by the returned pointer's holder.
template <class T, class... Args>
ce::ComPtr<IBaseFilter> Make(T** filter, Args&&... args) {
  *filter = new T(std::forward<Args>(args)...);
  IBaseFilter* base = nullptr;
  (*filter)->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base));
  return ce::ComPtr<IBaseFilter>::Adopt(base);
}

}  // namespace dshowtest
