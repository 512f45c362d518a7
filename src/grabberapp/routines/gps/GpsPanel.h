// The GPS panel over a recording's picture, and the GPS sources that live for one recording.
//
// Everything here belongs to the UI thread: the record routine brackets a recording with EnableGPS
// and DisableGPS, the video window's painting calls DrawGPS, the display-off timer CreateGPSFont.
#pragma once

#include <ce/gdi.h>

// The panel font; made once by CreateGPSFont and kept for the rest of the process.
extern HFONT gpsFont;
// The memory DC the panel is drawn into and its bitmap; null (sizes 0) when none. Made by the
// first DrawGPS of a recording, remade only when too small, deleted by DisableGPS.
extern HDC gpsBitmapContext;
extern HBITMAP gpsBitmap;
extern int gpsBitmapWidth;
extern int gpsBitmapHeight;

// "USR/GPS/Settings.port" when none is stored (the GPS page shows the same).
inline constexpr const char kDefaultGpsPort[] = "COM2:";

// Creates the configured GPS sources ("USR/GPS.enable", ".api", ".com") and the panel font.
void EnableGPS();
// Deletes the GPS sources and the panel bitmap; the font stays.
void DisableGPS();
// Makes gpsFont from the "USR/GPS/Font" settings when it does not exist yet.
void CreateGPSFont();
// The panel font as the "USR/GPS/Font" settings describe it.
[[nodiscard]] LOGFONT GetGPSLogFont();
// Draws the panel of the chosen source onto hdc at (border, border); nothing without a source.
void DrawGPS(HDC hdc);
// Advances the trip distance of the chosen source by its speed since the last advance: at every
// panel drawing and on the video window's 1 s timer, so that a stretch without paints (hidden,
// preview off) counts at the speeds it had.
void UpdateGPSDistance();

namespace GpsPanelTesting {
// Forgets what is made or read once per process (font, width reserve, opacity) and the bitmap,
// so that each test starts as a fresh process would.
void Reset();
}  // namespace GpsPanelTesting
