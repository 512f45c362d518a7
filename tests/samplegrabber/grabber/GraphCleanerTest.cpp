// CleanGraph on small graphs: which links are cut and which filters removed, in which order, and
// what a failing graph call leaves.
#include <gtest/gtest.h>

#include <functional>

#include "GraphCleaner.h"
#include "LogCapture.h"
#include "TestGraphFilters.h"

namespace {

using grabbertest::In;
using grabbertest::Narrow;
using grabbertest::Out;
using grabbertest::PinBoxGraph;
using grabbertest::RecordingGraph;
using Texts = std::vector<std::wstring>;

// Narrows each text and joins them with ", ", so a whole list compares as one readable string in a
// failure message; for example {L"A", L"B"} gives "A, B", and an empty list gives "".
std::string Join(const Texts& texts) {
  std::string joined;
  for (const std::wstring& text : texts) joined += (joined.empty() ? "" : ", ") + Narrow(text);
  return joined;
}

// One table row: build fills an empty graph, CleanGraph starts at the pin named by start and stops
// at stopFilter, and the three lists give the expected call order, the filter names left and the
// "Out-In" links left.
struct CleanCase {
  const char* label;
  std::function<void(PinBoxGraph&)> build;
  const wchar_t* start;       // "Filter.Pin"
  const wchar_t* stopFilter;  // filter name
  Texts calls;                // Disconnect and RemoveFilter calls, in order
  Texts filters;              // left in the graph
  Texts links;                // left connected
};

// Builds a straight line Source -> converters... -> Output, each converter with In listed before
// Out; Chain(g, {A, B}) links Source.Out-A.In, A.Out-B.In and B.Out-Output.In, and an empty list
// links Source.Out straight to Output.In.
void Chain(PinBoxGraph& g, std::initializer_list<const wchar_t*> converters) {
  g.Add(L"Source", {Out(L"Out")});
  std::wstring previous = L"Source.Out";
  for (const wchar_t* name : converters) {
    g.Add(name, {In(L"In"), Out(L"Out")});
    g.Connect(previous.c_str(), (std::wstring(name) + L".In").c_str());
    previous = std::wstring(name) + L".Out";
  }
  g.Add(L"Output", {In(L"In")});
  g.Connect(previous.c_str(), L"Output.In");
}

// Each step of the expected walk cuts the upstream pin first, then the pin it came from, and
// removes a filter only after its link further upstream is also cut; the stop filter itself is
// never removed.
TEST(CleanGraphTest, WalksUpstreamCuttingLinksAndRemovingInsertedFilters) {
  const CleanCase cases[] = {
      {"direct link: two disconnects, nothing removed",
       [](PinBoxGraph& g) { Chain(g, {}); },
       L"Output.In", L"Source",
       {L"Disconnect Source.Out", L"Disconnect Output.In"},
       {L"Source", L"Output"},
       {}},
      {"two converters: the one next to the output goes first",
       [](PinBoxGraph& g) { Chain(g, {L"A", L"B"}); },
       L"Output.In", L"Source",
       {L"Disconnect B.Out", L"Disconnect Output.In", L"Disconnect A.Out", L"Disconnect B.In", L"Remove B",
        L"Disconnect Source.Out", L"Disconnect A.In", L"Remove A"},
       {L"Source", L"Output"},
       {}},
      {"dead end: the last filter reached stays although it is not the stop filter",
       [](PinBoxGraph& g) {
         // Elsewhere is never reached from Output.In, so the walk ends at Source, which stays
         // although it is not the stop filter.
         Chain(g, {L"A"});
         g.Add(L"Elsewhere", {Out(L"Out")});
       },
       L"Output.In", L"Elsewhere",
       {L"Disconnect A.Out", L"Disconnect Output.In", L"Disconnect Source.Out", L"Disconnect A.In", L"Remove A"},
       {L"Source", L"Output", L"Elsewhere"},
       {}},
      {"stop filter with another connection: the walk ends there, that link stays",
       [](PinBoxGraph& g) {
         // Source has a second output to Window; the expected calls never touch Source.Preview, so
         // the walk ends on reaching Source.
         g.Add(L"Source", {Out(L"Capture"), Out(L"Preview")});
         g.Add(L"A", {In(L"In"), Out(L"Out")});
         g.Add(L"Output", {In(L"In")});
         g.Add(L"Window", {In(L"In")});
         g.Connect(L"Source.Capture", L"A.In");
         g.Connect(L"A.Out", L"Output.In");
         g.Connect(L"Source.Preview", L"Window.In");
       },
       L"Output.In", L"Source",
       {L"Disconnect A.Out", L"Disconnect Output.In", L"Disconnect Source.Capture", L"Disconnect A.In", L"Remove A"},
       {L"Source", L"Output", L"Window"},
       {L"Source.Preview-Window.In"}},
      {"the first connected pin in enumeration order is followed, whatever its direction",
       [](PinBoxGraph& g) {
         // Tee lists Main and Side before In, so after the Main link is cut the next connected pin
         // is Side, and the walk goes to Monitor instead of toward Source; the links column then
         // expects no link left at all.
         g.Add(L"Source", {Out(L"Out")});
         g.Add(L"Tee", {Out(L"Main"), Out(L"Side"), In(L"In")});
         g.Add(L"Output", {In(L"In")});
         g.Add(L"Monitor", {In(L"In")});
         g.Connect(L"Source.Out", L"Tee.In");
         g.Connect(L"Tee.Main", L"Output.In");
         g.Connect(L"Tee.Side", L"Monitor.In");
       },
       L"Output.In", L"Source",
       {L"Disconnect Tee.Main", L"Disconnect Output.In", L"Disconnect Monitor.In", L"Disconnect Tee.Side",
        L"Remove Tee"},
       {L"Source", L"Output", L"Monitor"},
       {}},
  };

  // Every row gets a fresh graph, and the recorder forwards to it while logging each Disconnect
  // and RemoveFilter in call order.
  for (const CleanCase& row : cases) {
    SCOPED_TRACE(row.label);
    PinBoxGraph g;
    row.build(g);
    // Made with new and let go through Release at the end, because the recorder is reference
    // counted.
    RecordingGraph* recorder = new RecordingGraph(g.Graph());
    CleanGraph(g.Pin(row.start), g.Filter(row.stopFilter), recorder);
    EXPECT_EQ(Join(row.calls), Join(recorder->calls));
    EXPECT_EQ(Join(row.filters), Join(g.FilterNames()));
    EXPECT_EQ(Join(row.links), Join(g.Links()));
    recorder->Release();
  }
}

// The recorder fails the named calls; Disconnect A.Out comes before Remove B in the walk, so its
// message is logged first.
TEST(CleanGraphTest, FailedCallsAreReportedAndLeaveTheirLinkOrFilter) {
  LogCapture log;
  PinBoxGraph g;
  Chain(g, {L"A", L"B"});
  RecordingGraph* recorder = new RecordingGraph(g.Graph());
  recorder->fail = {L"Remove B", L"Disconnect A.Out"};
  CleanGraph(g.Pin(L"Output.In"), g.Filter(L"Source"), recorder);
  recorder->Release();

  // The walk goes on past both failures: A is still removed.
  EXPECT_EQ("Source, B, Output", Join(g.FilterNames()));
  // The failed calls return E_FAIL, and its error text appears in both assertion messages.
  const std::string failed = GetErrorText(E_FAIL);
  const std::vector<std::string> expected = {
      "ASSERT graphBuilder->Disconnect(connectedPin) failed: " + failed +
          ". Condition: SUCCEEDED( __hares = ( graphBuilder->Disconnect(connectedPin) ) )",
      "ASSERT graphBuilder->RemoveFilter(currFilter) failed: " + failed +
          ". Condition: SUCCEEDED( __hares = ( graphBuilder->RemoveFilter(currFilter) ) )",
  };
  EXPECT_EQ(expected, log.messages());
}

// Output.In has no link, so ConnectedTo fails at once: one message, no graph call, and both
// filters stay.
TEST(CleanGraphTest, UnconnectedStartPinEndsTheWalkAfterItsMessage) {
  LogCapture log;
  PinBoxGraph g;
  g.Add(L"Source", {Out(L"Out")});
  g.Add(L"Output", {In(L"In")});
  RecordingGraph* recorder = new RecordingGraph(g.Graph());
  CleanGraph(g.Pin(L"Output.In"), g.Filter(L"Source"), recorder);
  EXPECT_TRUE(recorder->calls.empty());
  recorder->Release();
  ASSERT_EQ(1u, log.messages().size());
  EXPECT_EQ("ASSERT currPin->ConnectedTo(&connectedPin) failed: " + GetErrorText(VFW_E_NOT_CONNECTED) +
                ". Condition: SUCCEEDED( __hares = ( currPin->ConnectedTo(&connectedPin) ) )",
            log.last());
  EXPECT_EQ("Source, Output", Join(g.FilterNames()));
}

}  // namespace
