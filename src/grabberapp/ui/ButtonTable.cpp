// Button tables: icon choice by screen size and the buttons' look; the program's two tables.
#include "ButtonTable.h"

#include <algorithm>

// Each trailing {} default-constructs the entry's BitmapButton. The button takes over its dialog
// control later, when the dialog subclasses it.
ButtonTableEntry mainButtonTable[kMainButtonCount] = {
    {1000, 153, 154, 1, ButtonTable::kBottomLine, {}},  // Record Video
    {1001, 165, 166, 1, ButtonTable::kBottomLine, {}},  // Playback Video
    {1004, 172, 173, 1, ButtonTable::kBottomLine, {}},  // Settings
    {1002, 161, 162, 1, ButtonTable::kBottomLine, {}},  // About
    {1005, 163, 164, 1, ButtonTable::kNoLine, {}},      // Exit
    {1008, 155, 160, 0, ButtonTable::kNoLine, {}},      // OK
    {1007, 157, 156, 0, ButtonTable::kNoLine, {}},      // Cancel
    {1012, 159, 158, 0, ButtonTable::kNoLine, {}},      // Delete
};

ButtonTableEntry settingsMenuButtonTable[kSettingsMenuButtonCount] = {
    {1046, 176, 177, 1, ButtonTable::kBottomLine, {}},  // Common Settings
    {1047, 174, 175, 1, ButtonTable::kBottomLine, {}},  // Camera Settings
    {1048, 182, 183, 1, ButtonTable::kBottomLine, {}},  // Video Settings
    {1049, 180, 181, 1, ButtonTable::kBottomLine, {}},  // Storage Settings
    {1050, 178, 179, 1, ButtonTable::kNoLine, {}},      // GPS Settings
};

ButtonTable::ButtonTable(ButtonTableEntry* entries, int count)
    : m_largeScreen(IsLargeScreen()), m_entries(entries), m_count(count) {}

bool ButtonTable::IsLargeScreen() {
  HDC screen = ::GetDC(nullptr);
  const int width = ::GetDeviceCaps(screen, HORZRES);
  const int height = ::GetDeviceCaps(screen, VERTRES);
  ::ReleaseDC(nullptr, screen);
  // The smaller side must be at least 480 pixels. A 480x640 screen uses the large icons, and a
  // 240x320 screen the small ones.
  return std::min(width, height) > 479;
}

COLORREF ButtonTable::SeparatorColor() {
  const DWORD light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  const DWORD shadow = ::GetSysColor(COLOR_BTNSHADOW);
  DWORD mean = 0;
  // Each of the four bytes is averaged on its own. For example, channel values 255 and 128 give
  // 191.
  for (int shift = 0; shift < 32; shift += 8) {
    const DWORD sum = ((light >> shift) & 0xFF) + ((shadow >> shift) & 0xFF);
    mean |= (sum / 2) << shift;
  }
  return mean;
}

void ButtonTable::Layout() {
  // This size only places the icon. DrawIconEx draws the icon at its own size.
  const DWORD size = m_largeScreen ? 48 : 24;
  for (int i = 0; i < m_count; ++i) {
    ButtonTableEntry& entry = m_entries[i];
    BitmapButton& button = entry.button;
    const int iconId = m_largeScreen ? entry.largeIcon : entry.smallIcon;
    HICON icon = static_cast<HICON>(
        ::LoadImageW(nullptr, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));

    button.SetColor(BitmapButtonLook::kBackHot, RGB(255, 255, 255));
    button.SetColor(BitmapButtonLook::kBackNormal, RGB(255, 255, 255));
    button.SetColor(BitmapButtonLook::kBackFocus, RGB(255, 255, 255));
    // Menu buttons are flat and left-aligned with a 10-pixel text margin. OK, Cancel and Delete
    // are framed and keep the centred, word-wrapped default format.
    if (entry.flat == 1) {
      button.SetFlat(true);
      button.SetTextMargin(10);
      button.SetTextFormat(0);  // left-aligned; the button centres it vertically itself
    } else {
      button.SetFlat(false);
    }
    // The button takes ownership of the loaded icon; a later Layout destroys the icon loaded
    // before.
    button.SetIcons(icon, size, size);
    // kNoLine sets no line; kTopLine draws along the top edge and kBottomLine along the bottom.
    if (entry.line == kTopLine || entry.line == kBottomLine) {
      button.SetLine(entry.line == kTopLine, SeparatorColor());
    }
  }
}
