// Shared pieces of the GPS panel tests: a picture to draw the panel on, NMEA sentences for a
// pseudo-terminal receiver, and text probes that compare the panel with the panel font's own ink.
#pragma once

#include <GpsPanel.h>
#include <ce/gdi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "GdiProbe.h"

// "$<body>*<checksum>\r\n".
inline std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Waits for something the GPS thread does; false after 30 s.
template <class F>
bool WaitFor(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The size DrawText gives the text in the panel font (lines at '\n').
inline SIZE TextSize(const std::wstring& text) {
  ProbeDc scratch(4, 4, 16);
  if (gpsFont) SelectObject(scratch.dc(), gpsFont);
  RECT r{0, 0, 0, 0};
  DrawTextW(scratch.dc(), text.c_str(), -1, &r, DT_EXPANDTABS | DT_CALCRECT);
  return SIZE{r.right, r.bottom};
}

// True when the picture at (x, y) holds the text exactly as the panel font draws it, white on
// black, by itself.
inline ::testing::AssertionResult ShowsText(const ProbeDc& picture, int x, int y,
                                            const std::wstring& text) {
  const SIZE size = TextSize(text);
  ProbeDc alone(size.cx, size.cy, 16);
  alone.Fill(RGB(0, 0, 0));
  if (gpsFont) SelectObject(alone.dc(), gpsFont);
  SetTextColor(alone.dc(), RGB(255, 255, 255));
  SetBkMode(alone.dc(), TRANSPARENT);
  RECT r{0, 0, size.cx, size.cy};
  DrawTextW(alone.dc(), text.c_str(), -1, &r, DT_EXPANDTABS);
  int ink = 0;
  for (int j = 0; j < size.cy; ++j)
    for (int i = 0; i < size.cx; ++i) {
      const COLORREF want = alone.At(i, j);
      ink += want != RGB(0, 0, 0);
      if (picture.At(x + i, y + j) != want)
        return ::testing::AssertionFailure() << "'" << std::string(text.begin(), text.end())
                                             << "' differs at (" << x + i << ", " << y + j << ")";
    }
  if (ink == 0) return ::testing::AssertionFailure() << "the text has no ink";
  return ::testing::AssertionSuccess();
}

// True when no pixel of the rectangle is brighter than black (no text there).
inline bool Blank(const ProbeDc& picture, RECT r) { return picture.CountNot(RGB(0, 0, 0), r) == 0; }
