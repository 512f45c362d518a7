// CleanGraph: the walk upstream that takes out the converters of a detection connection.
#include "GraphCleaner.h"

#include "Log.h"

namespace {

// The first pin of the filter, in enumeration order, other than connectedPin that is connected
// (in either direction); null when there is none or the pins cannot be listed.
IPin* FindNextPin(const PIN_INFO& info, IPin* connectedPin) {
  IEnumPins* pinsEnum = NULL;
  if (!CHECK_COM(info.pFilter->EnumPins(&pinsEnum))) return NULL;
  IPin* nextPin = NULL;
  IPin* pin = NULL;
  ULONG fetched = 0;
  while (nextPin == NULL && pinsEnum->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    if (pin != connectedPin) {
      IPin* partner = NULL;
      if (SUCCEEDED(pin->ConnectedTo(&partner)) && partner != NULL) {
        partner->Release();
        nextPin = pin;
        continue;
      }
    }
    pin->Release();
  }
  pinsEnum->Release();
  return nextPin;
}

}  // namespace

void CleanGraph(IPin* currPin, IBaseFilter* stopFilter, IGraphBuilder* graphBuilder) {
  if (currPin == NULL) return;
  // The walk holds its own reference on the pin it follows and on the filter it reached last.
  currPin->AddRef();
  IBaseFilter* currFilter = NULL;

  while (currPin != NULL && currFilter != stopFilter) {
    // Without the partner pin or its filter the walk cannot go on: it ends here.
    IPin* connectedPin = NULL;
    if (!CHECK_COM(currPin->ConnectedTo(&connectedPin))) break;
    PIN_INFO info;
    if (!CHECK_COM(connectedPin->QueryPinInfo(&info))) {
      connectedPin->Release();
      break;
    }

    IPin* nextPin = FindNextPin(info, connectedPin);

    CHECK_COM(graphBuilder->Disconnect(connectedPin));
    CHECK_COM(graphBuilder->Disconnect(currPin));
    currPin->Release();
    connectedPin->Release();
    currPin = nextPin;

    // A filter goes only after the link above it has been cut.
    if (currFilter != NULL) {
      CHECK_COM(graphBuilder->RemoveFilter(currFilter));
      currFilter->Release();
    }
    // The reference that came with the pin information becomes the walk's.
    currFilter = info.pFilter;
  }

  if (currPin != NULL) currPin->Release();
  if (currFilter != NULL) currFilter->Release();
}
