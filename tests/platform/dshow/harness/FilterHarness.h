// FilterHarness: runs one filter inside a filter graph between a source the test pushes samples
// through and a sink that collects what comes out, and takes it through its states.
//
//   harness::FilterHarness h(filter);                 // filter: IBaseFilter* under test
//   ASSERT_EQ(S_OK, h.ConnectInput({harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16)}));
//   ASSERT_EQ(S_OK, h.ConnectOutput());               // accept whatever the filter proposes
//   ASSERT_EQ(S_OK, h.Run());
//   h.Push(frame.data(), frame.size(), 0, 400000);
//   ASSERT_TRUE(h.WaitForSamples(1));
//   auto out = h.Samples();                           // bytes, times, flags of each sample
//
// A source filter under test has no input: connect only its output and wait for samples. The
// waits end early when the condition is met; their time-out only keeps a broken filter from
// hanging the test.
#pragma once

#include "HarnessFilters.h"

#include <ce/dshow_base.h>

#include <utility>
#include <vector>

namespace harness {

constexpr DWORD kWaitMs = 10000;

// A MEDIATYPE_Video / FORMAT_VideoInfo type with a VIDEOINFOHEADER (top-down RGB when the
// height is negative), fixed-size samples of the picture's size.
CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                     REFERENCE_TIME avgTimePerFrame = 400000);
// The picture size of a video type, or 0 without a VIDEOINFOHEADER.
LONG ImageSize(const AM_MEDIA_TYPE& type);

class FilterHarness {
 public:
  // Needs COM initialised on the thread (the harness makes a CLSID_FilterGraph).
  explicit FilterHarness(IBaseFilter* filter, LPCWSTR name = L"Under test");
  ~FilterHarness();
  FilterHarness(const FilterHarness&) = delete;
  FilterHarness& operator=(const FilterHarness&) = delete;

  // The harness source offers these types, in order, to the filter's first input pin. With
  // intelligent the graph may insert registered converters.
  HRESULT ConnectInput(std::vector<CMediaType> offered, bool intelligent = false, LONG bufferSize = 0);
  // The filter's first output pin to the harness sink, which accepts types matching the patterns
  // (anything when empty).
  HRESULT ConnectOutput(std::vector<CMediaType> accepted = {}, bool intelligent = false);

  // Through the graph's IMediaControl.
  HRESULT Pause();
  HRESULT Run();
  HRESULT Stop();
  FILTER_STATE FilterState();

  // Delivers one sample into the filter on the calling thread (blocks while the filter holds
  // every buffer). Needs the graph paused or running.
  HRESULT Push(const void* data, LONG size, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint = true);
  HRESULT Push(const std::vector<BYTE>& data, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint = true);
  // A sample without time stamps, optionally carrying a new media type.
  HRESULT PushUntimed(const std::vector<BYTE>& data, const AM_MEDIA_TYPE* typeChange = nullptr);
  HRESULT PushEndOfStream();

  bool WaitForSamples(size_t count, DWORD milliseconds = kWaitMs) { return m_sink->WaitForSamples(count, milliseconds); }
  bool WaitForEndOfStream(DWORD milliseconds = kWaitMs) { return m_sink->WaitForEndOfStream(milliseconds); }
  std::vector<CollectedSample> Samples() { return m_sink->Samples(); }
  void ClearSamples() { m_sink->Clear(); }

  // Graph events: every queued event (code, param1), and a wait for one code (other events
  // before it are dropped).
  std::vector<std::pair<LONG, LONG_PTR>> TakeEvents();
  bool WaitForEvent(LONG code, LONG_PTR* param1 = nullptr, DWORD milliseconds = kWaitMs);

  // The connection types at the filter's pins (empty when not connected).
  CMediaType InputType();
  CMediaType OutputType();

  IGraphBuilder* Graph() const { return m_graph.Get(); }
  IMediaControl* Control() const { return m_control.Get(); }
  IPin* FilterInput() const { return m_filterInput.Get(); }
  IPin* FilterOutput() const { return m_filterOutput.Get(); }
  HarnessSource* Source() const { return m_source; }
  HarnessSink* Sink() const { return m_sink; }

 private:
  ce::ComPtr<IBaseFilter> m_filter;
  ce::ComPtr<IGraphBuilder> m_graph;
  ce::ComPtr<IMediaControl> m_control;
  ce::ComPtr<IMediaEventEx> m_events;
  ce::ComPtr<IPin> m_filterInput;
  ce::ComPtr<IPin> m_filterOutput;
  HarnessSource* m_source;  // one reference, released in the destructor
  HarnessSink* m_sink;      // one reference, released in the destructor
};

}  // namespace harness
