// The graph dump: every filter and pin of a routine's graph that cannot be inspected or is not
// connected is reported, and the graph below its source is drawn as text into the log.
#pragma once

#include <ce/dshow.h>

// Logs the graph; has no effect on it. The graph should not be running.
void TestDumpGraph(IGraphBuilder* pGraph);
