// Shared test set-up of the graph tests.
#include "GraphFixture.h"

namespace dshowtest {

// An ASSERT here returns from SetUp and fails the test before its body runs, so every test body
// can rely on graph, control and events.
void GraphTest::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(0, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Receive())));
  control = graph.As<IMediaControl>(IID_IMediaControl);
  events = graph.As<IMediaEventEx>(IID_IMediaEventEx);
  ASSERT_TRUE(control && events);
}

// Stops the graph first so streaming threads end, releases every filter and interface before the
// graph itself, and calls CoUninitialize only after all COM pointers are gone.
void GraphTest::TearDown() {
  if (control) control->Stop();
  sourceFilter.Reset();
  transformFilter.Reset();
  rendererFilter.Reset();
  events.Reset();
  control.Reset();
  graph.Reset();
  CoUninitialize();
}

// ASSERT_EQ in a void helper returns only from Add; the calling test carries on.
void GraphTest::Add(IBaseFilter* filter, LPCWSTR name) { ASSERT_EQ(S_OK, graph->AddFilter(filter, name)); }

// All three filters log into the same log, and the renderer gets an empty type list.
void GraphTest::BuildChain(StreamScript script, StateLog* log, std::vector<GUID> transformTypes) {
  sourceFilter = Make(&source, log);
  source->AddStream(L"Out", std::move(script));
  transformFilter = Make(&transform, std::move(transformTypes), log);
  rendererFilter = Make(&renderer, std::vector<GUID>{}, log);
  Add(sourceFilter.Get(), L"Source");
  Add(transformFilter.Get(), L"Transform");
  Add(rendererFilter.Get(), L"Renderer");
  ASSERT_EQ(S_OK, graph->Connect(source->Stream(0), transform->GetPin(0)));
  ASSERT_EQ(S_OK, graph->Connect(transform->GetPin(1), renderer->Pin()));
}

Event GraphTest::NextEvent(DWORD milliseconds) {
  Event event;
  LONG_PTR param2 = 0;
  // Any result but S_OK, a timeout or an empty queue, gives a default Event with code 0.
  if (events->GetEvent(&event.code, &event.param1, &param2, static_cast<LONG>(milliseconds)) != S_OK) return {};
  // param2 is freed here and not handed back; callers see only code and param1.
  events->FreeEventParams(event.code, event.param1, param2);
  return event;
}

FILTER_STATE StateOf(IBaseFilter* filter) {
  FILTER_STATE state = State_Stopped;
  filter->GetState(0, &state);
  return state;
}

bool IsConnected(IPin* pin) {
  ce::ComPtr<IPin> peer;
  // A pin counts as connected only when ConnectedTo succeeds and returns a peer.
  return SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer;
}

std::wstring PeerFilterName(IPin* pin) {
  ce::ComPtr<IPin> peer;
  // An unconnected pin gives an empty name.
  if (FAILED(pin->ConnectedTo(peer.Receive()))) return L"";
  PIN_INFO info{};
  if (FAILED(peer->QueryPinInfo(&info))) return L"";
  FILTER_INFO filterInfo{};
  info.pFilter->QueryFilterInfo(&filterInfo);
  if (filterInfo.pGraph != nullptr) filterInfo.pGraph->Release();
  // QueryPinInfo returned the filter AddRef'd; it is released after the name has been copied into
  // FILTER_INFO.
  info.pFilter->Release();
  return filterInfo.achName;
}

}  // namespace dshowtest
