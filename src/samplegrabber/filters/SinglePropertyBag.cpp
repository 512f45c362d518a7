// SinglePropBag and the opening of the camera filter.
#include "SinglePropertyBag.h"

#include <cstring>
#include <cwchar>

#include "CameraDriver.h"
#include "Log.h"
#include "Util.h"

namespace {

// The property name the video capture filter reads to choose its camera driver.
constexpr const wchar_t* kCameraNameProperty = L"VCapName";

// The match is case-sensitive, and a null name never matches.
bool IsCameraNameProperty(LPCOLESTR name) { return name != nullptr && wcscmp(name, kCameraNameProperty) == 0; }

std::string NameText(LPCOLESTR name) { return Util::ApiStringToCp1251(name != nullptr ? name : L""); }

}  // namespace

SinglePropBag::SinglePropBag() { VariantInit(&_value); }

SinglePropBag::~SinglePropBag() { VariantClear(&_value); }

STDMETHODIMP SinglePropBag::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  // GUIDs are compared byte for byte; only the two interfaces the bag implements are given out.
  if (memcmp(&riid, &IID_IPropertyBag, sizeof(GUID)) == 0 || memcmp(&riid, &IID_IUnknown, sizeof(GUID)) == 0) {
    *ppvObject = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SinglePropBag::AddRef() { return static_cast<ULONG>(++_refCount); }

STDMETHODIMP_(ULONG) SinglePropBag::Release() { return static_cast<ULONG>(--_refCount); }

STDMETHODIMP SinglePropBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* /*pErrorLog*/) {
  if (IsCameraNameProperty(pszPropName)) {
    // Used for the log only: a value that is not a string logs as empty text.
    const wchar_t* stored = _value.vt == VT_BSTR && _value.bstrVal != nullptr ? _value.bstrVal : L"";
    LOGV("Getting prop '%s'... OK: '%s'", NameText(pszPropName), Util::ApiStringToCp1251(stored));
    // VariantCopy clears pVar before copying, so whatever the caller held in it is released.
    VariantCopy(pVar, &_value);
    return S_OK;
  }
  LOGV("Getting prop '%s'... NOVAR", NameText(pszPropName));
  return E_INVALIDARG;
}

STDMETHODIMP SinglePropBag::Write(LPCOLESTR pszPropName, VARIANT* pVar) {
  LOGV("Set prop '%s'", NameText(pszPropName));
  if (IsCameraNameProperty(pszPropName)) VariantCopy(&_value, pVar);
  return S_OK;
}

HRESULT OpenCamera(IBaseFilter** sourceFilter) {
  wchar_t cameraName[MAX_PATH];
  // The pattern is the default name; FindCameraDriver may overwrite it in this MAX_PATH buffer.
  wcscpy(cameraName, L"CAM*");
  // Leaves "CAM*" when the device manager lists no camera.
  FindCameraDriver(cameraName);
  LOGI("Camera name: '%s'", Util::ApiStringToCp1251(cameraName));

  LOGI("Configuring camera properties bag");
  VARIANT driverName;
  VariantInit(&driverName);
  driverName.vt = VT_BSTR;
  driverName.bstrVal = SysAllocString(cameraName);
  SinglePropBag propBag;
  // The bag is written before the filter exists because the filter reads its camera name from the
  // bag during Load.
  const bool written = CHECK_COM(propBag.Write(TEXT("VCapName"), &driverName));
  // The bag holds its own copy.
  VariantClear(&driverName);
  // A failed write returns the failing HRESULT that CHECK_COM recorded, before any filter is
  // created.
  if (!written) return __hares;
  LOGI("Camera properties bag configured");

  LOGI("Creating video capture filter");
  if (!CHECK_COM(CoCreateInstance(CLSID_VideoCapture, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  (void**)sourceFilter)))
    return __hares;

  // A filter that cannot be configured is returned all the same: the connection decides later
  // whether the camera works.
  IPersistPropertyBag* propertyBag = NULL;
  IPropertyBag* bag = NULL;
  CHECK_COM((*sourceFilter)->QueryInterface(IID_IPersistPropertyBag, (void**)&propertyBag));
  CHECK_COM(propBag.QueryInterface(IID_IPropertyBag, (void**)&bag));
  if (propertyBag != NULL && bag != NULL) {
    LOGI("Setting video capture filter properties");
    // Load makes the filter read "VCapName" from the bag; its result is checked and logged, but
    // OpenCamera still returns S_OK.
    CHECK_COM(propertyBag->Load(bag, NULL));
  }
  if (propertyBag != NULL) propertyBag->Release();
  // Both references go back before propBag leaves scope, since the stack bag cannot outlive this
  // function.
  if (bag != NULL) bag->Release();
  return S_OK;
}
