// The device screen inside the platform layer: the RGB565 framebuffer that GDI draws on and that the
// window system presents. Not a device interface: used by the window system, the presenters and tests.
//
// The panel comes from the environment variable TROVENA_SCREEN ("800x480", width x height as the
// panel stands), default 480x640. The device is portrait at DMDO_0: a portrait (or square) panel is
// that device at DMDO_0, a landscape one the device turned to DMDO_270, its natural (DMDO_0) size the
// panel's sides swapped. A quarter-turn orientation swaps the logical size.
#pragma once

#include <ce/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ce::screen {

// Orientation values as ChangeDisplaySettingsEx gives them (DMDO_0/90/180/270).
inline constexpr DWORD kOrientation0 = 0;
inline constexpr DWORD kOrientation90 = 1;
inline constexpr DWORD kOrientation180 = 2;
inline constexpr DWORD kOrientation270 = 4;

// The logical size in the current orientation (what GetDeviceCaps HORZRES/VERTRES report).
SIZE GetSize();
// The size with orientation DMDO_0.
SIZE GetNaturalSize();
DWORD GetOrientation();
// Applies an orientation: the logical size swaps for 90 and 270. The framebuffer is made anew at the
// new size (black) and all of it is dirty. FALSE for a value that is no orientation.
BOOL SetOrientation(DWORD orientation);
// Replaces the natural size (tests, a presenter that follows its window); keeps the orientation. The
// framebuffer is made anew (black). FALSE for a size outside 1..8192. The screen's start orientation
// becomes DMDO_0.
BOOL SetNaturalSize(int width, int height);
// The panel as TROVENA_SCREEN gives it (tests set it here): its size as it stands, in the orientation it
// starts in. The framebuffer is made anew (black). FALSE for a size outside 1..8192.
BOOL SetPanelSize(int width, int height);
// The orientation the panel starts in; ce::desktop::ResetForTests goes back to it.
DWORD GetStartOrientation();
// What the system's metrics are scaled by on this screen: its smaller side / 240 (whole pixels), at
// least 1. The shell's bars, the system font, the controls' rows, boxes and arrows and the message
// boxes are drawn at s times their size on a 240-pixel screen, so a finger hits them on any screen.
int GetMetricScale();

// Dirty tracking: the union of the screen pixels drawn since the last call. FALSE when none.
BOOL TakeDirtyRect(RECT* dirty);

// The presenter shows the framebuffer (an SDL2 window, or nothing when headless). It is called by
// Present with the framebuffer locked: it must copy the pixels out and return, and must not draw
// on the screen itself (that would wait for the lock it is called under).
struct Frame {
  const uint16_t* pixels;  // RGB565, top row first
  int width;
  int height;
  int strideBytes;
  RECT dirty;  // what changed since the previous present
};
typedef void (*Presenter)(const Frame& frame, void* context);
void SetPresenter(Presenter presenter, void* context);
// Hands the dirty part of the framebuffer to the presenter (nothing when nothing changed, unless
// force). Returns TRUE when the presenter was called.
BOOL Present(bool force = false);

// A copy of the whole framebuffer (RGB565, top row first, width × height values).
void CopyPixels(std::vector<uint16_t>* pixels, int* width, int* height);
// Writes the framebuffer as an 8-bit RGB PNG file (libpng). FALSE on failure.
BOOL WritePng(const std::string& path);

// Window DCs: a DC on the screen whose logical (0, 0) is at origin (screen coordinates) and whose
// drawing is clipped to clip (screen coordinates; the screen's bounds always apply too). owner is the
// window GetDC/ReleaseDC match against. Freed by ReleaseDC(owner, hdc). BeginPaint and GetDC(hwnd)
// are built on it.
HDC CreateWindowDC(HWND owner, POINT origin, const RECT& clip);
// Moves a window DC (the window moved or its visible part changed). FALSE for another kind of DC.
BOOL SetWindowDCGeometry(HDC hdc, POINT origin, const RECT& clip);

// GetDC(hwnd) with a window asks the window system for the window's client origin and visible
// rectangle in screen coordinates; without a provider (or when it answers false) GetDC fails with
// ERROR_INVALID_WINDOW_HANDLE. A window DC's clip is one rectangle, so what it drew may cover
// windows above the owner: ReleaseDC of every window DC (BeginPaint's too) tells `released` the
// clip, and the window system repaints what lies above there. Both are called without GDI's lock.
typedef bool (*WindowDCProvider)(HWND window, POINT* origin, RECT* clip);
typedef void (*WindowDCReleased)(HWND window, const RECT& clip);
void SetWindowDCProvider(WindowDCProvider provider, WindowDCReleased released = nullptr);

}  // namespace ce::screen
