// The device manager's search by interface class. A search is a kernel search handle, so the one
// FindClose closes file and device searches alike.
#include <ce/device.h>
#include <ce/handles.h>

#include <atomic>
#include <cwchar>
#include <mutex>

namespace {

std::atomic<int> g_openSearches{0};

// Activation handles of the camera drivers: small fixed numbers, one per legacy name.
constexpr uintptr_t kFirstCameraDevice = 0x00020000;

class DeviceSearch : public ce::KernelObject {
 public:
  explicit DeviceSearch(std::vector<DEVMGR_DEVICE_INFORMATION> found)
      : KernelObject(ce::ObjectKind::Search), found_(std::move(found)) {
    g_openSearches.fetch_add(1);
  }
  ~DeviceSearch() override { g_openSearches.fetch_sub(1); }

  // The lock only keeps a handle shared between threads safe; a search belongs to one caller.
  bool Next(DEVMGR_DEVICE_INFORMATION& info) {
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ >= found_.size()) return false;
    info = found_[next_++];
    return true;
  }

 private:
  std::mutex lock_;  // guards next_
  const std::vector<DEVMGR_DEVICE_INFORMATION> found_;
  size_t next_ = 0;
};

void CopyName(WCHAR* to, size_t room, const std::wstring& from) {
  std::wcsncpy(to, from.c_str(), room - 1);
  to[room - 1] = 0;
}

std::vector<DEVMGR_DEVICE_INFORMATION> CameraDrivers() {
  std::vector<DEVMGR_DEVICE_INFORMATION> found;
  const std::vector<ce::CameraDevice> cameras = ce::EnumerateCameras();
  for (size_t i = 0; i < cameras.size(); ++i) {
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    info.hDevice = reinterpret_cast<HANDLE>(kFirstCameraDevice + 4 * i);
    const std::wstring& legacy = cameras[i].legacyName;
    CopyName(info.szLegacyName, DEVKEY_LEN, legacy);
    CopyName(info.szDeviceName, DEVMGR_NAME_LEN, L"$device\\" + legacy.substr(0, legacy.size() - 1));
    CopyName(info.szBusName, DEVMGR_NAME_LEN, std::wstring(cameras[i].devicePath.begin(), cameras[i].devicePath.end()));
    found.push_back(info);
  }
  return found;
}

bool ValidRecord(PDEVMGR_DEVICE_INFORMATION pdi) {
  if (pdi && pdi->dwSize == sizeof(DEVMGR_DEVICE_INFORMATION)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

HANDLE FindFirstDevice(DeviceSearchType searchType, LPCVOID pvSearchParam, PDEVMGR_DEVICE_INFORMATION pdi) {
  if (!ValidRecord(pdi)) return INVALID_HANDLE_VALUE;
  if (searchType != DeviceSearchByGuid) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  if (!pvSearchParam) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<DEVMGR_DEVICE_INFORMATION> found;
  if (*static_cast<const GUID*>(pvSearchParam) == DEVCLASS_CAMERA_GUID) found = CameraDrivers();
  if (found.empty()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<DeviceSearch>(std::move(found));
  search->Next(*pdi);
  return ce::InsertHandle(std::move(search));
}

BOOL FindNextDevice(HANDLE h, PDEVMGR_DEVICE_INFORMATION pdi) {
  // A file search behind the handle is the wrong kind: ERROR_INVALID_HANDLE, as for a closed one.
  auto search = std::dynamic_pointer_cast<DeviceSearch>(ce::ReferenceHandle(h, ce::ObjectKind::Search));
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!ValidRecord(pdi)) return FALSE;
  if (!search->Next(*pdi)) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  return TRUE;
}

namespace ce {

int OpenDeviceSearchCount() { return g_openSearches.load(); }

}  // namespace ce
