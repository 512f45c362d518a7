// OpenCamera against stand-ins for the platform's capture filter: a filter whose configuration
// fails is still returned, a filter that cannot be made is not. This executable does not link the
// platform filters, so the stand-ins can take the capture filter's class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <ce/dshow_base.h>

#include "LogCapture.h"
#include "SinglePropertyBag.h"

namespace {

// Kind decides whether the filter answers IPersistPropertyBag.
enum class Kind { Configurable, NoPropertyBag };
// These globals are shared between each test and the filters the class factory makes, since
// CreateInstance takes no settings; SetUp resets all of them.
Kind g_kind = Kind::Configurable;
HRESULT g_loadResult = S_OK;
std::wstring g_loadedName;

// SetUp registers this class under CLSID_VideoCapture, so OpenCamera's CoCreateInstance of that
// class gets one of these.
class StandInCamera : public CBaseFilter, public IPersistPropertyBag {
 public:
  StandInCamera() : CBaseFilter(NAME("Stand-in camera"), nullptr, &m_lock, CLSID_VideoCapture) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override {
    // Only while g_kind is Configurable is IPersistPropertyBag answered; otherwise the base class
    // refuses it, which drives OpenCamera's failing QueryInterface branch.
    if (iid == IID_IPersistPropertyBag && g_kind == Kind::Configurable) {
      return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP GetClassID(CLSID* classId) override { return CBaseFilter::GetClassID(classId); }
  STDMETHODIMP InitNew() override { return S_OK; }
  // Keeps the "VCapName" text if the bag gives it as a BSTR, then returns g_loadResult whatever
  // was read, so a test can see the name and still make configuration fail.
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog*) override {
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(bag->Read(L"VCapName", &value, nullptr)) && value.vt == VT_BSTR) g_loadedName = value.bstrVal;
    VariantClear(&value);
    return g_loadResult;
  }
  STDMETHODIMP Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN, HRESULT*) { return new StandInCamera(); }

 private:
  CCritSec m_lock;
};

class OpenCameraFailureTest : public ::testing::Test {
 protected:
  // Each test starts with COM running, the class registered and the configurable, succeeding case
  // selected.
  void SetUp() override {
    setenv("TROVENA_CAMERA", "test", 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ce::RegisterComClass(CLSID_VideoCapture, &ce::CreateComInstance<&StandInCamera::CreateInstance>);
    g_kind = Kind::Configurable;
    g_loadResult = S_OK;
    g_loadedName.clear();
  }
  void TearDown() override {
    ce::UnregisterComClass(CLSID_VideoCapture);
    CoUninitialize();
  }
  // Whole-line exact match against any logged message, not a substring search.
  static bool Logged(const LogCapture& log, const std::string& line) {
    for (const std::string& message : log.messages()) {
      if (message == line) return true;
    }
    return false;
  }
};

// In every row OpenCamera returns S_OK and a filter; a row that fails configuration differs only
// in its log, which carries the failed assertion with its expression and error text.
TEST_F(OpenCameraFailureTest, FilterThatCannotBeConfiguredIsReturnedAllTheSame) {
  struct Row {
    const char* label;
    Kind kind;
    HRESULT load;
    std::string message;  // the check message, empty for none
  } rows[] = {
      {"configured", Kind::Configurable, S_OK, ""},
      {"load fails", Kind::Configurable, E_FAIL,
       "ASSERT propertyBag->Load(bag, NULL) failed: " + GetErrorText(E_FAIL) +
           ". Condition: SUCCEEDED( __hares = ( propertyBag->Load(bag, 0) ) )"},
      {"no property bag persistence", Kind::NoPropertyBag, S_OK,
       "ASSERT (*sourceFilter)->QueryInterface(IID_IPersistPropertyBag, (void**)&propertyBag) failed: " +
           GetErrorText(E_NOINTERFACE) +
           ". Condition: SUCCEEDED( __hares = ( (*sourceFilter)->QueryInterface(IID_IPersistPropertyBag, "
           "(void**)&propertyBag) ) )"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LogCapture log;
    g_kind = row.kind;
    g_loadResult = row.load;
    g_loadedName.clear();
    IBaseFilter* camera = nullptr;
    EXPECT_EQ(S_OK, OpenCamera(&camera));
    ASSERT_NE(nullptr, camera);
    camera->Release();
    // With NoPropertyBag, Load is never called, so g_loadedName stays empty from the reset above.
    EXPECT_EQ(row.kind == Kind::Configurable ? L"CAM1:" : L"", g_loadedName);
    // "Setting video capture filter properties" is logged only when the filter answered
    // IPersistPropertyBag.
    EXPECT_EQ(row.kind == Kind::Configurable, Logged(log, "+++ Setting video capture filter properties"));
    if (!row.message.empty()) {
      EXPECT_TRUE(Logged(log, row.message)) << log.text();
    }
    // An ASSERT line appears in the log exactly when the row expects a message, so the configured
    // row must log no assertion at all.
    EXPECT_EQ(!row.message.empty(), log.text().find("ASSERT") != std::string::npos);
  }
}

// With the class unregistered, CoCreateInstance fails; OpenCamera returns that result, leaves
// camera null, and its last log line is the failed assertion.
TEST_F(OpenCameraFailureTest, FilterThatCannotBeMadeEndsWithItsResult) {
  ce::UnregisterComClass(CLSID_VideoCapture);
  LogCapture log;
  IBaseFilter* camera = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, OpenCamera(&camera));
  EXPECT_EQ(nullptr, camera);
  EXPECT_EQ("ASSERT CoCreateInstance(CLSID_VideoCapture, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
            "(void**)sourceFilter) failed: " +
                GetErrorText(REGDB_E_CLASSNOTREG) +
                ". Condition: SUCCEEDED( __hares = ( CoCreateInstance(CLSID_VideoCapture, 0, CLSCTX_INPROC_SERVER, "
                "IID_IBaseFilter, (void**)sourceFilter) ) )",
            log.last());
}

}  // namespace
