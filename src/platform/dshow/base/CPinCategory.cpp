// CPinCategory: AMPROPERTY_PIN_CATEGORY of a pin through IKsPropertySet.
#include <ce/dshow_base/CPinCategory.h>

// The category is read-only, so every set request is refused.
STDMETHODIMP CPinCategory::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CPinCategory::Get(REFGUID propSet, DWORD id, LPVOID, DWORD, LPVOID propData, DWORD dataSize,
                               DWORD* returned) {
  if (propSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // A caller may pass a null propData with returned set to learn the size, which is always
  // sizeof(GUID).
  if (propData == nullptr && returned == nullptr) return E_POINTER;
  if (returned != nullptr) *returned = sizeof(GUID);
  if (propData == nullptr) return S_OK;
  // A buffer smaller than a GUID gets E_UNEXPECTED and nothing is written.
  if (dataSize < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(propData) = m_category;
  return S_OK;
}

STDMETHODIMP CPinCategory::QuerySupported(REFGUID propSet, DWORD id, DWORD* support) {
  if (propSet != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // Reports get-only support, which matches Set refusing every request.
  if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}
