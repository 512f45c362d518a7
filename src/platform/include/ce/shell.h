// The device shell of the platform layer: its task bar, soft input panel and panel button, the
// work area, the notification-area icons, the display orientation and the system metrics.
//
// The shell lays its windows out for the screen size (s = ce::screen::GetMetricScale(), the
// screen's smaller side / 240, at least 1): the task bar "HHTaskBar" across the top, 26 × s high, topmost and visible; the input
// panel "SipWndClass" across the bottom, 80 × s high, topmost and hidden; the panel button
// "MS_SIPBUTTON" at the bottom centre, 48 × s by 26 × s, topmost and visible. The work area is the
// screen below the task bar. A tap on the panel button shows or hides the panel. The panel is a
// numeric keypad: the digits 1 to 9 and 0 across its upper half, Backspace, Enter and the panel's
// own key that puts it away side by side below them; a tap on a key (pressed and released on it)
// is that key pressed and released on the keyboard, so it goes to the focused window as key input.
// The panel is put away by its own key, by its Enter when the focused window is a one-line edit
// that does not want Enter (no ES_MULTILINE, no ES_WANTRETURN), and by the panel button. Put away,
// it tells the focused window so with WM_SETTINGCHANGE (SPI_SETSIPINFO), queued after the keys
// typed before: an edit that is typed into then gives up the focus, so that its owner hears the
// typing end (EN_KILLFOCUS) and a tap on the edit starts it again. Notification icons sit at the
// right end of the task bar, the first one added rightmost.
#pragma once

#include <ce/device.h>
#include <ce/types.h>
#include <ce/user.h>

// ---- System metrics ------------------------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
// The logical screen (it follows the display orientation); unknown indexes give 0. The bars'
// sizes (SM_CXVSCROLL, SM_CYHSCROLL, SM_CYCAPTION, SM_CYMENU) are s times their size on a
// 240-pixel screen.
int GetSystemMetrics(int index);

// ---- Work area -----------------------------------------------------------------------------
// SystemParametersInfo itself belongs to the power model (<ce/device.h>); the shell serves these
// two actions through its handler. A null rectangle for SPI_SETWORKAREA puts back the default
// (the screen below the task bar); an empty one fails with ERROR_INVALID_PARAMETER.
#define SPI_SETWORKAREA 47
#define SPI_GETWORKAREA 48
// wParam of WM_SETTINGCHANGE when the input panel was shown or put away.
#define SPI_SETSIPINFO 224
#ifndef SPIF_UPDATEINIFILE
#define SPIF_UPDATEINIFILE 0x0001
#endif
#ifndef SPIF_SENDCHANGE
#define SPIF_SENDCHANGE 0x0002
#endif

// ---- Display orientation -------------------------------------------------------------------
#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The device's DEVMODE, 192 bytes. The name fields keep the device's 16-bit characters; the
// display settings use only dmSize, dmFields and dmDisplayOrientation.
typedef struct _devicemodeW {
  uint16_t dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  uint16_t dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmDisplayOrientation;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;
typedef DEVMODEW DEVMODE;
typedef LPDEVMODEW LPDEVMODE;
static_assert(sizeof(DEVMODEW) == 192, "DEVMODE keeps the device's size");

#define DM_DISPLAYORIENTATION 0x00800000L
#define DM_DISPLAYQUERYORIENTATION 0x01000000L

#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4

#define CDS_UPDATEREGISTRY 0x00000001
#define CDS_TEST 0x00000002
#define CDS_RESET 0x40000000

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

// With DM_DISPLAYORIENTATION: CDS_TEST writes the current orientation into dmDisplayOrientation;
// CDS_RESET (or no flag) applies dmDisplayOrientation: the logical screen turns, the shell lays
// itself out again, the work area goes back to its default, every window is invalidated and each
// top-level window gets WM_SIZE (SIZE_RESTORED, its client size; posted to windows of other
// threads). DM_DISPLAYQUERYORIENTATION with CDS_TEST gives the supported orientations as a mask
// (DMDO_90 | DMDO_180 | DMDO_270). Any other field: DISP_CHANGE_BADMODE.
LONG ChangeDisplaySettingsExW(LPCWSTR deviceName, LPDEVMODEW devMode, HWND window, DWORD flags,
                              LPVOID param);
#define ChangeDisplaySettingsEx ChangeDisplaySettingsExW

// ---- Notification area ---------------------------------------------------------------------
typedef struct _NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[64];
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;
typedef NOTIFYICONDATAW NOTIFYICONDATA;
typedef PNOTIFYICONDATAW PNOTIFYICONDATA;
// The record's size on the device (32-bit handles, 16-bit characters); cbSize may give it or
// sizeof(NOTIFYICONDATAW).
#define NOTIFYICONDATA_DEVICE_SIZE 152

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// An icon is known by (hWnd, uID). A tap on it posts uCallbackMessage to hWnd with wParam uID and
// lParam WM_LBUTTONDOWN, then WM_LBUTTONUP when the tap ends.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
#define Shell_NotifyIcon Shell_NotifyIconW

namespace ce::shell {
// Lays the shell out again for the current screen (after ce::screen::SetNaturalSize) and puts the
// default work area back.
void LayoutForScreen();
// Where the icon (hWnd, uID) sits on the screen, for scripts and tests. FALSE when it is unknown.
BOOL GetNotifyIconRect(HWND window, UINT id, RECT* rect);
// The panel's own key that puts it away; it types nothing, so it has a code beyond the virtual keys.
inline constexpr UINT kInputPanelHideKey = 0x100;
// Where the input panel's key for the virtual key ('0'..'9', VK_BACK, VK_RETURN, or
// kInputPanelHideKey) sits on the screen, for scripts and tests. FALSE for a key the panel does not
// have.
BOOL GetInputPanelKeyRect(UINT virtualKey, RECT* rect);
}  // namespace ce::shell
