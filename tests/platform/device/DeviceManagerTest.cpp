// The device manager's search by interface class, and the camera list behind the camera class.
#include <ce/files.h>

#include <cstdlib>
#include <vector>

#include "DeviceTestSupport.h"

namespace {

// A zeroed record with dwSize set, in the form the device search accepts; the Rejections test
// shows that another size is refused.
DEVMGR_DEVICE_INFORMATION Record() {
  DEVMGR_DEVICE_INFORMATION info{};
  info.dwSize = sizeof info;
  return info;
}

// Every legacy name the camera class lists, closing the search.
std::vector<std::wstring> CameraNames() {
  std::vector<std::wstring> names;
  DEVMGR_DEVICE_INFORMATION info = Record();
  HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
  // When nothing matches, no handle is opened, so nothing needs closing.
  if (search == INVALID_HANDLE_VALUE) return names;
  // A do-while, because FindFirstDevice has already filled the first record.
  do {
    EXPECT_NE(info.hDevice, nullptr);
    names.push_back(info.szLegacyName);
  } while (FindNextDevice(search, &info));
  // The loop ends only when FindNextDevice fails, and that failure must be ERROR_NO_MORE_ITEMS and
  // no other error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(FindClose(search));
  return names;
}

class CameraList : public ::testing::Test {
 protected:
  // Undoes what these tests set: the count hook goes back to -1 and the camera environment
  // variable is removed, so later tests see the machine's own cameras.
  void TearDown() override {
    ce::SetTestCameraCount(-1);
    unsetenv("TROVENA_CAMERA");
  }
};

TEST_F(CameraList, TestHookCounts) {
  const struct {
    int count;
    std::vector<std::wstring> names;
  } cases[] = {
      {0, {}},
      {1, {L"CAM1:"}},
      {2, {L"CAM1:", L"CAM2:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " cameras");
    ce::SetTestCameraCount(c.count);
    EXPECT_EQ(CameraNames(), c.names);
    // CameraNames closes its search each time, so no device search stays open after it.
    EXPECT_EQ(ce::OpenDeviceSearchCount(), 0);
  }
}

TEST_F(CameraList, NoCameraFailsWithNoMoreItems) {
  ce::SetTestCameraCount(0);
  DEVMGR_DEVICE_INFORMATION info = Record();
  // With zero cameras the search cannot return a first record, so it fails instead of returning an
  // empty handle.
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
  // The failed search leaves hDevice in the record null.
  EXPECT_EQ(info.hDevice, nullptr);
}

TEST_F(CameraList, TheMachineListsItsOwnCamerasOnly) {
  // Real capture devices where the machine has them, none where it has none: the built-in test
  // camera is never a stand-in.
  std::vector<ce::CameraDevice> cameras = ce::EnumerateCameras();
  for (size_t i = 0; i < cameras.size(); ++i) {
    EXPECT_EQ(cameras[i].legacyName, L"CAM" + std::to_wstring(i + 1) + L":");
    EXPECT_FALSE(cameras[i].testCamera);
    EXPECT_FALSE(cameras[i].devicePath.empty());
  }
  // The device search lists the same number of cameras as EnumerateCameras.
  EXPECT_EQ(CameraNames().size(), cameras.size());
}

TEST_F(CameraList, TheEnvironmentPicksTheCamera) {
  const struct {
    const char* setting;
    bool testCamera;  // else none
  } rows[] = {{"test", true}, {"/dev/null", false}, {"/no/such/video0", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting);
    setenv("TROVENA_CAMERA", row.setting, 1);
    std::vector<ce::CameraDevice> cameras = ce::EnumerateCameras();
    ASSERT_EQ(cameras.size(), row.testCamera ? 1u : 0u);
    if (!row.testCamera) continue;
    EXPECT_TRUE(cameras[0].testCamera);
    EXPECT_EQ(cameras[0].legacyName, L"CAM1:");
  }
}

TEST(DeviceSearch, Rejections) {
  DEVMGR_DEVICE_INFORMATION info = Record();
  // A dwSize that does not match the record's is refused before any search starts.
  info.dwSize = 1583;
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, nullptr), INVALID_HANDLE_VALUE);

  info = Record();
  // Only the search by GUID is supported; the search by legacy name fails with
  // ERROR_NOT_SUPPORTED.
  EXPECT_EQ(FindFirstDevice(DeviceSearchByLegacyName, L"CAM*", &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, nullptr, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // An unknown class is no error in the arguments: it is a search that finds nothing, and fails
  // with ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &GUID_NULL, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
}

TEST(DeviceSearch, HandlesAreCheckedByKind) {
  ce::SetTestCameraCount(2);
  DEVMGR_DEVICE_INFORMATION info = Record();
  HANDLE search = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ce::OpenDeviceSearchCount(), 1);
  // A bad record makes FindNextDevice fail with ERROR_INVALID_PARAMETER but does not end the
  // search, so FindClose still succeeds and the open count falls to 0.
  info.dwSize = 0;
  EXPECT_FALSE(FindNextDevice(search, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(FindClose(search));
  EXPECT_EQ(ce::OpenDeviceSearchCount(), 0);
  info = Record();
  // Once closed, the handle is gone: FindNextDevice fails with ERROR_INVALID_HANDLE, and a second
  // FindClose fails.
  EXPECT_FALSE(FindNextDevice(search, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(search));

  // A file search is no device search.
  WIN32_FIND_DATAW data;
  HANDLE files = FindFirstFileW(L"\\tmp\\*", &data);
  // The file search is checked only when the folder can be listed.
  if (files != INVALID_HANDLE_VALUE) {
    EXPECT_FALSE(FindNextDevice(files, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    FindClose(files);
  }
  // A plain TEST has no TearDown, so it resets the count hook itself.
  ce::SetTestCameraCount(-1);
}

}  // namespace

// File and device searches share FindClose, so a device search handed to FindNextFile (or the
// reverse) must fail as a wrong handle instead of being read as the other kind.
TEST_F(CameraList, SearchHandlesOfTheOtherKindFail) {
  ce::SetTestCameraCount(2);
  DEVMGR_DEVICE_INFORMATION info = Record();
  HANDLE devices = FindFirstDevice(DeviceSearchByGuid, &DEVCLASS_CAMERA_GUID, &info);
  // With two cameras the device search is sure to open, so both handles exist at the same time.
  ASSERT_NE(devices, INVALID_HANDLE_VALUE);
  WIN32_FIND_DATAW data{};
  EXPECT_FALSE(FindNextFileW(devices, &data));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  HANDLE files = FindFirstFileW(L"/*", &data);
  ASSERT_NE(files, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FindNextDevice(files, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // FindClose takes either kind of handle, so each handle is closed with it.
  EXPECT_TRUE(FindClose(files));
  EXPECT_TRUE(FindClose(devices));
}
