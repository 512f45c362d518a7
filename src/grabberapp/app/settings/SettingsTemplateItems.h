// Building blocks of the Camera, Storage and GPS page templates: pages laid out for a 480 x 640
// portrait screen (their alignControls fit them to others), ending above the OK and Cancel buttons.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/dialog.h>

namespace settings_templates {

// WS_CHILD | WS_DISABLED | WS_SYSMENU | DS_SETFONT: a page is created disabled and hidden.
inline constexpr DWORD kPageStyle = 0x48080040;
inline constexpr int kPageWidth = 480;
inline constexpr int kPageHeight = 588;

inline constexpr DWORD kLabel = WS_VISIBLE;
inline constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
inline constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
inline constexpr DWORD kCombo = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST;

inline ce::DialogItem Item(const wchar_t* cls, int id, DWORD style, int x, int y, int cx, int cy,
                           const wchar_t* text = L"") {
  ce::DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

inline ce::DialogTemplate PageTemplate() {
  ce::DialogTemplate t;
  t.style = kPageStyle;
  t.cx = kPageWidth;
  t.cy = kPageHeight;
  return t;
}

}  // namespace settings_templates
