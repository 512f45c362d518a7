// Drawing of the owner-drawn icon button and the ownership of its icons and line pens.
#include "BitmapButtonLook.h"

#include "Log.h"

namespace {

// Each side moves inward by by pixels. For example, {0,0,100,30} shrunk by 1 gives {1,1,99,29}.
RECT Shrunk(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void Offset(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  // A brush is made for each fill and deleted right after, so no GDI object is kept between
  // drawings.
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

void Line(HDC dc, HPEN pen, int x0, int y, int x1) {
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y, nullptr);
  // LineTo leaves out its end point, so the line covers x0 up to x1 - 1.
  LineTo(dc, x1, y);
  // The previous pen goes back into the DC, so the pen can later be deleted while the DC holds
  // none of it.
  if (old) SelectObject(dc, old);
}

}  // namespace

BitmapButtonLook::BitmapButtonLook() {
  // All six colours start from the system button colours, so hovered and focused look like normal
  // until SetColor changes them.
  m_colors[kBackHot] = GetSysColor(COLOR_BTNFACE);
  m_colors[kTextHot] = GetSysColor(COLOR_BTNTEXT);
  m_colors[kBackNormal] = GetSysColor(COLOR_BTNFACE);
  m_colors[kTextNormal] = GetSysColor(COLOR_BTNTEXT);
  m_colors[kBackFocus] = GetSysColor(COLOR_BTNFACE);
  m_colors[kTextFocus] = GetSysColor(COLOR_BTNTEXT);
}

BitmapButtonLook::~BitmapButtonLook() {
  DestroyIcons();
  if (m_bottomLinePen) DeleteObject(m_bottomLinePen);
  if (m_topLinePen) DeleteObject(m_topLinePen);
}

void BitmapButtonLook::DestroyIcons() {
  for (IconSlotData& slot : m_icons) {
    if (slot.icon) DestroyIcon(slot.icon);
    // Each slot is emptied after its icon is destroyed, so a later SetIcons or the destructor does
    // not destroy it twice.
    slot = IconSlotData{};
  }
}

void BitmapButtonLook::SetLine(bool top, COLORREF color) {
  if (top) {
    m_topLine = true;
    if (m_topLinePen) {
      CHECK_API(DeleteObject(m_topLinePen));
    }
    // The flag is set together with the pen; Draw draws the line only when both are present.
    m_topLinePen = CreatePen(PS_SOLID, 1, color);
  } else {
    m_bottomLine = true;
    if (m_bottomLinePen) {
      CHECK_API(DeleteObject(m_bottomLinePen));
    }
    m_bottomLinePen = CreatePen(PS_SOLID, 1, color);
  }
}

void BitmapButtonLook::SetIcons(HICON normal, DWORD width, DWORD height, HICON out, DWORD outWidth,
                                DWORD outHeight, HICON disabled, DWORD disabledWidth,
                                DWORD disabledHeight) {
  DestroyIcons();
  // A slot with no icon keeps a size of 0, whatever size was passed.
  m_icons[kIconNormal] = IconSlotData{normal, normal ? width : 0, normal ? height : 0};
  m_icons[kIconOut] = IconSlotData{out, out ? outWidth : 0, out ? outHeight : 0};
  m_icons[kIconDisabled] = IconSlotData{disabled, disabled ? disabledWidth : 0, disabled ? disabledHeight : 0};
  Repaint();
}

void BitmapButtonLook::SetColor(ColorIndex index, COLORREF color) {
  // Out-of-range indexes are ignored, so m_colors is never written outside its six entries.
  if (index < 0 || index >= kColorCount) return;
  m_colors[index] = color;
  Repaint();
}

void BitmapButtonLook::SetFlat(bool flat) {
  m_flat = flat;
  Repaint();
}

void BitmapButtonLook::SetTextFormat(UINT format) {
  m_textFormat = format;
  Repaint();
}

void BitmapButtonLook::SetTextMargin(int margin) {
  m_textMargin = margin;
  Repaint();
}

void BitmapButtonLook::DrawBackground(HDC dc, const RECT* rect) {
  COLORREF color = m_colors[kBackNormal];
  // Hovered or pressed wins over focused, and focused wins over normal.
  if (m_mouseOver || m_pressed) {
    color = m_colors[kBackHot];
  } else if (m_focused) {
    color = m_colors[kBackFocus];
  }
  FillSolid(dc, *rect, color);
}

void BitmapButtonLook::DrawBorder(HDC dc, const RECT* rect) {
  FrameSolid(dc, *rect, GetSysColor(COLOR_WINDOWFRAME));
}

void BitmapButtonLook::Draw(HDC dc, const RECT& item, const std::wstring& caption, bool selected,
                            bool focus, bool disabled) {
  // A checked check box is drawn as pressed. These three states are kept for DrawBackground,
  // DrawIcon and DrawCaption during this drawing.
  m_pressed = selected || (m_checkBox && m_checked);
  m_focused = focus;
  m_disabled = disabled;
  SetBkMode(dc, TRANSPARENT);

  // Background, frame and lines use this rectangle; icon and caption the item's own.
  RECT r = item;
  // A framed button that is focused or default gets a black 1-pixel frame. The rest is drawn
  // inside it, for example item {0,0,100,30} gives r {1,1,99,29}.
  if (!m_flat && (m_focused || m_defaultButton)) {
    FrameSolid(dc, r, RGB(0, 0, 0));
    r = Shrunk(r, 1);
  }
  DrawBackground(dc, &r);
  if (!m_flat && m_drawBorder) DrawBorder(dc, &r);
  if (m_topLine && m_topLinePen) Line(dc, m_topLinePen, r.left, r.top, r.right);
  // The bottom line sits on the last row inside r, which is r.bottom - 1.
  if (m_bottomLine && m_bottomLinePen) Line(dc, m_bottomLinePen, r.left, r.bottom - 1, r.right);

  RECT captionArea = item;
  // With a caption, DrawIcon moves the caption's left edge past the icon; without an icon, the
  // caption keeps the item's left edge.
  if (m_icons[kIconNormal].icon) DrawIcon(dc, item, !caption.empty(), &captionArea);
  // A framed button keeps its caption off the frame and the default frame on every side, and on the
  // right clear of the focus rectangle too (4 pixels in), which a caption cut short would run into.
  if (!m_flat) {
    // The left edge keeps the icon's offset and adds 2. For example, a 100-pixel-wide item at 0
    // gives a caption right edge of 95.
    captionArea = RECT{captionArea.left + 2, item.top + 2, item.right - kCaptionRightInset, item.bottom - 2};
  }
  if (!caption.empty()) DrawCaption(dc, caption, captionArea);

  if (m_focused && (!m_flat || m_drawFlatFocus)) {
    // The focus rectangle lies 3 pixels inside r. For r {1,1,99,29}, that is {4,4,96,26}.
    RECT focusRect = Shrunk(r, 3);
    DrawFocusRect(dc, &focusRect);
  }
}

void BitmapButtonLook::DrawIcon(HDC dc, const RECT& item, bool hasCaption, RECT* captionArea) const {
  int slot = kIconNormal;
  // The disabled icon goes first when there is one. The out icon is used only while idle, and the
  // normal icon is the fallback.
  if (m_disabled && m_icons[kIconDisabled].icon) {
    slot = kIconDisabled;
  } else if (!m_mouseOver && !m_pressed && m_icons[kIconOut].icon) {
    slot = kIconOut;
  }
  const IconSlotData& icon = m_icons[slot];
  const int width = static_cast<int>(icon.width);
  const int height = static_cast<int>(icon.height);
  const int itemWidth = item.right - item.left;
  const int itemHeight = item.bottom - item.top;

  // The icon is centred by its slot size. For a 100-pixel item and a 24-pixel icon, x is left +
  // 38.
  int x = item.left + (itemWidth - width) / 2;
  const int y = item.top + (itemHeight - height) / 2;
  if (hasCaption) {
    // Beside a caption, the icon sits 3 pixels from the left and the caption starts 3 pixels after
    // it. For a 24-pixel icon, that is left + 30.
    x = item.left + 3;
    captionArea->left = x + width + 3;
  }
  // A pressed push button shifts its icon one pixel down and right. A check box does not shift.
  const int shift = m_pressed && !m_checkBox ? 1 : 0;
  DrawIconEx(dc, x + shift, y + shift, icon.icon, 0, 0, 0, nullptr, DI_NORMAL);
}

void BitmapButtonLook::DrawCaption(HDC dc, const std::wstring& caption, RECT area) const {
  area.left += m_textMargin;
  // The caption shifts with the icon when pressed, so both move together.
  if (m_pressed && !m_checkBox) Offset(&area, 1, 1);
  // A caption the area does not hold is wrapped (where the format wraps) and cut with an ellipsis
  // inside it. The measured rectangle keeps the area's top-left corner and is then moved into place.
  const UINT format = m_textFormat | DT_END_ELLIPSIS;
  RECT text = area;
  DrawTextW(dc, caption.c_str(), -1, &text, format | DT_CALCRECT);
  int dx = 0;
  // Text is centred across only with DT_CENTER in the format, but it is always centred vertically.
  // For a 30-pixel area and 14-pixel text, dy is 8.
  if (m_textFormat & DT_CENTER) dx += ((area.right - area.left) - (text.right - text.left)) / 2;
  const int dy = ((area.bottom - area.top) - (text.bottom - text.top)) / 2;
  Offset(&text, dx, dy);

  if (m_disabled) {
    // Disabled text is drawn twice: in highlight colour one pixel down and right, then in shadow
    // colour on top, which gives an embossed look.
    RECT emboss = text;
    Offset(&emboss, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, caption.c_str(), -1, &emboss, format);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextW(dc, caption.c_str(), -1, &text, format);
    return;
  }
  const bool hot = m_mouseOver || m_pressed;
  // The text and back colours follow the same hovered-or-pressed test as the background.
  SetTextColor(dc, m_colors[hot ? kTextHot : kTextNormal]);
  SetBkColor(dc, m_colors[hot ? kBackHot : kBackNormal]);
  DrawTextW(dc, caption.c_str(), -1, &text, format);
}
