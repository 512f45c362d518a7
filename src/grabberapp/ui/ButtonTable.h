// Fixed tables of owner-drawn buttons with their control ids and icons: small or large icons by
// the screen size, and each button's look (colours, flat style, text placement, separator line).
#pragma once

#include "BitmapButton.h"

// One button of a dialog's table; the tables are static, one per dialog.
struct ButtonTableEntry {
  int id;          // the control id
  int smallIcon;   // icon resource of 24 x 24 pixels
  int largeIcon;   // icon resource of 48 x 48 pixels
  int flat;        // 1 for the large menu buttons, 0 for OK, Cancel and Delete
  int line;        // kNoLine, kTopLine or kBottomLine
  BitmapButton button;
};

class ButtonTable {
 public:
  enum { kNoLine = 0, kTopLine = 1, kBottomLine = 2 };

  // The large-screen flag is taken from the screen now.
  ButtonTable(ButtonTableEntry* entries, int count);
  virtual ~ButtonTable() = default;

  // Gives every entry's button its icon and look; after the buttons took over their controls.
  void Layout();

  // The smaller of the screen's width and height is above 479 pixels.
  static bool IsLargeScreen();
  // The per-channel mean of the button-highlight and button-shadow colours.
  static COLORREF SeparatorColor();

  bool m_largeScreen;
  ButtonTableEntry* m_entries;
  int m_count;
};

// The main dialog's buttons in their order (the first five are the main menu from top to bottom)
// and the settings menu's.
inline constexpr int kMainButtonCount = 8;
inline constexpr int kSettingsMenuButtonCount = 5;
extern ButtonTableEntry mainButtonTable[kMainButtonCount];
extern ButtonTableEntry settingsMenuButtonTable[kSettingsMenuButtonCount];
