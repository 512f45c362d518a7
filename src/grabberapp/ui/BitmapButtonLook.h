// The state and the drawing of the program's owner-drawn icon button, apart from its window:
// colours, icons, separator lines, text placement and focus, drawn into any device context.
#pragma once

#include <ce/gdi.h>
#include <ce/types.h>

#include <string>

class BitmapButtonLook {
 public:
  // The six state colours.
  enum ColorIndex {
    kBackHot = 0,    // background while hovered or pressed
    kTextHot = 1,    // text while hovered or pressed
    kBackNormal = 2, // background otherwise
    kTextNormal = 3, // text otherwise
    kBackFocus = 4,  // background while focused
    kTextFocus = 5,  // text while focused
    kColorCount = 6,
  };
  // The three icon slots.
  enum IconSlot {
    kIconNormal = 0,
    kIconOut = 1,       // while neither hovered nor pressed
    kIconDisabled = 2,
    kIconCount = 3,
  };
  struct IconSlotData {
    HICON icon = nullptr;
    DWORD width = 0;
    DWORD height = 0;
  };

  // Of a framed button, the pixels between the caption's room and the right edge: the frame, the
  // default frame and the focus rectangle, with a pixel to spare.
  static constexpr int kCaptionRightInset = 5;

  BitmapButtonLook();
  // Destroys the icons and deletes the line pens.
  virtual ~BitmapButtonLook();
  BitmapButtonLook(const BitmapButtonLook&) = delete;
  BitmapButtonLook& operator=(const BitmapButtonLook&) = delete;

  // Draws the whole button into item for a draw request whose state says selected, focus and
  // disabled; caption is the window text.
  void Draw(HDC dc, const RECT& item, const std::wstring& caption, bool selected, bool focus,
            bool disabled);

  // top true: the line along the top edge, false: along the bottom edge; a 1-pixel solid pen of
  // the colour, replacing (deleting) the pen that line had.
  void SetLine(bool top, COLORREF color);
  // Destroys the icons held before and keeps the given ones (the button owns them from now on).
  void SetIcons(HICON normal, DWORD width, DWORD height, HICON out = nullptr, DWORD outWidth = 0,
                DWORD outHeight = 0, HICON disabled = nullptr, DWORD disabledWidth = 0,
                DWORD disabledHeight = 0);
  void SetColor(ColorIndex index, COLORREF color);
  void SetFlat(bool flat);
  void SetTextFormat(UINT format);
  void SetTextMargin(int margin);

  COLORREF GetColor(ColorIndex index) const { return m_colors[index]; }
  bool IsFlat() const { return m_flat; }
  UINT GetTextFormat() const { return m_textFormat; }
  int GetTextMargin() const { return m_textMargin; }
  const IconSlotData& GetIconSlot(IconSlot slot) const { return m_icons[slot]; }
  bool IsCheckBox() const { return m_checkBox; }
  bool IsDefault() const { return m_defaultButton; }
  bool IsChecked() const { return m_checked; }
  bool IsMouseOver() const { return m_mouseOver; }
  HPEN GetLinePen(bool top) const { return top ? m_topLinePen : m_bottomLinePen; }

 protected:
  // Background of the (possibly framed and shrunk) rectangle in the state colour.
  virtual void DrawBackground(HDC dc, const RECT* rect);
  // The 1-pixel frame of a button that is not flat.
  virtual void DrawBorder(HDC dc, const RECT* rect);
  // Called after every change that shows: the window repaints (with erasing).
  virtual void Repaint() {}

  bool m_flat = true;         // no frame of its own; highlighted while the pointer is over it
  bool m_mouseOver = false;
  bool m_pressed = false;     // the state of the current drawing
  bool m_focused = false;
  bool m_disabled = false;
  bool m_defaultButton = false;
  bool m_checkBox = false;    // toggles m_checked on each click
  bool m_drawBorder = true;
  bool m_drawFlatFocus = false;
  COLORREF m_colors[kColorCount];
  UINT m_textFormat = DT_CENTER | DT_WORDBREAK;
  int m_textMargin = 0;       // added to the caption's left offset
  bool m_bottomLine = false;
  bool m_topLine = false;
  HPEN m_bottomLinePen = nullptr;
  HPEN m_topLinePen = nullptr;
  IconSlotData m_icons[kIconCount];
  HCURSOR m_cursor = nullptr; // shown while the pointer is over the button
  bool m_alwaysTrack = true;  // hover tracking also while no window of the program is active
  bool m_checked = false;
  DWORD m_buttonType = 31;    // the control's button type before the take-over
  UINT_PTR m_hoverTimer = 0;

 private:
  void DestroyIcons();
  void DrawIcon(HDC dc, const RECT& item, bool hasCaption, RECT* captionArea) const;
  void DrawCaption(HDC dc, const std::wstring& caption, RECT area) const;
};
