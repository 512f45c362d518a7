// Display orientation and frame rotation: turns the screen to the user's orientation and back,
// and rotates, stretches and flips camera frames so that the picture is upright.
#pragma once

#include <ce/types.h>

#include <vector>

// Quarter turns of a display orientation: DMDO_0/90/180/270 give 0, 1, 2, 3; any other value is
// an assertion and counts as 0.
int GetAngleValue(DWORD orientation);

class AutoRotator {
 public:
  // The screen orientation (UI thread). The saved orientation is one process-wide value.
  static void SaveScreenRotation();
  // Turns the screen to "USR/Application/Rotation.screen"; true when the orientation changed.
  static bool ApplyScreenRotation();
  // Turns the screen back to the saved orientation.
  static void RestoreScreenRotation();

  // The frame decisions, taken afresh from the display orientation and the settings at every
  // call (streaming threads).
  static bool IsRotationNeeded();
  // The frames out of Rotate have width and height swapped against the camera's.
  static bool IsFrameTransposed();
  // The camera's frames come with swapped proportions (camera type 1).
  static bool IsAspectInversionNeeded();

  // Rotates, stretches and flips one frame of packed pixels ((bitsPerPixel + 7) / 8 bytes each,
  // rows without gaps); afterwards output points to the result (the frame itself when no step
  // applied). The buffers are the rotator's own and are reused from frame to frame.
  bool Rotate(BYTE* frame, int width, int height, int bitsPerPixel);

  BYTE* output = nullptr;

 private:
  std::vector<BYTE> rotationBuffer;
  std::vector<BYTE> aspectBuffer;
  std::vector<BYTE> flipBuffer;
};
