// The main dialog's resources: its template, the application icon, the main button icons, the
// logo, the tree images and the version text, all made in code.
#pragma once

#include <ce/gdi.h>

// OK and Cancel in the template, in dialog units: the row keeps them at least this wide and high.
inline constexpr int kRowButtonWidth = 140;
inline constexpr int kRowButtonHeight = 54;

// Registers them once for the process; later calls do nothing.
void RegisterMainDialogResources();

// The logo band drawn for a width and a height (its shapes scaled to the height); the caller owns
// the bitmap. Null for a size below 1 or when no bitmap can be made.
[[nodiscard]] HBITMAP MakeLogoBitmap(int width, int height);
