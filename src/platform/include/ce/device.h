// Device services of the platform layer: the registry, the power manager and the device manager.
//
// The registry is a tree of keys with REG_DWORD and REG_SZ values kept in a text file: the path in
// TROVENA_REGISTRY, else "registry.txt" beside the executable. Every change is written through; a
// file that does not exist yet, or is not a regular file (a pipe is never waited in), gives the
// device's factory registry (the power manager's battery time-outs). Tests point it at a file of
// their own with ce::SetRegistryFile.
//
// The power manager is a model: it keeps the battery time-outs it last loaded from
// "\System\CurrentControlSet\Control\Power\Timeouts" and reloads them when the named event
// "PowerManager/ReloadActivityTimeouts" has been set (the event exists while it runs: from start-up
// until ce::StopPowerManager). Idle-timer resets, key events and device power requirements are
// recorded; ce::IsScreenKeptAwake tells a presenter whether to keep the screen saver off.
//
// The device manager lists the cameras as "CAM1:", "CAM2:"... under the camera interface class:
// the V4L2 capture devices, none when the machine has none (TROVENA_CAMERA=test lists the built-in
// test camera alone, TROVENA_CAMERA=/dev/videoN that device alone, or none when it is no camera).
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <string>
#include <vector>

// ---- Registry ------------------------------------------------------------------------------
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Key paths are separated by '\' (leading and repeated separators are ignored); key and value names
// compare without regard to case and keep the case they were created with. Only REG_DWORD (4 bytes)
// and REG_SZ (wide text, its size in bytes including the terminator) are stored; other types fail
// with ERROR_NOT_SUPPORTED. A missing key or value is ERROR_FILE_NOT_FOUND; a buffer too small for
// the value is ERROR_MORE_DATA with the needed size in *dataSize. A change that cannot be written
// to the file is undone and fails with ERROR_CANTWRITE. One that the file holds but whose folder
// cannot be synced after also fails with ERROR_CANTWRITE, and stays, as the file has it.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
#define RegOpenKeyEx RegOpenKeyExW
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM access, LPSECURITY_ATTRIBUTES attrs, PHKEY result, LPDWORD disposition);
#define RegCreateKeyEx RegCreateKeyExW
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
#define RegQueryValueEx RegQueryValueExW
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
#define RegSetValueEx RegSetValueExW
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
#define RegDeleteValue RegDeleteValueW
LONG RegCloseKey(HKEY key);

namespace ce {
// Drops the registry in memory and loads the file at the POSIX path (a missing file gives the
// factory registry). Open keys from before stay valid but no longer reach the registry.
void SetRegistryFile(const std::string& posixPath);
// The POSIX path the registry is kept in.
std::string GetRegistryFile();
}  // namespace ce

// ---- Power manager -------------------------------------------------------------------------
typedef enum _CEDEVICE_POWER_STATE {
  PwrDeviceUnspecified = -1,
  D0 = 0,
  D1 = 1,
  D2 = 2,
  D3 = 3,
  D4 = 4,
  PwrDeviceMaximum = 5
} CEDEVICE_POWER_STATE, *PCEDEVICE_POWER_STATE;

#define POWER_NAME 0x00000001
#define POWER_FORCE 0x00001000

// The device is named by pvDevice ("BKL1:"); the requirement holds until released. Failure: null
// with ERROR_INVALID_PARAMETER (no name, a state outside D0 to D4).
HANDLE SetPowerRequirement(PVOID pvDevice, CEDEVICE_POWER_STATE deviceState, ULONG deviceFlags,
                           PVOID pvSystemState, ULONG stateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not a live requirement.
DWORD ReleasePowerRequirement(HANDLE requirement);
void SystemIdleTimerReset();

#ifndef KEYEVENTF_KEYUP
#define KEYEVENTF_KEYUP 0x0002
#endif
#ifndef KEYEVENTF_SILENT
#define KEYEVENTF_SILENT 0x0004
#endif
// A synthesized key event. It counts as user activity (the idle timer restarts) and is recorded.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);

// System parameters of the power model: reads write a UINT through pvParam, sets take the value in
// uiParam (seconds). Other actions go to the handler that another area installs with
// ce::SetSystemParametersHandler; without one they fail with ERROR_INVALID_PARAMETER.
#define SPI_GETSCREENSAVETIMEOUT 14
#define SPI_SETSCREENSAVETIMEOUT 15
#define SPI_SETBATTERYIDLETIMEOUT 251
#define SPI_GETBATTERYIDLETIMEOUT 252
#define SPI_SETEXTERNALIDLETIMEOUT 253
#define SPI_GETEXTERNALIDLETIMEOUT 254
#define SPI_SETWAKEUPIDLETIMEOUT 255
#define SPI_GETWAKEUPIDLETIMEOUT 256
#ifndef SPIF_UPDATEINIFILE
#define SPIF_UPDATEINIFILE 0x0001
#endif
#ifndef SPIF_SENDCHANGE
#define SPIF_SENDCHANGE 0x0002
#endif
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
#define SystemParametersInfo SystemParametersInfoW

namespace ce {

typedef BOOL (*SystemParametersHandler)(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
// Installs the handler for the actions the power model does not own (null removes it).
void SetSystemParametersHandler(SystemParametersHandler handler);

struct PowerRequirementRecord {
  HANDLE handle;
  std::wstring device;
  CEDEVICE_POWER_STATE state;
  ULONG deviceFlags;
};

struct KeyEventRecord {
  BYTE vk;
  BYTE scan;
  DWORD flags;
};

// What the power manager holds and what it was asked, for presenters and tests.
struct PowerManagerState {
  bool running = false;
  DWORD reloads = 0;  // time-out reloads taken on the reload event
  // Battery time-outs in effect, seconds (0 = never), as last loaded from the registry.
  DWORD battUserIdle = 0;
  DWORD battSystemIdle = 0;
  DWORD battSuspend = 0;
  DWORD idleTimerResets = 0;
  std::vector<KeyEventRecord> keyEvents;
  std::vector<PowerRequirementRecord> requirements;  // held now, in the order they were set
};

// The state after taking a pending reload.
PowerManagerState GetPowerManagerState();
// True while a device power requirement for D0 is held, the user idle time-out in effect is 0, or
// the idle timer was reset (SystemIdleTimerReset, keybd_event) less than that time-out ago.
bool IsScreenKeptAwake();

// Test hooks. Stop closes the reload event (a stopped power manager has none); Start makes it again
// and loads the time-outs. ResetPowerRecord forgets the recorded resets and key events.
void StopPowerManager();
void StartPowerManager();
void ResetPowerRecord();

}  // namespace ce

// ---- Device manager ------------------------------------------------------------------------
typedef enum {
  DeviceSearchByLegacyName = 0,
  DeviceSearchByDeviceName = 1,
  DeviceSearchByBusName = 2,
  DeviceSearchByGuid = 3,
  DeviceSearchByParent = 4
} DeviceSearchType;

#define DEVKEY_LEN 6
// The device's record is 1,584 bytes; with 64-bit handles and 4-byte WCHAR the three long names are
// held to 128 characters so that the record keeps that size.
#define DEVMGR_NAME_LEN 128

typedef struct _DEVMGR_DEVICE_INFORMATION {
  DWORD dwSize;
  HANDLE hDevice;
  HANDLE hParentDevice;
  WCHAR szLegacyName[DEVKEY_LEN];
  WCHAR szDeviceKey[DEVMGR_NAME_LEN];
  WCHAR szDeviceName[DEVMGR_NAME_LEN];
  WCHAR szBusName[DEVMGR_NAME_LEN];
} DEVMGR_DEVICE_INFORMATION, *PDEVMGR_DEVICE_INFORMATION;
static_assert(sizeof(DEVMGR_DEVICE_INFORMATION) == 1584, "device information record size");

// The camera driver interface class.
DEFINE_GUID(DEVCLASS_CAMERA_GUID, 0xCB998A05, 0x122C, 0x4166, 0x84, 0x6A, 0x93, 0x3E, 0x4D, 0x7E, 0x3C, 0x86);

// Only DeviceSearchByGuid is served (others: ERROR_NOT_SUPPORTED). pdi->dwSize must be the record's
// size (else ERROR_INVALID_PARAMETER). No device of the class: INVALID_HANDLE_VALUE with
// ERROR_NO_MORE_ITEMS; the end of a search likewise. The search is closed with FindClose.
HANDLE FindFirstDevice(DeviceSearchType searchType, LPCVOID pvSearchParam, PDEVMGR_DEVICE_INFORMATION pdi);
BOOL FindNextDevice(HANDLE search, PDEVMGR_DEVICE_INFORMATION pdi);
BOOL FindClose(HANDLE search);

namespace ce {

// One camera of the machine, in the order of its legacy name.
struct CameraDevice {
  std::wstring legacyName;  // "CAM1:"
  std::string devicePath;   // "/dev/video0"; empty for the built-in test camera
  std::string card;         // the driver's card name, "Test camera" for the built-in one
  bool testCamera = false;
};

// The cameras the device manager lists (at most 9; possibly none). Shared with the video capture
// filter, which opens the device behind a legacy name.
std::vector<CameraDevice> EnumerateCameras();
// At a program's start: a TROVENA_CAMERA that gives no camera ("bogus", a missing node) is said on
// stderr then, as a bad screen size is, and not again by the listings after it while it stays so.
void CheckConfiguredCamera();

// Test hook: count >= 0 lists exactly that many test cameras ("CAM1:" ...), also none; a negative
// count goes back to the machine's cameras.
void SetTestCameraCount(int count);
// Test hook: device searches made and not closed yet.
int OpenDeviceSearchCount();

}  // namespace ce
