// The screens layouts are checked on: each panel a driver may have, at each orientation the
// Common page offers. "Horizontal" and "Horizontal (Left-Handed)" give a panel the same logical
// size (its longer side across), "Vertical" the sides swapped; a 320x240 panel is the 240x320
// device, so one entry stands for both.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

struct LayoutScreen {
  std::string label;
  int width;  // the logical size, as GetDeviceCaps HORZRES and VERTRES report it
  int height;
};

inline const std::vector<LayoutScreen>& LayoutScreens() {
  static const std::vector<LayoutScreen> screens = [] {
    const struct {
      int width, height;
    } panels[] = {{240, 320}, {480, 640}, {800, 480}, {1024, 600}, {1280, 720}, {768, 1024}, {1920, 1080}};
    std::vector<LayoutScreen> all;
    for (const auto& panel : panels) {
      const int longer = std::max(panel.width, panel.height), shorter = std::min(panel.width, panel.height);
      const std::string name = std::to_string(panel.width) + "x" + std::to_string(panel.height);
      all.push_back({name + " Horizontal", longer, shorter});
      all.push_back({name + " Vertical", shorter, longer});
    }
    return all;
  }();
  return screens;
}
