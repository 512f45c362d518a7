// The camera filter's opening: a one-property bag that hands the camera driver's name to the
// platform's video capture filter, and OpenCamera, which makes and configures that filter.
#pragma once

#include <ce/com.h>
#include <ce/dshow.h>

// An IPropertyBag holding the one value "VCapName". It lives on its creator's stack: the reference
// count is kept but never frees the bag, and QueryInterface counts no reference.
class SinglePropBag : public IPropertyBag {
 public:
  SinglePropBag();
  // Clears the stored value.
  virtual ~SinglePropBag();
  SinglePropBag(const SinglePropBag&) = delete;
  SinglePropBag& operator=(const SinglePropBag&) = delete;

  // IID_IPropertyBag and IID_IUnknown give the bag itself; anything else E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
  // Count only; the new count is returned.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // "VCapName" (exact case): a copy of the stored value and S_OK; any other name E_INVALIDARG
  // with the value left alone.
  STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
  // Stores a copy for "VCapName" and ignores other names; S_OK for every name.
  STDMETHODIMP Write(LPCOLESTR pszPropName, VARIANT* pVar) override;

 private:
  LONG _refCount = 0;
  VARIANT _value;
};

// Creates the platform's video capture filter (one reference into *sourceFilter, the caller's)
// and loads it with the first camera driver's name, "CAM*" when none is found. S_OK once the
// filter exists, even when it could not be configured; otherwise the failing HRESULT.
[[nodiscard]] HRESULT OpenCamera(IBaseFilter** sourceFilter);
