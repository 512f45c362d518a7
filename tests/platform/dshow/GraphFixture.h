// Shared test set-up: COM on the test thread, a graph with its control interfaces, and a
// source -> in-place transform -> renderer chain.
#pragma once

#include "TestFilters.h"

#include <gtest/gtest.h>

namespace dshowtest {

struct Event {
  LONG code = 0;
  LONG_PTR param1 = 0;
};

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a filter under a name.
  void Add(IBaseFilter* filter, LPCWSTR name);
  // Builds Source -> Transform -> Renderer with graph Connect (filters added in that order).
  void BuildChain(StreamScript script, StateLog* log = nullptr, std::vector<GUID> transformTypes = {});
  // The next event within the wait, or code 0.
  Event NextEvent(DWORD milliseconds = harness::kWaitMs);

  StateLog stateLog;  // outlives the graph: its filters log into it until the end
  ce::ComPtr<IGraphBuilder> graph;
  ce::ComPtr<IMediaControl> control;
  ce::ComPtr<IMediaEventEx> events;

  TestSource* source = nullptr;
  TestInPlace* transform = nullptr;
  TestRenderer* renderer = nullptr;
  ce::ComPtr<IBaseFilter> sourceFilter, transformFilter, rendererFilter;
};

FILTER_STATE StateOf(IBaseFilter* filter);
bool IsConnected(IPin* pin);
// The name under which the filter owning the pin's peer joined the graph.
std::wstring PeerFilterName(IPin* pin);

}  // namespace dshowtest
