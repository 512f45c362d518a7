// A window's whole text, for measuring captions and labels by all of their characters.
#pragma once

#include <ce/user.h>

#include <algorithm>
#include <string>

inline std::wstring WholeWindowText(HWND window) {
  std::wstring text(static_cast<size_t>(std::max(0, ::GetWindowTextLengthW(window))) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}
