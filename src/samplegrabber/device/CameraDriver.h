// The camera driver's legacy name from the device manager, and the user's camera type.
#pragma once

#include <ce/types.h>

// Camera types: how the frame rotation treats the camera's frames.
enum CameraType {
  CT_Standard = 0,
  CT_PeltoArvisZ20 = 1,  // frames come with swapped proportions: aspect inversion needed
  CameraTypesCount = 2,
};

// Translation key and English default of each type's display name, by type value.
struct CameraTypeName {
  const char* key;
  const char* defaultText;
};
extern const CameraTypeName CameraTypeNames[CameraTypesCount];

// Copies the first camera driver's legacy name ("CAM1:") into name (260 characters) and logs every
// camera found. E_POINTER for a null buffer, E_FAIL when the device manager lists no camera.
HRESULT FindCameraDriver(wchar_t* name);

// "USR/Application/Camera.type", 0 when missing or out of range.
int GetCameraType();
// Writes the type into the user branch without saving it.
void SetCameraType(int type);
