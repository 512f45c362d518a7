// CVideoCaptureFilter: the camera behind a legacy name, persistence and camera control.
#include "CVideoCaptureFilter.h"

#include "TestCamera.h"
#include "V4l2Camera.h"

#include <ce/device.h>

#include <cwctype>
#include <new>

namespace ce {

namespace {

// The one property that Load reads and Save writes.
constexpr wchar_t kNameProperty[] = L"VCapName";
// Special name that means the first enumerated camera; Save writes it when no name was loaded.
constexpr wchar_t kFirstCamera[] = L"CAM*";

// Compares case-insensitively, character by character, with towupper; strings of different lengths
// never match.
bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

CVideoCaptureFilter::CVideoCaptureFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(NAME("Video capture"), outer, CLSID_VideoCapture, phr) {
  m_pin = new (std::nothrow) CVideoCapturePin(phr, this);
  // A failure here reaches the creator through phr, and ce::CreateCUnknownInstance deletes an
  // instance whose hr failed.
  if (m_pin == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CVideoCaptureFilter::~CVideoCaptureFilter() {
  // The pin (and its streaming thread) goes before the camera it uses.
  delete m_pin;
}

CUnknown* WINAPI CVideoCaptureFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CVideoCaptureFilter(outer, phr);
  if (filter == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return filter;
}

STDMETHODIMP CVideoCaptureFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IPersistPropertyBag) return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
  if (iid == IID_IAMCameraControl) return GetInterface(static_cast<IAMCameraControl*>(this), object);
  return CSource::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CVideoCaptureFilter::GetClassID(CLSID* classId) { return CSource::GetClassID(classId); }

STDMETHODIMP CVideoCaptureFilter::InitNew() { return S_OK; }

STDMETHODIMP CVideoCaptureFilter::Load(IPropertyBag* bag, IErrorLog* errorLog) {
  if (bag == nullptr) return E_POINTER;
  // The filter lock is taken before the camera lock, in the same order SetFormat uses on the pin.
  CAutoLock lock(&m_cStateLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (m_pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = bag->Read(kNameProperty, &value, errorLog);
  std::wstring name;
  if (SUCCEEDED(hr)) {
    // Only a non-null BSTR counts as a name; SysStringLen keeps its full length.
    if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
      name.assign(value.bstrVal, SysStringLen(value.bstrVal));
    } else {
      hr = E_INVALIDARG;
    }
  }
  // Frees the variant's string whether it was used or not; the name has already been copied out.
  VariantClear(&value);
  CAutoLock cameraLock(&m_cameraLock);
  if (FAILED(hr)) {
    m_camera.reset();
    m_name.clear();
    // Marked as bound so that Camera() does not fall back to the first camera after a failed Load.
    m_bound = true;
    m_pin->CameraChanged();
    return hr;
  }
  return Bind(name);
}

// Callers hold the camera lock. The old camera is dropped and the pin's selected format cleared
// before the lookup, so every failing path leaves no camera.
HRESULT CVideoCaptureFilter::Bind(const std::wstring& name) {
  m_camera.reset();
  m_name = name;
  m_bound = true;
  m_pin->CameraChanged();

  const std::vector<CameraDevice> cameras = EnumerateCameras();
  const CameraDevice* chosen = nullptr;
  // "CAM*" takes the first enumerated camera; any other name takes the first camera whose legacy
  // name matches it.
  if (SameName(name, kFirstCamera)) {
    if (!cameras.empty()) chosen = &cameras.front();
  } else {
    for (const CameraDevice& camera : cameras) {
      if (SameName(camera.legacyName, name)) {
        chosen = &camera;
        break;
      }
    }
  }
  if (chosen == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  if (chosen->testCamera) {
    m_camera.reset(new (std::nothrow) TestCamera());
    return m_camera ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT hr = S_OK;
  // Open reports its result through hr; m_camera receives whatever Open returns.
  m_camera = V4l2Camera::Open(chosen->devicePath, &hr);
  return hr;
}

CameraSource* CVideoCaptureFilter::Camera() {
  CAutoLock lock(&m_cameraLock);
  // Binds lazily on first use. Bind sets m_bound even when it fails, so the cameras are enumerated
  // at most once per choice.
  if (!m_bound) Bind(kFirstCamera);
  return m_camera.get();
}

STDMETHODIMP CVideoCaptureFilter::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (bag == nullptr) return E_POINTER;
  CAutoLock lock(&m_cameraLock);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(m_name.empty() ? kFirstCamera : m_name.c_str());
  // Returns before Write when the allocation fails; the variant then holds no string to free.
  if (value.bstrVal == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = bag->Write(kNameProperty, &value);
  VariantClear(&value);
  return hr;
}

STDMETHODIMP CVideoCaptureFilter::GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta,
                                           LONG* defaultValue, LONG* capsFlags) {
  if (property != CameraControl_Zoom) return E_PROP_ID_UNSUPPORTED;
  CAutoLock lock(&m_cameraLock);
  // Camera() takes the camera lock again; a critical section lets the thread that already holds it
  // enter again.
  CameraSource* camera = Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  return camera->GetZoomRange(min, max, steppingDelta, defaultValue, capsFlags);
}

STDMETHODIMP CVideoCaptureFilter::Set(LONG property, LONG value, LONG flags) {
  if (property != CameraControl_Zoom) return E_PROP_ID_UNSUPPORTED;
  CAutoLock lock(&m_cameraLock);
  CameraSource* camera = Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  return camera->SetZoom(value, flags);
}

STDMETHODIMP CVideoCaptureFilter::Get(LONG property, LONG* value, LONG* flags) {
  if (property != CameraControl_Zoom) return E_PROP_ID_UNSUPPORTED;
  CAutoLock lock(&m_cameraLock);
  CameraSource* camera = Camera();
  if (camera == nullptr) return VFW_E_NO_CAPTURE_HARDWARE;
  return camera->GetZoom(value, flags);
}

}  // namespace ce
