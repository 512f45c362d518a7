// SinglePropBag: the one property it answers, its interface table and its reference count; and
// OpenCamera against the platform's capture filter on the test camera.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LogCapture.h"
#include "SinglePropertyBag.h"

namespace {

// A VARIANT that clears itself.
struct Variant : VARIANT {
  // VariantInit sets vt to VT_EMPTY, so the destructor's VariantClear is valid even when nothing
  // was ever stored.
  Variant() { VariantInit(this); }
  // Delegates to the default constructor first so the VARIANT is initialised before the BSTR goes
  // in; that BSTR is then freed by VariantClear in the destructor.
  explicit Variant(const wchar_t* text) : Variant() {
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
  ~Variant() { VariantClear(this); }
  // Yields the BSTR text only when vt is VT_BSTR and the pointer is non-null; any other content
  // gives the marker text, so a bad read fails the comparison instead of dereferencing null.
  std::wstring Text() const { return vt == VT_BSTR && bstrVal != nullptr ? bstrVal : L"(not text)"; }
};

// The name is written once and read back under four spellings; only the exact spelling "VCapName"
// is answered, so the lookup is case-sensitive and every other name gets E_INVALIDARG.
TEST(SinglePropBagTest, ReadAnswersOnlyTheCameraNameInExactCase) {
  LogCapture log;
  SinglePropBag bag;
  Variant name(L"CAM1:");
  EXPECT_EQ(S_OK, bag.Write(L"VCapName", &name));
  // log.last() holds only the latest logged line, so each check on it has to come straight after
  // the call it covers.
  EXPECT_EQ("    Set prop 'VCapName'", log.last());

  struct Row {
    const char* label;
    const wchar_t* property;
    HRESULT result;
    const char* logged;
  } rows[] = {
      {"the one property", L"VCapName", S_OK, "    Getting prop 'VCapName'... OK: 'CAM1:'"},
      {"lower case", L"vcapname", E_INVALIDARG, "    Getting prop 'vcapname'... NOVAR"},
      {"upper case", L"VCAPNAME", E_INVALIDARG, "    Getting prop 'VCAPNAME'... NOVAR"},
      {"another property", L"FriendlyName", E_INVALIDARG, "    Getting prop 'FriendlyName'... NOVAR"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Seeding the VARIANT with VT_I4 42 lets the refused rows prove that Read leaves the caller's
    // value as it was.
    Variant value;
    value.vt = VT_I4;
    value.lVal = 42;
    EXPECT_EQ(row.result, bag.Read(row.property, &value, nullptr));
    EXPECT_EQ(row.logged, log.last());
    if (row.result == S_OK) {
      EXPECT_EQ(L"CAM1:", value.Text());
    } else {
      EXPECT_EQ(VT_I4, value.vt);  // untouched
      EXPECT_EQ(42, value.lVal);
    }
  }
}

// Writes to other names still return S_OK and are logged, but only "VCapName" is kept, and a later
// write replaces the earlier value.
TEST(SinglePropBagTest, WriteKeepsACopyOfTheCameraNameOnly) {
  LogCapture log;
  SinglePropBag bag;
  Variant first(L"CAM1:"), other(L"ignored"), second(L"CAM2:");
  EXPECT_EQ(S_OK, bag.Write(L"VCapName", &first));
  EXPECT_EQ(S_OK, bag.Write(L"Other", &other));
  EXPECT_EQ("    Set prop 'Other'", log.last());
  // This frees the caller's BSTR; the read below still gives "CAM1:", so Write must hold its own
  // copy rather than the caller's pointer.
  VariantClear(&first);  // the bag holds its own copy

  Variant read;
  ASSERT_EQ(S_OK, bag.Read(L"VCapName", &read, nullptr));
  EXPECT_EQ(L"CAM1:", read.Text());

  EXPECT_EQ(S_OK, bag.Write(L"VCapName", &second));
  Variant replaced;
  ASSERT_EQ(S_OK, bag.Read(L"VCapName", &replaced, nullptr));
  EXPECT_EQ(L"CAM2:", replaced.Text());
}

// Both accepted IIDs must hand back the object's IPropertyBag base; refused IIDs must give
// E_NOINTERFACE and write nullptr.
TEST(SinglePropBagTest, InterfaceTableAndCount) {
  SinglePropBag bag;
  struct Row {
    const char* label;
    const IID& iid;
    HRESULT result;
  } rows[] = {
      {"IPropertyBag", IID_IPropertyBag, S_OK},
      {"IUnknown", IID_IUnknown, S_OK},
      {"IPersist", IID_IPersist, E_NOINTERFACE},
      {"IPersistPropertyBag", IID_IPersistPropertyBag, E_NOINTERFACE},
      {"IBaseFilter", IID_IBaseFilter, E_NOINTERFACE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A non-null seed catches a refusal that forgets to clear the out-pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(row.result, bag.QueryInterface(row.iid, &object));
    EXPECT_EQ(row.result == S_OK ? static_cast<void*>(static_cast<IPropertyBag*>(&bag)) : nullptr, object);
  }
  // No reference was counted by the answers above.
  EXPECT_EQ(1u, bag.AddRef());
  EXPECT_EQ(2u, bag.AddRef());
  EXPECT_EQ(1u, bag.Release());
  // The bag lives on this test's stack, so a count of zero must not delete it.
  EXPECT_EQ(0u, bag.Release());  // and nothing is freed
}

// The expected log gives the order OpenCamera follows: find the camera, write its name into the
// bag, create the capture filter, and then the filter reads the name back through the bag's Read.
TEST(OpenCameraTest, ConfiguresTheCaptureFilterWithTheFirstCamera) {
  setenv("TROVENA_CAMERA", "test", 1);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    LogCapture log;
    IBaseFilter* camera = nullptr;
    ASSERT_EQ(S_OK, OpenCamera(&camera));
    ASSERT_NE(nullptr, camera);
    const std::vector<std::string> expected = {
        "+++ Camera found: 'CAM1:'",
        "+++ Camera name: 'CAM1:'",
        "+++ Configuring camera properties bag",
        "    Set prop 'VCapName'",
        "+++ Camera properties bag configured",
        "+++ Creating video capture filter",
        "+++ Setting video capture filter properties",
        "    Getting prop 'VCapName'... OK: 'CAM1:'",
    };
    EXPECT_EQ(expected, log.messages());

    // Bound to the test camera: its formats can be asked before the filter joins a graph.
    IPin* pin = nullptr;
    ce::ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, camera->EnumPins(pins.Receive()));
    ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    // The reference that Next returned is handed to Adopt rather than released by hand; As then
    // asks that pin for IAMStreamConfig.
    ce::ComPtr<IAMStreamConfig> config = ce::ComPtr<IPin>::Adopt(pin).As<IAMStreamConfig>(IID_IAMStreamConfig);
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    EXPECT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_GT(count, 0);
    // The test owns the reference OpenCamera returned and gives it up here, while COM is still
    // initialised.
    camera->Release();
  }
  CoUninitialize();
}

}  // namespace
