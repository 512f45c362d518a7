// The icons of the message boxes (MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION,
// MB_ICONASTERISK), drawn from simple shapes.
#pragma once

#include <ce/dialog.h>
#include <ce/gdi.h>

namespace ce::dialog {

// Whether the box type asks for one of the four icons.
[[nodiscard]] bool HasBoxIcon(UINT type);
// Draws the type's icon filling the square; nothing for a type without one.
void DrawBoxIcon(HDC dc, UINT type, const RECT& square);

}  // namespace ce::dialog
