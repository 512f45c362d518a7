// The camera driver search by the camera interface class, and the camera type setting.
#include "CameraDriver.h"

#include <ce/device.h>
#include <ce/files.h>

#include <cwchar>

#include "Config.h"
#include "Log.h"
#include "Util.h"

// Indexed by camera type value, so the order must follow the CameraType values: entry 0 is the
// standard camera, entry 1 the Pelto Arvis Z20.
const CameraTypeName CameraTypeNames[CameraTypesCount] = {
    {"CameraSettings/Types/Standard", "Standard"},
    {"CameraSettings/Types/PeltoArvisZ20", "Pelto Arvis Z20"},
};

namespace {

// Owns a device search: closed once, whichever way the search ends.
class DeviceSearchHandle {
 public:
  explicit DeviceSearchHandle(HANDLE handle) : m_handle(handle) {}
  ~DeviceSearchHandle() {
    // Both NULL and INVALID_HANDLE_VALUE mean no search was opened, so only a real search handle
    // is closed.
    if (m_handle != NULL && m_handle != INVALID_HANDLE_VALUE) CHECK_API(FindClose(m_handle));
  }
  DeviceSearchHandle(const DeviceSearchHandle&) = delete;
  DeviceSearchHandle& operator=(const DeviceSearchHandle&) = delete;

 private:
  HANDLE m_handle;
};

}  // namespace

HRESULT FindCameraDriver(wchar_t* name) {
  if (!CHECK_MSG(name, "Getting camera driver name FAILED: null ptr passed")) return E_POINTER;

  DEVMGR_DEVICE_INFORMATION deviceInfo;
  memset(&deviceInfo, 0, sizeof(deviceInfo));
  deviceInfo.dwSize = sizeof(deviceInfo);
  HANDLE handle = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &deviceInfo);
  // Wrapped before the check, so a search that did open is still closed when the check fails and
  // E_FAIL returns.
  DeviceSearchHandle search(handle);
  if (!CHECK_API_MSG(handle && deviceInfo.hDevice && handle != (HANDLE)-1, "Getting camera driver name FAILED"))
    return E_FAIL;

  // At most MAX_PATH - 1 characters, then an explicit terminator, because wcsncpy leaves none when
  // the source fills the count.
  wcsncpy(name, deviceInfo.szLegacyName, MAX_PATH - 1);
  name[MAX_PATH - 1] = 0;
  // A do-while, so the device already in deviceInfo is logged before FindNextDevice overwrites it;
  // only the first name is returned.
  do {
    LOGI("Camera found: '%s'", Util::ApiStringToCp1251(deviceInfo.szLegacyName));
  } while (FindNextDevice(handle, &deviceInfo));
  return S_OK;
}

int GetCameraType() {
  const int type = GetConfigValue("USR/Application/Camera.type", 0);
  // A stored 2 or -1 fails the check and reads as 0, the standard camera.
  if (!CHECK(type < CameraTypesCount && type >= 0)) return 0;
  return type;
}

void SetCameraType(int type) {
  Config* config = Config::GetInstance();
  if (!config) return;
  // Stored as decimal text with no range check; GetCameraType clamps on reading.
  config->WriteAttribute("USR/Application/Camera", "type", Util::StringUtil::format("%d", type));
}
