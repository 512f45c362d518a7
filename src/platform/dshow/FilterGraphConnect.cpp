// FilterGraph::Connect: intelligent connect through registered converters.
#include "FilterGraph.h"

#include <algorithm>

namespace ce {

namespace {
// How many converters one Connect may chain between the two pins.
constexpr int kMaxConverters = 3;

bool IsConnected(IPin* pin) {
  ComPtr<IPin> peer;
  return SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer;
}

void CutLink(IPin* out, IPin* in) {
  in->Disconnect();
  out->Disconnect();
}
}  // namespace

STDMETHODIMP FilterGraph::Connect(IPin* out, IPin* in) {
  if (out == nullptr || in == nullptr) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (IndexOfPinOwner(out) < 0 || IndexOfPinOwner(in) < 0) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(out) != PINDIR_OUTPUT || DirectionOf(in) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (IsConnected(out) || IsConnected(in)) return VFW_E_ALREADY_CONNECTED;
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  std::vector<CLSID> chain;
  return ConnectThrough(out, in, kMaxConverters, chain);
}

HRESULT FilterGraph::ConnectThrough(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain) {
  HRESULT direct = out->Connect(in, nullptr);
  if (SUCCEEDED(direct)) return direct;
  // A capture source without its device: no converter gives it one, and the caller learns why.
  if (direct == VFW_E_NO_CAPTURE_HARDWARE) return direct;
  if (depth == 0) return VFW_E_CANNOT_CONNECT;
  for (const FilterClass& converter : GetConnectCandidates()) {
    // A class already in this chain would only go round in circles.
    if (std::find(chain.begin(), chain.end(), converter.classId) != chain.end()) continue;
    chain.push_back(converter.classId);
    HRESULT hr = TryConverter(converter, out, in, depth, chain);
    chain.pop_back();
    if (SUCCEEDED(hr)) return hr;
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::TryConverter(const FilterClass& converter, IPin* out, IPin* in, int depth,
                                  std::vector<CLSID>& chain) {
  ComPtr<IBaseFilter> filter;
  if (FAILED(converter.create(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Receive()))) || !filter) {
    return VFW_E_CANNOT_CONNECT;
  }
  if (FAILED(AddFilterLocked(filter.Get(), converter.name))) return VFW_E_CANNOT_CONNECT;
  ComPtr<IUnknown> identity;
  filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Receive()));

  for (const ComPtr<IPin>& input : PinsOf(filter.Get())) {
    if (DirectionOf(input.Get()) != PINDIR_INPUT || IsConnected(input.Get())) continue;
    if (FAILED(out->Connect(input.Get(), nullptr))) continue;
    // Output pins are listed after the input connected: some appear or change with it.
    for (const ComPtr<IPin>& output : PinsOf(filter.Get())) {
      if (DirectionOf(output.Get()) != PINDIR_OUTPUT || IsConnected(output.Get())) continue;
      if (SUCCEEDED(ConnectThrough(output.Get(), in, depth - 1, chain))) return S_OK;
    }
    CutLink(out, input.Get());
  }
  // A failed candidate leaves the graph again.
  int index = IndexOf(identity.Get());
  if (index >= 0) RemoveFilterLocked(index);
  return VFW_E_CANNOT_CONNECT;
}

}  // namespace ce
