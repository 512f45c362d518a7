// COM services of the platform layer: apartments, IUnknown and a small object template, the class
// registry behind CoCreateInstance, task memory, BSTR and VARIANT, OLE dates, property bags.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

// ---- Method declaration helpers ------------------------------------------------------------
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0

// Each interface names its identifier and the interface it extends, so that ce::ComObject can
// answer QueryInterface for the whole chain without hand-written tables.
#define CE_COM_INTERFACE(iid, parent)                                  \
  static constexpr const IID& Iid() { return iid; }                    \
  using Parent = parent

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
typedef LONG DISPID;
typedef LONG SCODE;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// ---- Interface identifiers -------------------------------------------------------------------
DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
DEFINE_GUID(IID_IErrorLog, 0x3127CA40, 0x446E, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
DEFINE_GUID(IID_IPersistPropertyBag, 0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8,
            0x51);

// ---- IUnknown and friends --------------------------------------------------------------------
struct IUnknown {
  CE_COM_INTERFACE(IID_IUnknown, void);
  STDMETHOD(QueryInterface)(REFIID iid, void** object) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  CE_COM_INTERFACE(IID_IClassFactory, IUnknown);
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;
};

struct ITypeInfo;    // type libraries are not provided: IDispatch::GetTypeInfoCount reports 0
struct DISPPARAMS;
struct EXCEPINFO;
struct tagVARIANT;
typedef tagVARIANT VARIANT;

struct IDispatch : IUnknown {
  CE_COM_INTERFACE(IID_IDispatch, IUnknown);
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* exception, UINT* argError) PURE;
};

// ---- VARIANT and BSTR -------------------------------------------------------------------------
enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    struct {
      PVOID pvRecord;
      PVOID pRecInfo;
    } record;
  };
};
typedef VARIANT* LPVARIANT;
typedef VARIANT VARIANTARG;

// A BSTR carries its byte length in the four bytes before the text and is always terminated.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// VT_EMPTY, VT_NULL, the number types, VT_BOOL, VT_DATE, VT_BSTR, VT_UNKNOWN and VT_DISPATCH are
// supported; arrays and references give DISP_E_BADVARTYPE.
void VariantInit(VARIANTARG* value);
HRESULT VariantClear(VARIANTARG* value);
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// OLE dates: days since 1899-12-30 00:00; the fraction is the time of day, counted away from zero
// for dates before the epoch. Years 100 to 9999. Milliseconds are ignored going in; the way back
// rounds to the nearest second. Both return FALSE for an invalid date.
INT SystemTimeToVariantTime(LPSYSTEMTIME systemTime, DOUBLE* variantTime);
INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME systemTime);

// ---- Persistence through property bags ------------------------------------------------------
struct IErrorLog : IUnknown {
  CE_COM_INTERFACE(IID_IErrorLog, IUnknown);
  STDMETHOD(AddError)(LPCOLESTR propertyName, EXCEPINFO* info) PURE;
};

struct IPropertyBag : IUnknown {
  CE_COM_INTERFACE(IID_IPropertyBag, IUnknown);
  STDMETHOD(Read)(LPCOLESTR propertyName, VARIANT* value, IErrorLog* errorLog) PURE;
  STDMETHOD(Write)(LPCOLESTR propertyName, VARIANT* value) PURE;
};

struct IPersist : IUnknown {
  CE_COM_INTERFACE(IID_IPersist, IUnknown);
  STDMETHOD(GetClassID)(CLSID* classId) PURE;
};

struct IPersistPropertyBag : IPersist {
  CE_COM_INTERFACE(IID_IPersistPropertyBag, IPersist);
  STDMETHOD(InitNew)() PURE;
  STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* errorLog) PURE;
  STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) PURE;
};

// ---- Apartments ----------------------------------------------------------------------------
// Initialisation is counted per thread: the first CoInitializeEx on a thread returns S_OK, later
// ones S_FALSE (each must be paired with a CoUninitialize); a call asking another model than the
// thread already has returns RPC_E_CHANGED_MODE and is not counted.
enum tagCOINIT {
  COINIT_MULTITHREADED = 0,
  COINIT_APARTMENTTHREADED = 2,
  COINIT_DISABLE_OLE1DDE = 4,
  COINIT_SPEED_OVER_MEMORY = 8,
};
typedef enum tagCOINIT COINIT;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// ---- Object creation --------------------------------------------------------------------------
enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};
typedef enum tagCLSCTX CLSCTX;

// Creates an object of a class from the class registry below. Only in-process classes exist:
// a context without CLSCTX_INPROC_SERVER or an unknown class gives REGDB_E_CLASSNOTREG; a thread
// that has not called CoInitializeEx gets CO_E_NOTINITIALIZED.
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* object);

// ---- Task memory ------------------------------------------------------------------------------
LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes);
void CoTaskMemFree(LPVOID memory);

namespace ce {

// ---- The class registry -----------------------------------------------------------------------
// Makes one object of the class and returns the interface asked for (one reference). With an
// outer unknown the function must either aggregate (then iid is IID_IUnknown) or refuse with
// CLASS_E_NOAGGREGATION.
typedef HRESULT (*ClassCreateFunction)(IUnknown* outer, REFIID iid, void** object);

// Registers (or replaces) a class for CoCreateInstance. Safe from static initialisers and threads.
void RegisterComClass(REFCLSID classId, ClassCreateFunction create);
// Removes a class; false when it was not registered.
bool UnregisterComClass(REFCLSID classId);

// True while the calling thread has COM initialised.
bool ComInitializedOnThread();

// ---- A reference-counted object implementing one or more interfaces ---------------------------
// Derive from ComObject<IFoo, IBar>; QueryInterface answers every interface listed and each one
// they extend (IUnknown and IDispatch included), and the last Release deletes the object.
// Objects start with one reference, owned by whoever made them.
template <class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "ComObject needs at least one interface");
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!(Find<Interfaces, Interfaces>(iid, object) || ...)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refCount_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  // Walks the chain Listed -> Listed::Parent -> ... up to (not including) IUnknown.
  template <class Listed, class Current>
  bool Find(REFIID iid, void** object) {
    if constexpr (std::is_same_v<Current, IUnknown> || std::is_void_v<Current>) {
      return false;
    } else {
      if (iid == Current::Iid()) {
        *object = static_cast<Current*>(static_cast<Listed*>(this));
        return true;
      }
      return Find<Listed, typename Current::Parent>(iid, object);
    }
  }

  LONG volatile refCount_ = 1;
};

// ---- An owning interface pointer for the layer's own code --------------------------------------
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held and gives the address for an out parameter.
  T** Receive() {
    Reset();
    return &p_;
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }
  template <class U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(r.Receive()));
    return r;
  }
  bool operator==(const T* p) const { return p_ == p; }

 private:
  T* p_ = nullptr;
};

}  // namespace ce
