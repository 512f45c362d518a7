// The GPS intermediate driver calls: record checks, handles to GpsdDevice objects.
#include <ce/gpsapi.h>
#include <ce/handles.h>

#include "GpsdDevice.h"

namespace {

using ce::gpsapi::GpsdDevice;

// Gives null when the handle does not lead to an object of the Other kind, or when that object is
// no GpsdDevice.
std::shared_ptr<GpsdDevice> Device(HANDLE h) {
  return std::dynamic_pointer_cast<GpsdDevice>(ce::ReferenceHandle(h, ce::ObjectKind::Other));
}

}  // namespace

HANDLE GPSOpenDevice(HANDLE newLocationData, HANDLE deviceStateChange, const WCHAR* deviceName,
                     DWORD flags) {
  // Only the default device with no flags is accepted.
  if (deviceName || flags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<GpsdDevice> device = GpsdDevice::Open(newLocationData, deviceStateChange, &error);
  if (!device) {
    SetLastError(error);
    return nullptr;
  }
  return ce::InsertHandle(std::move(device));
}

DWORD GPSGetPosition(HANDLE h, GPS_POSITION* position, DWORD maximumAge, DWORD flags) {
  // The record is checked before the handle, so a bad record reports ERROR_INVALID_PARAMETER
  // whatever the handle is.
  if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize != sizeof(GPS_POSITION) ||
      flags)
    return ERROR_INVALID_PARAMETER;
  std::shared_ptr<GpsdDevice> device = Device(h);
  if (!device) return ERROR_INVALID_HANDLE;
  device->GetPosition(position, maximumAge);
  return ERROR_SUCCESS;
}

// Needs no handle, because the state is process-wide and is whatever the last device published.
DWORD GPSGetDeviceState(GPS_DEVICE* device) {
  if (!device || device->dwVersion != GPS_VERSION_1 || device->dwSize != sizeof(GPS_DEVICE))
    return ERROR_INVALID_PARAMETER;
  *device = ce::gpsapi::CurrentDeviceState();
  return ERROR_SUCCESS;
}

DWORD GPSCloseDevice(HANDLE h) {
  std::shared_ptr<GpsdDevice> device = Device(h);
  if (!device) return ERROR_INVALID_HANDLE;
  // The client thread ends before the handle goes, so no event is set after the close returns.
  device->Stop();
  // This reference is dropped before RemoveHandle so that removal can release the last one. The
  // destructor's Stop then does nothing, since call_once has already run.
  device.reset();
  if (!ce::RemoveHandle(h, ce::ObjectKind::Other)) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}
