// CUnknown: reference counting and QueryInterface for objects that may be aggregated.
#pragma once

#include <ce/com.h>

// Object names are kept for debugging only.
#define NAME(x) (L##x)

// The non-delegating half of an aggregatable object: an owner (outer unknown) reaches the inner
// object's own interfaces and reference count through it, while every other interface of the
// inner object delegates its IUnknown calls to the owner.
struct INonDelegatingUnknown {
  STDMETHOD(NonDelegatingQueryInterface)(REFIID iid, void** object) PURE;
  STDMETHOD_(ULONG, NonDelegatingAddRef)() PURE;
  STDMETHOD_(ULONG, NonDelegatingRelease)() PURE;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR name) : m_pName(name) {}
  virtual ~CBaseObject() = default;
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;

 protected:
  LPCTSTR m_pName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // outer: the controlling unknown when aggregated, else null (the object owns itself).
  // Objects start with no reference: the creator takes the first one.
  CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
  ~CUnknown() override = default;

  // Answers IID_IUnknown with the non-delegating unknown; derived classes add their interfaces
  // and end with this one.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  // Deletes the object when the count reaches zero.
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // The unknown every interface's IUnknown calls go to: the outer one, or our own.
  LPUNKNOWN GetOwner() const { return m_pUnknown; }
  // The non-delegating unknown as an IUnknown (what an aggregating owner holds).
  LPUNKNOWN GetNonDelegatingUnknown() { return &m_inner; }

 protected:
  volatile LONG m_cRef = 0;

 private:
  // IUnknown view of the non-delegating half.
  class Inner : public IUnknown {
   public:
    explicit Inner(CUnknown* self) : self_(self) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
      return self_->NonDelegatingQueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return self_->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return self_->NonDelegatingRelease(); }

   private:
    CUnknown* self_;
  };

  Inner m_inner;
  const LPUNKNOWN m_pUnknown;
};

// Hands out an interface pointer with one reference (taken through that interface).
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

// Declares the IUnknown methods of a class derived from CUnknown and interfaces: they delegate
// to the owner.
#define DECLARE_IUNKNOWN                                                                    \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) { return GetOwner()->QueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() { return GetOwner()->AddRef(); }                          \
  STDMETHODIMP_(ULONG) Release() { return GetOwner()->Release(); }

namespace ce {

// A class creation function in the style of the filter classes:
//   static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
typedef CUnknown* (*CUnknownCreateFunction)(LPUNKNOWN outer, HRESULT* phr);

// Creates through such a function and returns the interface asked for; a failed construction
// (result in *phr) deletes the object. Aggregation requires iid == IID_IUnknown.
HRESULT CreateCUnknownInstance(CUnknownCreateFunction create, IUnknown* outer, REFIID iid, void** object);

// Adapts a CreateInstance function to ce::ClassCreateFunction for the registries:
//   ce::RegisterFilterClass(CLSID_X, L"X", MERIT_NORMAL, &ce::CreateComInstance<&CMyFilter::CreateInstance>);
template <CUnknownCreateFunction Create>
HRESULT CreateComInstance(IUnknown* outer, REFIID iid, void** object) {
  return CreateCUnknownInstance(Create, outer, iid, object);
}

}  // namespace ce
