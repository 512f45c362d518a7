// Undoing an intelligent connection: the chain from an input pin back up to a given filter is
// disconnected and every filter the graph inserted on the way is removed.
#pragma once

#include <ce/dshow.h>

// Walks upstream from currPin (an input pin) link by link until stopFilter: every link on the way
// is disconnected at both ends, and every filter passed between the two ends is removed from the
// graph. stopFilter and the filter of currPin stay in the graph. Failures are only logged. The
// caller keeps its references to the three arguments. The graph must be stopped.
void CleanGraph(IPin* currPin, IBaseFilter* stopFilter, IGraphBuilder* graphBuilder);
