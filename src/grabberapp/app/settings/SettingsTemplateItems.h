// Building blocks of the settings page templates: pages laid out for a 480 x 640 portrait screen
// (their alignControls fit them to others); all but the menu end above the OK and Cancel buttons.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/dialog.h>

#include "DialogTemplateItems.h"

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

// Rows of lists: a list's line (44 pixels on a 480-pixel screen) and a gap. A label beside a list
// starts 8 pixels lower, level with the list's text.
inline constexpr int kRowPitch = 54;

using template_items::Item;

inline ce::DialogTemplate PageTemplate(int height = kPageHeight) {
  ce::DialogTemplate t;
  t.style = kPageStyle;
  t.cx = kPageWidth;
  t.cy = height;
  return t;
}

}  // namespace settings_templates
