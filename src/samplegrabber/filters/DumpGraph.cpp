// TestDumpGraph: the node graph of a filter graph, and its drawing.
#include "DumpGraph.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "GraphVis.h"
#include "Log.h"
#include "Util.h"

namespace {

// Pointers print by their low 32 bits.
DWORD Address(const void* p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

std::wstring TypeText(const AM_MEDIA_TYPE& type) {
  wchar_t buffer[64];
  // The leading space separates the three type GUIDs from the pin name they are appended to.
  std::wstring text = L" ";
  text += GuidToText(buffer, type.majortype);
  text += L" ";
  text += GuidToText(buffer, type.subtype);
  text += L" ";
  text += GuidToText(buffer, type.formattype);
  return text;
}

// The nodes of one dump, by the interface they stand for; they own the nodes.
struct NodeMaps {
  // Nodes are keyed by interface pointer, so the links collected as pointer pairs can be resolved
  // to nodes after every filter has been walked.
  std::map<IBaseFilter*, std::unique_ptr<FilterNode>> filters;
  std::map<IPin*, std::unique_ptr<OutputPinNode>> outputPins;
  std::map<IPin*, std::unique_ptr<InputPinNode>> inputPins;
  // Output pin and the input pin it is connected to, in the order found.
  std::vector<std::pair<IPin*, IPin*>> links;
};

void AddPins(IBaseFilter* filter, const std::string& filterName, FilterNode* filterNode, NodeMaps& maps) {
  IEnumPins* pinsEnum = NULL;
  if (FAILED(filter->EnumPins(&pinsEnum)) || pinsEnum == NULL) {
    LOGW("Filter 0x%08X '%s' failed EnumPins", Address(filter), filterName);
    return;
  }
  IPin* pin = NULL;
  ULONG fetched = 0;
  // Any result other than S_OK ends the enumeration, a failure as well as the end of the list.
  while (pinsEnum->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) {
      LOGW("Filter 0x%08X '%s' pin 0x%08X failed QueryPinInfo", Address(filter), filterName, Address(pin));
      pin->Release();
      continue;
    }
    // QueryPinInfo returns the owning filter with a reference; the caller already holds the
    // filter, so that reference is dropped at once.
    if (info.pFilter != NULL) info.pFilter->Release();
    // This keeps the name terminated even when it fills the whole array.
    info.achName[MAX_PIN_NAME - 1] = 0;
    const bool output = info.dir == PINDIR_OUTPUT;
    std::wstring text = info.achName;

    IPin* partner = NULL;
    // Both ends of a connection see it, but only the output side records the link, so each
    // connection is linked once.
    if (SUCCEEDED(pin->ConnectedTo(&partner)) && partner != NULL) {
      if (output) maps.links.emplace_back(pin, partner);
      partner->Release();
      AM_MEDIA_TYPE type{};
      // ConnectionMediaType allocates the format block that FreeMediaType then frees.
      if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
        text += TypeText(type);
        FreeMediaType(type);
      }
    } else {
      LOGW("Filter 0x%08X '%s' pin 0x%08X '%s' %s has no connection!", Address(filter), filterName, Address(pin),
           Util::ApiStringToCp1251(info.achName), output ? ">>" : "<<");
    }

    if (output) {
      auto& node = maps.outputPins[pin];
      node = std::make_unique<OutputPinNode>(text);
      filterNode->AddOutputPin(node.get());
    } else {
      auto& node = maps.inputPins[pin];
      node = std::make_unique<InputPinNode>(text);
      filterNode->AddInputPin(node.get());
    }
    // The filter keeps its pins alive; the maps only use the addresses.
    pin->Release();
  }
  pinsEnum->Release();
}

}  // namespace

void TestDumpGraph(IGraphBuilder* pGraph) {
  if (!CHECK(pGraph)) return;
  IEnumFilters* filtersEnum = NULL;
  // If the filters cannot be enumerated, nothing is logged or drawn.
  if (FAILED(pGraph->EnumFilters(&filtersEnum)) || filtersEnum == NULL) return;

  NodeMaps maps;
  FilterNode* root = nullptr;
  IBaseFilter* filter = NULL;
  ULONG fetched = 0;
  while (filtersEnum->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
    FILTER_INFO info;
    if (FAILED(filter->QueryFilterInfo(&info))) {
      LOGW("Filter 0x%08X failed QueryFilterInfo", Address(filter));
      filter->Release();
      continue;
    }
    // QueryFilterInfo returns the graph with a reference, which is not needed here.
    if (info.pGraph != NULL) info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;

    auto& node = maps.filters[filter];
    node = std::make_unique<FilterNode>(info.achName);
    // The name passed for the log lines is converted to code page 1251.
    AddPins(filter, Util::ApiStringToCp1251(info.achName), node.get(), maps);
    // A filter without input pins is a source; the last one found is drawn.
    if (!node->HasInputPins()) root = node.get();
    filter->Release();
  }
  filtersEnum->Release();

  // Links are resolved only after all filters were read, because an input pin may belong to a
  // filter enumerated later. A link whose pin got no node is dropped.
  for (const auto& [output, input] : maps.links) {
    auto from = maps.outputPins.find(output);
    auto to = maps.inputPins.find(input);
    if (from != maps.outputPins.end() && to != maps.inputPins.end()) from->second->Link(to->second.get());
  }

  // A graph without a source draws nothing; only what lies below the chosen source is drawn.
  if (root != nullptr) root->DrawGraph();
}
