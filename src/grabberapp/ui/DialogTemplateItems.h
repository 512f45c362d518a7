// The one building block of the dialog templates made in code (the main dialog, the settings
// pages, the widgets' tests): a control of a template.
#pragma once

#include <ce/dialog.h>

namespace template_items {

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

}  // namespace template_items
