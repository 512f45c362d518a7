// CUnknown: the non-delegating reference count and QueryInterface.
#include <ce/dshow_base/CUnknown.h>

CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseObject(name), m_inner(this), m_pUnknown(outer != nullptr ? outer : &m_inner) {}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) return GetInterface(&m_inner, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG left = InterlockedDecrement(&m_cRef);
  if (left == 0) {
    // A destructor that hands out and drops a reference must not delete the object twice.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = unknown;
  unknown->AddRef();
  return S_OK;
}

namespace ce {

HRESULT CreateCUnknownInstance(CUnknownCreateFunction create, IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  CUnknown* instance = create(outer, &hr);
  if (instance == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete instance;
    return hr;
  }
  // The construction reference keeps the object alive across a failing QueryInterface.
  instance->NonDelegatingAddRef();
  hr = instance->NonDelegatingQueryInterface(iid, object);
  instance->NonDelegatingRelease();
  return hr;
}

}  // namespace ce
