// Small pin helpers shared by the filter graph and the capture graph builder.
#include "FilterGraph.h"

namespace ce {

// Returns an empty list for a null filter or a failed EnumPins. The loop stops at the first Next
// that does not return exactly one pin, including VFW_E_ENUM_OUT_OF_SYNC.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> enumerator;
  if (filter == nullptr || FAILED(filter->EnumPins(enumerator.Receive())) || !enumerator) return pins;
  for (;;) {
    IPin* pin = nullptr;
    ULONG fetched = 0;
    if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched != 1) break;
    // Adopt takes over the reference that Next added.
    pins.push_back(ComPtr<IPin>::Adopt(pin));
  }
  return pins;
}

PIN_DIRECTION DirectionOf(IPin* pin) {
  // If QueryDirection fails, the pin is reported as an input.
  PIN_DIRECTION direction = PINDIR_INPUT;
  pin->QueryDirection(&direction);
  return direction;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PIN_INFO info{};
  if (pin == nullptr || FAILED(pin->QueryPinInfo(&info))) return {};
  // Adopt takes over the reference QueryPinInfo adds to pFilter; the result is empty when pFilter
  // is null.
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

}  // namespace ce
