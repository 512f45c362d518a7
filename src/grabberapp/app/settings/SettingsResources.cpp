// Templates laid out for a 480 x 640 portrait screen (the pages' alignControls fit them to others)
// and the settings menu's icons drawn from simple shapes.
#include "SettingsResources.h"

#include <ce/controls.h>
#include <ce/dialog.h>
#include <ce/gdi.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

#include "GrabberAppDlg.h"
#include "SettingsCommonDlg.h"
#include "SettingsMenuDlg.h"
#include "SettingsTemplateItems.h"
#include "SettingsVideoDlg.h"

namespace {

// ---- icons -----------------------------------------------------------------------------------

using Shape = std::function<uint32_t(double x, double y)>;  // x, y from -0.5 to 0.5

// The resources refer to the pixels: they live as long as the program.
std::list<std::vector<uint32_t>>& IconPixels() {
  // A std::list keeps each vector in its own node, so adding an icon never moves the buffers of
  // icons already registered. The function-local static is built on first use.
  static std::list<std::vector<uint32_t>> pixels;
  return pixels;
}

void RegisterIcon(UINT id, int size, const Shape& shape) {
  // The zero-filled buffer holds size*size pixels, row by row: a 24-pixel icon takes 576 values.
  std::vector<uint32_t>& pixels = IconPixels().emplace_back(static_cast<size_t>(size) * size);
  // Each pixel is sampled at its centre. For size 24, column 0 maps to 0.5/24 - 0.5 ≈ -0.479 and
  // column 23 to ≈ 0.479, so the shape sits symmetric about 0.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      pixels[static_cast<size_t>(y) * size + x] = shape((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5);
  // The pointer handed over stays valid because the buffer remains in IconPixels.
  ce::RegisterIconResource(id, size, size, pixels.data());
}

void RegisterMenuIcon(UINT smallId, UINT largeId, const Shape& shape) {
  RegisterIcon(smallId, 24, shape);
  RegisterIcon(largeId, 48, shape);
}

// In every shape the first test that matches decides the pixel, so earlier tests draw on top.
// Pixels outside all tests return 0, while each drawn colour has 0xFF in its top byte.
void RegisterIcons() {
  // Common: three slider bars.
  RegisterMenuIcon(176, 177, [](double x, double y) -> uint32_t {
    for (double row : {-0.25, 0.0, 0.25}) {
      // The bar's test comes first, so within 0.04 of a row the grey line runs across the knob.
      if (std::abs(y - row) < 0.04 && std::abs(x) < 0.4) return 0xFF606870;
      // The knobs sit at x = -0.3, 0 and 0.3 for the three rows, staggered along the bars.
      const double knob = row * 1.2;
      if (std::abs(y - row) < 0.09 && std::abs(x - knob) < 0.06) return 0xFF2060C0;
    }
    return 0;
  });
  // Camera: a body with a lens.
  RegisterMenuIcon(174, 175, [](double x, double y) -> uint32_t {
    // This is the squared distance from the lens centre, which is 0.04 off the middle in y. Inside
    // radius 0.14 is the glass, up to 0.2 a dark ring, and beyond that the body.
    const double r2 = x * x + (y - 0.04) * (y - 0.04);
    if (r2 < 0.14 * 0.14) return 0xFF80A0C0;
    if (r2 < 0.2 * 0.2) return 0xFF202020;
    if (std::abs(x) < 0.42 && y > -0.22 && y < 0.3) return 0xFF505860;
    if (std::abs(x + 0.15) < 0.1 && y > -0.3 && y <= -0.22) return 0xFF505860;
    return 0;
  });
  // Video: a film strip.
  RegisterMenuIcon(182, 183, [](double x, double y) -> uint32_t {
    if (std::abs(x) > 0.3 || std::abs(y) > 0.42) return 0;
    const bool edge = std::abs(x) > 0.2;
    // Adding 0.5 to y keeps fmod's argument non-negative, and the holes alternate every 0.07. For
    // example, y = -0.42 gives 0.08, which is past 0.07, so the pixel is dark.
    if (edge) return std::fmod(y + 0.5, 0.14) < 0.07 ? 0xFFFFFFFF : 0xFF303030;
    return std::abs(y) < 0.02 ? 0xFF303030 : 0xFFD08030;
  });
  // Storage: a memory card with a cut corner.
  RegisterMenuIcon(180, 181, [](double x, double y) -> uint32_t {
    if (std::abs(x) > 0.3 || std::abs(y) > 0.4) return 0;
    // This is the diagonal cut. At x = 0.3, y = -0.35 the test is 0.2 > 0.05, so the corner is
    // empty; at x = 0.15, y = -0.25 it is 0.05 > 0.15, which is false, so the card stays.
    if (x > 0.1 && y < -0.2 && (x - 0.1) > (y + 0.4)) return 0;
    // Contacts 0.05 wide repeat every 0.12 across the band where y < -0.22.
    if (y < -0.22 && std::fmod(x + 0.3, 0.12) < 0.05) return 0xFFE0C040;
    return 0xFF3050A0;
  });
  // GPS: a map pin.
  RegisterMenuIcon(178, 179, [](double x, double y) -> uint32_t {
    const double r2 = x * x + (y + 0.12) * (y + 0.12);
    if (r2 < 0.09 * 0.09) return 0xFFFFFFFF;
    if (r2 < 0.26 * 0.26) return 0xFF20A040;
    // The tail narrows as y grows: its half-width is 0.243 at y = -0.12 and 0 at y = 0.42.
    if (y >= -0.12 && y < 0.42 && std::abs(x) < (0.42 - y) * 0.45) return 0xFF20A040;
    return 0;
  });
}

// ---- templates -------------------------------------------------------------------------------

void RegisterTemplates() {
  using namespace settings_templates;
  // The menu covers the whole dialog; its buttons start below the main dialog's logo.
  ce::DialogTemplate menu = PageTemplate(640);
  // The buttons repeat every 90 pixels from 92, each 80 high, leaving 10-pixel gaps; the last one
  // ends at 532.
  menu.items = {
      Item(L"BUTTON", IDC_SETTINGS_COMMON, kButton | WS_GROUP, 3, 92, 474, 80, L"Common Settings"),
      Item(L"BUTTON", IDC_SETTINGS_CAMERA, kButton, 3, 182, 474, 80, L"Camera Settings"),
      Item(L"BUTTON", IDC_SETTINGS_VIDEO, kButton, 3, 272, 474, 80, L"Video Settings"),
      Item(L"BUTTON", IDC_SETTINGS_STORAGE, kButton, 3, 362, 474, 80, L"Storage Settings"),
      Item(L"BUTTON", IDC_SETTINGS_GPS, kButton, 3, 452, 474, 80, L"GPS Settings"),
  };
  ce::RegisterDialogTemplate(IDD_SETTINGS_MENU, menu);

  // The other pages end above the OK and Cancel buttons.
  ce::DialogTemplate common = PageTemplate();
  // WS_GROUP on the first radio starts their group, and WS_GROUP on the autostart check ends it,
  // so the three orientation radios form one group.
  common.items = {
      Item(L"STATIC", IDC_STATIC_ORIENT, kLabel, 10, 92, 460, 30, L"Screen Orientation:"),
      Item(L"BUTTON", IDC_RADIO_VERT_RH, kRadio | WS_TABSTOP | WS_GROUP, 24, 124, 446, 32, L"Vertical"),
      Item(L"BUTTON", IDC_RADIO_HORZ_RH, kRadio, 24, 158, 446, 32, L"Horizontal"),
      Item(L"BUTTON", IDC_RADIO_HORZ_LH, kRadio, 24, 192, 446, 32, L"Horizontal (Left-Handed)"),
      Item(L"BUTTON", IDC_CHECK_AUTORECORD, kCheck | WS_GROUP, 10, 238, 460, 32, L"Autostart Capture"),
      Item(L"BUTTON", IDC_CHECK_AUTOHIDE, kCheck, 10, 272, 460, 32, L"Autohide on Capture"),
      Item(L"BUTTON", IDC_CHECK_START_NAV, kCheck, 10, 318, 460, 32, L"Start navigation from:"),
      Item(L"BUTTON", IDC_BUTTON_NAV_PATH, kButton, 10, 352, 460, 44),
  };
  ce::RegisterDialogTemplate(IDD_SETTINGS_COMMON, common);

  ce::DialogTemplate video = PageTemplate();
  // The combos sit at 95 and 95 + 54 = 149, and their template heights include the dropped-down
  // list.
  video.items = {
      Item(L"STATIC", IDC_STATIC_FPS, kLabel, 10, 95 + 8, 220, kRowPitch - 8, L"FPS Limit:"),
      Item(WC_COMBOBOX, IDC_COMBO_FPS, kCombo, 240, 95, 230, 240),
      Item(L"STATIC", IDC_STATIC_BITRATE, kLabel, 10, 95 + kRowPitch + 8, 220, kRowPitch - 8, L"Quality:"),
      Item(WC_COMBOBOX, IDC_COMBO_BITRATE, kCombo, 240, 95 + kRowPitch, 230, 200),
      Item(L"BUTTON", IDC_CHECK_ADD_DATE, kCheck | WS_GROUP, 10, 206, 460, 32, L"Add date and time"),
      Item(L"BUTTON", IDC_CHECK_ADD_SPEED, kCheck, 10, 240, 460, 32, L"Add speed"),
      Item(L"BUTTON", IDC_CHECK_ADD_POSITION, kCheck, 10, 274, 460, 32, L"Add position"),
  };
  ce::RegisterDialogTemplate(IDD_SETTINGS_VIDEO, video);
}

}  // namespace

void RegisterSettingsResources() {
  static std::once_flag once;
  // call_once registers the icons only on the first call, even with concurrent callers, while the
  // templates below are registered on every call.
  std::call_once(once, RegisterIcons);
  RegisterTemplates();
}
