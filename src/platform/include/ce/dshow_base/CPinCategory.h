// CPinCategory: the pin category (PIN_CATEGORY_CAPTURE ...) answered through IKsPropertySet.
#pragma once

#include <ce/dshow.h>

// Mix into a pin class next to its base pin, declare DECLARE_IUNKNOWN in the pin, and answer
// IID_IKsPropertySet in its NonDelegatingQueryInterface:
//   if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
// The capture graph builder finds capture pins this way.
class CPinCategory : public IKsPropertySet {
 public:
  explicit CPinCategory(REFGUID category) : m_category(category) {}
  virtual ~CPinCategory() = default;

  STDMETHODIMP Set(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceSize, LPVOID propData,
                   DWORD dataSize) override;
  STDMETHODIMP Get(REFGUID propSet, DWORD id, LPVOID instanceData, DWORD instanceSize, LPVOID propData,
                   DWORD dataSize, DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID propSet, DWORD id, DWORD* support) override;

  REFGUID Category() const { return m_category; }

 private:
  GUID m_category;
};
