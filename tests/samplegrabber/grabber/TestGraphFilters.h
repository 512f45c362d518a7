// Small graph pieces of the grabber tests: a filter with named pins of either direction that
// connect to anything (no streaming), and a graph wrapper that records Disconnect and RemoveFilter
// calls and can make them fail.
#pragma once

#include <ce/dshow_base.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace grabbertest {

struct PinSpec {
  std::wstring name;
  PIN_DIRECTION direction;
};
inline PinSpec In(const wchar_t* name) { return {name, PINDIR_INPUT}; }
inline PinSpec Out(const wchar_t* name) { return {name, PINDIR_OUTPUT}; }

class PinBox;

class PinBoxInput : public CBaseInputPin {
 public:
  PinBoxInput(PinBox* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

class PinBoxOutput : public CBaseOutputPin {
 public:
  PinBoxOutput(PinBox* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
};

// Pins in the order given, enumerated in that order.
class PinBox : public CBaseFilter {
 public:
  explicit PinBox(const std::vector<PinSpec>& pins);
  ~PinBox() override;
  int GetPinCount() override { return static_cast<int>(m_pins.size()); }
  CBasePin* GetPin(int n) override;
  IPin* Pin(const wchar_t* name);

  // Failures to show: set before the filter is inspected.
  HRESULT enumPinsResult = S_OK;
  HRESULT filterInfoResult = S_OK;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;

 private:
  CCritSec m_lock;
  std::vector<CBasePin*> m_pins;  // owned
};

// The video type the tests connect with: YV12 320 x 240.
CMediaType TestType();

// A graph of PinBox filters for one test: COM is initialised on the test thread.
class PinBoxGraph {
 public:
  PinBoxGraph();
  ~PinBoxGraph();
  // Adds a filter under the name; the graph holds it.
  PinBox* Add(const wchar_t* name, const std::vector<PinSpec>& pins);
  // out and in as "Filter.Pin".
  void Connect(const wchar_t* out, const wchar_t* in);
  IPin* Pin(const wchar_t* filterDotPin);
  PinBox* Filter(const wchar_t* name);
  // Names of the filters in the graph, in graph order.
  std::vector<std::wstring> FilterNames();
  // "Filter.Pin-Filter.Pin" for every connected output pin of the graph.
  std::vector<std::wstring> Links();
  IGraphBuilder* Graph() const { return m_graph.Get(); }

 private:
  struct Entry {
    std::wstring name;
    PinBox* filter;
    ce::ComPtr<IBaseFilter> hold;  // keeps a removed filter alive for the checks
  };
  ce::ComPtr<IGraphBuilder> m_graph;
  std::vector<Entry> m_filters;
};

// "Filter.Pin" of a pin in a graph.
std::wstring PinLabel(IPin* pin);

// Forwards every call to the real graph; records Disconnect ("Disconnect Filter.Pin") and
// RemoveFilter ("Remove Filter") calls, and fails the ones whose label is in fail with E_FAIL.
class RecordingGraph : public ce::ComObject<IGraphBuilder> {
 public:
  explicit RecordingGraph(IGraphBuilder* inner) : m_inner(inner) {}

  std::vector<std::wstring> calls;
  std::vector<std::wstring> fail;

  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override { return m_inner->AddFilter(filter, name); }
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** filters) override { return m_inner->EnumFilters(filters); }
  STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    return m_inner->FindFilterByName(name, filter);
  }
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override {
    return m_inner->ConnectDirect(out, in, type);
  }
  STDMETHODIMP Reconnect(IPin* pin) override { return m_inner->Reconnect(pin); }
  STDMETHODIMP Disconnect(IPin* pin) override;
  STDMETHODIMP SetDefaultSyncSource() override { return m_inner->SetDefaultSyncSource(); }
  STDMETHODIMP Connect(IPin* out, IPin* in) override { return m_inner->Connect(out, in); }
  STDMETHODIMP Render(IPin* out) override { return m_inner->Render(out); }
  STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override { return m_inner->RenderFile(file, playList); }
  STDMETHODIMP AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override {
    return m_inner->AddSourceFilter(fileName, filterName, filter);
  }
  STDMETHODIMP SetLogFile(DWORD_PTR file) override { return m_inner->SetLogFile(file); }
  STDMETHODIMP Abort() override { return m_inner->Abort(); }
  STDMETHODIMP ShouldOperationContinue() override { return m_inner->ShouldOperationContinue(); }

 private:
  bool Fails(const std::wstring& label) const;
  IGraphBuilder* m_inner;  // no reference: the test's graph outlives the wrapper's use
};

// Wide text as UTF-8 for test messages.
std::string Narrow(const std::wstring& text);

}  // namespace grabbertest
