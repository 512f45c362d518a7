// COM objects: the ComObject template, aggregation through CUnknown, apartments, CoCreateInstance.
#include <ce/com.h>
#include <ce/dshow_base.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The two class IDs are distinct; CLSID_TestInner serves as the aggregated class and, in the
// creation test, as a class that is not registered.
DEFINE_GUID(CLSID_TestBag, 0x1A2B3C4D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A);
DEFINE_GUID(CLSID_TestInner, 0x1A2B3C4D, 0x0001, 0x0002, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B);

// Counts live Bag objects, so a test sees when the last Release deletes one.
int g_bagsAlive = 0;

// A property bag and persistable object in one, to see QueryInterface walk interface chains.
class Bag : public ce::ComObject<IPropertyBag, IPersistPropertyBag> {
 public:
  Bag() { ++g_bagsAlive; }
  ~Bag() override { --g_bagsAlive; }
  STDMETHODIMP Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return S_OK; }
  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = CLSID_TestBag;
    return S_OK;
  }
  STDMETHODIMP InitNew() override { return S_OK; }
  STDMETHODIMP Load(IPropertyBag*, IErrorLog*) override { return S_OK; }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return S_OK; }

  // The factory given to RegisterComClass: refuses any owner, hands the caller a reference through
  // QueryInterface, then drops the one from new, so a failed query deletes the bag.
  static HRESULT Create(IUnknown* outer, REFIID iid, void** object) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* bag = new Bag();
    HRESULT hr = bag->QueryInterface(iid, object);
    bag->Release();
    return hr;
  }
};

// Each test in this fixture runs with the thread in the multithreaded apartment and leaves it
// afterwards.
struct ComThread : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ComThread, ComObjectAnswersEveryInterfaceOfItsChainsWithOneIdentity) {
  IPropertyBag* bag = new Bag();
  const struct {
    const char* label;
    const IID* iid;
    bool answers;
  } rows[] = {
      {"IUnknown", &IID_IUnknown, true},
      {"IPropertyBag", &IID_IPropertyBag, true},
      {"IPersistPropertyBag", &IID_IPersistPropertyBag, true},
      {"IPersist (base of IPersistPropertyBag)", &IID_IPersist, true},
      {"IDispatch (not implemented)", &IID_IDispatch, false},
      {"IErrorLog (not implemented)", &IID_IErrorLog, false},
  };
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, bag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The out pointer starts non-null, so a failing query is seen to write nullptr.
    void* object = reinterpret_cast<void*>(1);
    HRESULT hr = bag->QueryInterface(*row.iid, &object);
    if (!row.answers) {
      EXPECT_EQ(E_NOINTERFACE, hr);
      EXPECT_EQ(nullptr, object);
      continue;
    }
    ASSERT_EQ(S_OK, hr);
    auto* unknown = static_cast<IUnknown*>(object);
    IUnknown* again = nullptr;
    // Every answered interface must give back the same IUnknown pointer, including IPersist, which
    // is reached only as the base of IPersistPropertyBag.
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(identity, again);
    again->Release();
    unknown->Release();
  }
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(E_POINTER, bag->QueryInterface(IID_IUnknown, nullptr));
  // One reference from new, one from the identity query: the last Release deletes.
  EXPECT_EQ(1u, identity->Release());
  EXPECT_EQ(1, g_bagsAlive);
  EXPECT_EQ(0u, bag->Release());
  EXPECT_EQ(0, g_bagsAlive);
}

// An object that may be aggregated, as the filters are.
class Inner : public CUnknown, public IPersist {
 public:
  explicit Inner(LPUNKNOWN outer) : CUnknown(NAME("Inner"), outer) { ++alive; }
  ~Inner() override { --alive; }
  // Routes the public IUnknown methods to the owner, so when aggregated the interfaces it hands
  // out share the owner's identity and count.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override {
    // IPersist is answered here; anything else, IUnknown included, falls to CUnknown.
    if (iid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = CLSID_TestInner;
    return S_OK;
  }
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr) { return new Inner(outer); }
  static int alive;
};
int Inner::alive = 0;

// The owner: answers IPropertyBag itself and IPersist through the aggregated inner object.
class Outer : public ce::ComObject<IPropertyBag> {
 public:
  Outer() {
    // Passes itself as owner and asks IID_IUnknown, getting the inner object's own non-delegating
    // IUnknown, so the Release in the destructor frees the inner object and not the owner.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TestInner, static_cast<IPropertyBag*>(this), CLSCTX_INPROC_SERVER,
                                     IID_IUnknown, reinterpret_cast<void**>(&inner_)));
  }
  ~Outer() override { inner_->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    // Forwarded to the inner object's own query, so the returned IPersist delegates identity and
    // count back to this owner.
    if (iid == IID_IPersist) return inner_->QueryInterface(iid, object);
    return ComObject::QueryInterface(iid, object);
  }
  STDMETHODIMP Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return S_OK; }

 private:
  IUnknown* inner_ = nullptr;
};

TEST_F(ComThread, AggregatedObjectDelegatesIdentityAndCountToItsOwner) {
  // CreateComInstance adapts the DirectShow-style CreateInstance to the factory signature the
  // registry takes.
  ce::RegisterComClass(CLSID_TestInner, &ce::CreateComInstance<&Inner::CreateInstance>);
  auto* outer = new Outer();
  ASSERT_EQ(1, Inner::alive);

  IPersist* persist = nullptr;
  ASSERT_EQ(S_OK, outer->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
  CLSID id{};
  persist->GetClassID(&id);
  EXPECT_EQ(CLSID_TestInner, id);
  // The inner interface answers for the owner: its IUnknown is the owner's, and so is the count.
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(static_cast<IPropertyBag*>(outer)), identity);
  IPropertyBag* bag = nullptr;
  EXPECT_EQ(S_OK, persist->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
  // AddRef returns the count after it: new, persist, identity and bag make 4, this AddRef 5, minus
  // one gives 4; the next Release undoes it.
  EXPECT_EQ(4u, outer->AddRef() - 1);  // new + persist + identity + bag
  outer->Release();
  bag->Release();
  identity->Release();
  persist->Release();
  // The last reference: the owner is deleted, its destructor releases the inner object, so the
  // count drops to 0.
  outer->Release();
  EXPECT_EQ(0, Inner::alive);
  ce::UnregisterComClass(CLSID_TestInner);
}

TEST_F(ComThread, CoCreateInstanceChecksContextAggregationAndRegistration) {
  ce::RegisterComClass(CLSID_TestBag, &Bag::Create);
  Bag outerObject;  // an owner that is never called: aggregation is refused before
  IUnknown* outerStandIn = static_cast<IPropertyBag*>(&outerObject);
  const struct {
    const char* label;
    const CLSID* clsid;
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } rows[] = {
      {"registered class", &CLSID_TestBag, nullptr, CLSCTX_INPROC_SERVER, &IID_IPropertyBag, S_OK},
      {"unknown class", &CLSID_TestInner, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"out-of-process only", &CLSID_TestBag, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"aggregation asking another interface", &CLSID_TestBag, outerStandIn, CLSCTX_INPROC_SERVER,
       &IID_IPropertyBag, CLASS_E_NOAGGREGATION},
      {"class that cannot be aggregated", &CLSID_TestBag, outerStandIn, CLSCTX_INPROC_SERVER, &IID_IUnknown,
       CLASS_E_NOAGGREGATION},
      {"interface the class lacks", &CLSID_TestBag, nullptr, CLSCTX_ALL, &IID_IDispatch, E_NOINTERFACE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Set non-null so each failure is seen to clear the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(row.expected, CoCreateInstance(*row.clsid, row.outer, row.context, *row.iid, &object));
    if (SUCCEEDED(row.expected)) {
      ASSERT_NE(nullptr, object);
      static_cast<IUnknown*>(object)->Release();
    } else {
      EXPECT_EQ(nullptr, object);
    }
  }
  EXPECT_EQ(1, g_bagsAlive);  // the stand-in owner only
  // The second unregister finds nothing to remove.
  EXPECT_TRUE(ce::UnregisterComClass(CLSID_TestBag));
  EXPECT_FALSE(ce::UnregisterComClass(CLSID_TestBag));
}

TEST(ComApartment, InitialisationIsCountedPerThread) {
  ce::RegisterComClass(CLSID_TestBag, &Bag::Create);
  std::thread([] {
    void* object = nullptr;
    // A fresh thread has not entered an apartment, so creation is refused before the registry is
    // asked.
    EXPECT_EQ(CO_E_NOTINITIALIZED,
              CoCreateInstance(CLSID_TestBag, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    EXPECT_EQ(S_OK, CoInitializeEx(0, COINIT_MULTITHREADED));
    // The second init in the same mode counts again (now 2); the mode change on the next line
    // fails and adds nothing, which the two CoUninitialize calls below, ending at zero, show.
    EXPECT_EQ(S_FALSE, CoInitializeEx(0, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(0, COINIT_APARTMENTTHREADED));
    // Another thread has its own count.
    std::thread([] { EXPECT_EQ(S_OK, CoInitializeEx(0, COINIT_APARTMENTTHREADED)); CoUninitialize(); }).join();
    CoUninitialize();
    EXPECT_TRUE(ce::ComInitializedOnThread());  // one CoInitializeEx is still open
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TestBag, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    static_cast<IUnknown*>(object)->Release();
    CoUninitialize();
    EXPECT_FALSE(ce::ComInitializedOnThread());
    CoUninitialize();  // unbalanced: harmless
    // S_OK rather than S_FALSE shows the unbalanced CoUninitialize did not leave the count below
    // zero.
    EXPECT_EQ(S_OK, CoInitializeEx(0, COINIT_MULTITHREADED));
    CoUninitialize();
  }).join();
  ce::UnregisterComClass(CLSID_TestBag);
}

// These classes are created without any RegisterComClass call in this test.
TEST_F(ComThread, BuiltInDirectShowClassesAreRegistered) {
  const struct {
    const char* label;
    const CLSID* clsid;
    const IID* iid;
  } rows[] = {
      {"filter graph", &CLSID_FilterGraph, &IID_IGraphBuilder},
      {"capture graph builder", &CLSID_CaptureGraphBuilder, &IID_ICaptureGraphBuilder2},
      {"memory allocator", &CLSID_MemoryAllocator, &IID_IMemAllocator},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, *row.iid,
                                     reinterpret_cast<void**>(&object)));
    object->Release();
  }
}

}  // namespace
