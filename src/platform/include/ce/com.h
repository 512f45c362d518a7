// COM services of the platform layer: apartments, IUnknown, class registry, task memory, BSTR and
// VARIANT, property bags.
#pragma once

#include <ce/types.h>

// ---- Apartments ----------------------------------------------------------------------------
// Initialisation is counted per thread: the first CoInitializeEx on a thread returns S_OK, later
// ones S_FALSE (each must be paired with a CoUninitialize); a call asking another model than the
// thread already has returns RPC_E_CHANGED_MODE and is not counted.
enum tagCOINIT {
  COINIT_MULTITHREADED = 0,
  COINIT_APARTMENTTHREADED = 2,
  COINIT_DISABLE_OLE1DDE = 4,
  COINIT_SPEED_OVER_MEMORY = 8,
};
typedef enum tagCOINIT COINIT;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
