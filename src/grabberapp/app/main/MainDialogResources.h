// The main dialog's resources: its template, the application icon, the main button icons, the
// logo, the tree images and the version text, all made in code.
#pragma once

// Registers them once for the process; later calls do nothing.
void RegisterMainDialogResources();
