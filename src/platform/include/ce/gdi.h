// GDI of the platform layer: device contexts, bitmaps, DIB sections, blits, pens, brushes, fonts,
// text, resource bitmaps and icons, system colours, drawn on the device screen or in memory.
//
// Every GDI object and device context is a validated handle: a stale, deleted or wrong-kind handle
// makes the call fail (0, FALSE or NULL, last error ERROR_INVALID_HANDLE) and never crashes. Handles
// may be used from several threads at once (the UI thread paints from bitmaps that streaming threads
// fill); one device context is meant to be drawn into by one thread at a time.
#pragma once

#include <ce/types.h>

#include <cstdint>

// ---- Bitmap headers (one definition shared with the DirectShow media types) ----------------
// A negative biHeight means top-down rows; positive means the first row in memory is the bottom one.
// With BI_BITFIELDS the three colour masks (red, green, blue) follow the header as DWORDs.
#include <ce/bitmapinfo.h>

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

#define LF_FACESIZE 32
typedef struct tagLOGFONTW {
  LONG lfHeight;  // > 0 cell height, < 0 character height (em size), 0 the default size
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

// ---- Constants -----------------------------------------------------------------------------
// Raster operations are cast values so that checked conditions print them as the device does.
#define SRCCOPY (DWORD)0x00CC0020
#define PATCOPY (DWORD)0x00F00021
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062

#define DIB_RGB_COLORS 0
#define OBJ_BITMAP 7

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define COLORRES 108

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

// Font weights, character sets and qualities. NONANTIALIASED and the default qualities draw
// two-level ink; ANTIALIASED and CLEARTYPE draw grey-level (anti-aliased) ink.
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define RUSSIAN_CHARSET 204
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define CLEARTYPE_COMPAT_QUALITY 6

// DrawText formats. DT_VCENTER and DT_BOTTOM act only together with DT_SINGLELINE.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
// A line too wide for the rectangle ends in "..."; with DT_WORDBREAK the lines past the
// rectangle's height are dropped and the last one shown ends in "..." (a rectangle of no width or
// height holds any).
#define DT_END_ELLIPSIS 0x00008000

// System colour indexes carry the device's index flag; GetSysColor accepts them with or without it.
#define SYS_COLOR_INDEX_FLAG 0x40000000
#define COLOR_SCROLLBAR (0 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BACKGROUND (1 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVECAPTION (2 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTION (3 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENU (4 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOW (5 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWFRAME (6 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENUTEXT (7 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWTEXT (8 | SYS_COLOR_INDEX_FLAG)
#define COLOR_CAPTIONTEXT (9 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVEBORDER (10 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVEBORDER (11 | SYS_COLOR_INDEX_FLAG)
#define COLOR_APPWORKSPACE (12 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHT (13 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHTTEXT (14 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNFACE (15 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNSHADOW (16 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRAYTEXT (17 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNTEXT (18 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTIONTEXT (19 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHIGHLIGHT (20 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DDKSHADOW (21 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DLIGHT (22 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOTEXT (23 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOBK (24 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATIC (25 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATICTEXT (26 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTACTIVECAPTION (27 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTINACTIVECAPTION (28 | SYS_COLOR_INDEX_FLAG)
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

#define CLR_INVALID 0xFFFFFFFF

// Images and resources.
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

// ---- Device contexts -----------------------------------------------------------------------
// GetDC(NULL) draws on the whole device screen; a window's DC comes from the window system.
HDC GetDC(HWND window);
// Releases a DC from GetDC: 1 when released, 0 for a DC that GetDC did not give for that window.
int ReleaseDC(HWND window, HDC hdc);
// A memory DC holding a 1 × 1 placeholder bitmap until a bitmap is selected into it.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Returns the previously selected object of the same kind; NULL on failure. A bitmap can be selected
// into one memory DC at a time and never into a screen or window DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Deleting an object that is selected into a DC fails; stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int object);
int GetDeviceCaps(HDC hdc, int index);

// ---- Bitmaps -------------------------------------------------------------------------------
// Always 16-bit RGB565 with top-down rows, whatever the DC holds.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// 16 or 32 bits per pixel; BI_RGB (16 = 5-5-5, 32 = x8-8-8-8) or BI_BITFIELDS (16: 5-6-5 or
// 5-5-5 masks; 32: 0xFF0000, 0xFF00, 0xFF). Rows are DWORD-aligned.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Copies up to bytes bytes into the bitmap's memory rows; returns the bytes copied, 0 on failure.
LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits);
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
#define GetObject GetObjectW

// Resource bitmaps and icons (see ce::RegisterBitmapResource below). A width or height of 0 takes the
// image's own size; another size scales the image (nearest pixel).
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
#define LoadBitmap LoadBitmapW
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
#define LoadImage LoadImageW
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
#define LoadIcon LoadIconW
BOOL DestroyIcon(HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags);

// ---- Drawing -------------------------------------------------------------------------------
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Nearest-pixel scaling (pixel centres). Negative extents (mirroring) are refused.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop);
// Constant-alpha source-over blend (AC_SRC_OVER, AlphaFormat 0). Fails when the source rectangle is
// not inside the source bitmap or an extent is negative.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend);
// The brush may also be a system colour index + 1.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// Draws from the current position up to, not including, (x, y) with the selected pen.
BOOL LineTo(HDC hdc, int x, int y);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
// The default background mode is OPAQUE.
int SetBkMode(HDC hdc, int mode);
DWORD GetSysColor(int index);

// ---- Fonts and text ------------------------------------------------------------------------
// Faces are found through fontconfig with Cyrillic coverage; "Verdana", "Tahoma", "Arial" and the
// empty face map to DejaVu Sans, "Courier" and "Courier New" to DejaVu Sans Mono, "System" (the
// system font, SYSTEM_FONT and DEFAULT_GUI_FONT) to DejaVu Sans Condensed.
HFONT CreateFontIndirectW(const LOGFONTW* font);
#define CreateFontIndirect CreateFontIndirectW
// count -1: text up to its terminator. Returns the height of the text (with DT_VCENTER or DT_BOTTOM
// the offset from rect->top to the bottom of the text), 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
#define DrawText DrawTextW
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32W
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
#define GetTextMetrics GetTextMetricsW

// ---- The program's image resources ---------------------------------------------------------
namespace ce {
// Registers (or replaces) bitmap resource id. The pixels are referenced, not copied: they must live
// as long as the program (images compiled into it). width × height RGB565 values, top row first.
void RegisterBitmapResource(UINT id, int width, int height, const uint16_t* rgb565);
// Adds one image of icon resource id (call once per size an icon comes in; the first is its own
// size). width × height values 0xAARRGGBB, top row first, alpha 0 transparent; referenced, not copied.
void RegisterIconResource(UINT id, int width, int height, const uint32_t* argb);
}  // namespace ce
