// CVideoCaptureFilter: the video capture filter (CLSID_VideoCapture), a source with one capture
// pin, told its camera through IPersistPropertyBag ("VCapName").
#pragma once

#include "CVideoCapturePin.h"

#include <memory>
#include <string>

namespace ce {

// Locks: the filter lock (m_cStateLock) guards the state and the connection, as in every
// source. The camera, its name and the pin's format choice are guarded by the camera lock, a leaf
// lock never held while another filter is called: type negotiation takes only it, since an
// in-place filter downstream enumerates this pin's types while holding its own lock. The camera
// changes only while the filter is stopped and its pin unconnected, so the streaming thread uses
// it without either lock.
class CVideoCaptureFilter : public CSource, public IPersistPropertyBag, public IAMCameraControl {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CVideoCaptureFilter() override;

  DECLARE_IUNKNOWN
  // Adds IPersistPropertyBag and IAMCameraControl.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP GetClassID(CLSID* classId) override;

  STDMETHODIMP InitNew() override;
  // Reads "VCapName" (a VT_BSTR) and opens that camera. The bag's error, E_INVALIDARG for a value
  // that is no text, VFW_E_NO_CAPTURE_HARDWARE for a name no camera has, or the device's error;
  // after a failure the filter has no camera (its pin offers nothing). VFW_E_NOT_STOPPED and
  // VFW_E_ALREADY_CONNECTED leave the camera as it was.
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* errorLog) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) override;

  // CameraControl_Zoom only (E_PROP_ID_UNSUPPORTED for the others).
  STDMETHODIMP GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta, LONG* defaultValue,
                        LONG* capsFlags) override;
  STDMETHODIMP Set(LONG property, LONG value, LONG flags) override;
  STDMETHODIMP Get(LONG property, LONG* value, LONG* flags) override;

  // The camera, the first one ("CAM*") when Load never named one; null after a failed Load. The
  // caller holds the camera lock while it uses the camera.
  CameraSource* Camera();
  CCritSec* CameraLock() { return &m_cameraLock; }
  // Without the lock, for the streaming thread: the camera of a connected pin.
  CameraSource* BoundCamera() const { return m_camera.get(); }

 private:
  CVideoCaptureFilter(LPUNKNOWN outer, HRESULT* phr);
  HRESULT Bind(const std::wstring& name);

  CVideoCapturePin* m_pin = nullptr;  // owned through the pin table of CSource
  CCritSec m_cameraLock;
  std::unique_ptr<CameraSource> m_camera;
  std::wstring m_name;
  bool m_bound = false;  // a camera was chosen, or the choice failed
};

}  // namespace ce
