// The main dialog's template (in dialog units, drawn for a 480 x 640 portrait screen, where they are
// pixels; alignControls fits it to others)
// and its pictures, drawn here from simple shapes.
#include "MainDialogResources.h"

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/dialog.h>
#include <ce/gdi.h>
#include <ce/kernel.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "DialogTemplateItems.h"
#include "GrabberAppDlg.h"

namespace {

// ---- pictures --------------------------------------------------------------------------------

// Pixel colour of a shape at (x, y) of a size x size square, 0xAARRGGBB; 0 is transparent.
using Shape = std::function<uint32_t(int x, int y, int size)>;

// The images live as long as the program: the resources refer to them.
std::vector<std::vector<uint32_t>>& IconImages() {
  static std::vector<std::vector<uint32_t>> images;
  return images;
}

void RegisterIcon(UINT id, int size, const Shape& shape) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels[static_cast<size_t>(y) * size + x] = shape(x, y, size);
  IconImages().push_back(std::move(pixels));
  ce::RegisterIconResource(id, size, size, IconImages().back().data());
}

// Both sizes of a main button icon.
void RegisterButtonIcon(UINT smallId, UINT largeId, const Shape& shape) {
  RegisterIcon(smallId, 24, shape);
  RegisterIcon(largeId, 48, shape);
}

// Position as a fraction of the size, measured from the centre: -0.5 .. 0.5.
double Fx(int v, int size) { return (v + 0.5) / size - 0.5; }

uint32_t Disc(int x, int y, int size, double radius, uint32_t color) {
  const double dx = Fx(x, size);
  const double dy = Fx(y, size);
  return dx * dx + dy * dy <= radius * radius ? color : 0;
}

uint16_t Rgb565(uint32_t rgb) {
  return static_cast<uint16_t>((((rgb >> 16) & 0xFF) >> 3) << 11 | (((rgb >> 8) & 0xFF) >> 2) << 5 |
                               ((rgb & 0xFF) >> 3));
}

std::vector<uint16_t>& TreeImages() {
  static std::vector<uint16_t> pixels;
  return pixels;
}
std::vector<uint16_t>& LogoImage() {
  static std::vector<uint16_t> pixels;
  return pixels;
}

// Four 16 x 16 images side by side: folder, opened folder, searching, file.
void RegisterTreeImages() {
  std::vector<uint16_t>& pixels = TreeImages();
  pixels.assign(64 * 16, Rgb565(0xFFFFFF));
  auto put = [&](int image, int x, int y, uint32_t rgb) { pixels[y * 64 + image * 16 + x] = Rgb565(rgb); };
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Folders: a tab on top of a body; the opened one lighter.
      const bool tab = y >= 3 && y < 5 && x >= 1 && x < 7;
      const bool body = y >= 5 && y < 14 && x >= 1 && x < 15;
      if (tab || body) {
        put(0, x, y, 0xE0B030);
        put(1, x, y, y < 8 ? 0xF8E090 : 0xE8C050);
      }
      // Searching: an hourglass.
      const int half = y < 8 ? 7 - y : y - 8;
      if (y >= 1 && y < 15 && std::abs(x - 8) <= half + 1) put(2, x, y, 0x808080);
      // File: a page with a frame.
      if (x >= 3 && x < 13 && y >= 1 && y < 15) {
        const bool frame = x == 3 || x == 12 || y == 1 || y == 14;
        put(3, x, y, frame ? 0x404040 : 0xF0F0F0);
      }
    }
  }
  ce::RegisterBitmapResource(IDB_TREE_IMAGES, 64, 16, pixels.data());
}

// A dark band with a lens on its left and three stripes, drawn for 80 pixels high (the template's
// 80 units at the scale its units are pixels) and scaled to the height asked for; the template's is
// 474 wide and the dialog draws it again for a wider screen.
constexpr int kLogoWidth = 474;
constexpr int kLogoHeight = 80;
void DrawLogo(int width, int height, std::vector<uint16_t>& pixels) {
  pixels.assign(static_cast<size_t>(width) * height, 0);
  const double k = static_cast<double>(height) / kLogoHeight;
  const double centre = 40 * k;
  const int stripesBegin = static_cast<int>(90 * k + 0.5);
  const int stripesEnd = width - static_cast<int>((kLogoWidth - 440) * k + 0.5);
  for (int y = 0; y < height; ++y) {
    // The row of the 80-pixel band this row shows.
    const int row = y * kLogoHeight / height;
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0x182848 + (static_cast<uint32_t>(row) / 8) * 0x010102;
      const double dx = x - centre;
      const double dy = y - centre;
      const double d2 = dx * dx + dy * dy;
      if (d2 <= 28 * 28 * k * k) rgb = 0xC0C8D0;
      if (d2 <= 20 * 20 * k * k) rgb = 0x202020;
      if (d2 <= 9 * 9 * k * k) rgb = 0xD02020;
      const bool stripe = row == 26 || row == 27 || row == 40 || row == 41 || row == 54 || row == 55;
      if (x >= stripesBegin && x < stripesEnd && stripe) rgb = 0x6080B0;
      pixels[static_cast<size_t>(y) * width + x] = Rgb565(rgb);
    }
  }
}

void RegisterLogo() {
  std::vector<uint16_t>& pixels = LogoImage();
  DrawLogo(kLogoWidth, kLogoHeight, pixels);
  ce::RegisterBitmapResource(IDB_LOGO, kLogoWidth, kLogoHeight, pixels.data());
}

void RegisterIcons() {
  // The application: a red lens in a grey ring.
  const Shape app = [](int x, int y, int size) {
    if (uint32_t c = Disc(x, y, size, 0.18, 0xFFD02020)) return c;
    if (uint32_t c = Disc(x, y, size, 0.3, 0xFF202020)) return c;
    return Disc(x, y, size, 0.45, 0xFFA0A8B0);
  };
  RegisterIcon(IDR_MAINFRAME, 32, app);
  RegisterIcon(IDR_MAINFRAME, 16, app);

  // Record: a red dot.
  RegisterButtonIcon(153, 154, [](int x, int y, int size) { return Disc(x, y, size, 0.4, 0xFFD02020); });
  // Playback: a green triangle pointing right.
  RegisterButtonIcon(165, 166, [](int x, int y, int size) -> uint32_t {
    const double fx = Fx(x, size) + 0.5;
    const double fy = Fx(y, size);
    return fx >= 0.15 && std::abs(fy) <= (0.85 - fx) * 0.6 ? 0xFF20A040 : 0;
  });
  // Settings: a grey ring with four teeth.
  RegisterButtonIcon(172, 173, [](int x, int y, int size) -> uint32_t {
    const double dx = Fx(x, size);
    const double dy = Fx(y, size);
    const double r = std::sqrt(dx * dx + dy * dy);
    const bool tooth = (std::abs(dx) < 0.08 || std::abs(dy) < 0.08) && r <= 0.46;
    return (r <= 0.34 && r >= 0.14) || tooth ? 0xFF707880 : 0;
  });
  // About: a blue disc with a white bar.
  RegisterButtonIcon(161, 162, [](int x, int y, int size) -> uint32_t {
    const double dx = Fx(x, size);
    const double dy = Fx(y, size);
    if (std::abs(dx) < 0.06 && dy > -0.25 && dy < 0.25 && !(dy > -0.15 && dy < -0.08)) return 0xFFFFFFFF;
    return Disc(x, y, size, 0.42, 0xFF2050C0);
  });
  // Exit: a brown door.
  RegisterButtonIcon(163, 164, [](int x, int y, int size) -> uint32_t {
    const double dx = Fx(x, size);
    const double dy = Fx(y, size);
    if (dx > 0.1 && dx < 0.16 && std::abs(dy) < 0.04) return 0xFFF0D020;
    return std::abs(dx) <= 0.25 && std::abs(dy) <= 0.42 ? 0xFF805020 : 0;
  });
  // OK: a green tick, a short stroke down to its foot and a long one up to the right.
  const Shape tick = [](int x, int y, int size) -> uint32_t {
    const double fx = Fx(x, size);
    const double fy = Fx(y, size);
    const bool left = fx >= -0.35 && fx <= -0.1 && std::abs(fy - (0.2 + (fx + 0.1))) < 0.08;
    const bool right = fx >= -0.1 && fx <= 0.38 && std::abs(fy - (0.2 - (fx + 0.1) * 1.05)) < 0.08;
    return left || right ? 0xFF20A040 : 0;
  };
  RegisterButtonIcon(155, 160, tick);
  // Cancel: a red cross.
  RegisterButtonIcon(157, 156, [](int x, int y, int size) -> uint32_t {
    const double fx = Fx(x, size);
    const double fy = Fx(y, size);
    const bool cross = std::abs(fx) <= 0.35 && (std::abs(fx - fy) < 0.09 || std::abs(fx + fy) < 0.09);
    return cross ? 0xFFD02020 : 0;
  });
  // Delete: a grey bin.
  RegisterButtonIcon(159, 158, [](int x, int y, int size) -> uint32_t {
    const double fx = Fx(x, size);
    const double fy = Fx(y, size);
    if (fy >= -0.36 && fy < -0.28 && std::abs(fx) <= 0.32) return 0xFF505050;
    return fy >= -0.24 && fy <= 0.4 && std::abs(fx) <= 0.24 - (fy + 0.24) * 0.1 ? 0xFF808890 : 0;
  });
}

// ---- the template ----------------------------------------------------------------------------

void RegisterTemplate() {
  using template_items::Item;
  ce::DialogTemplate t;
  // In dialog units, which are pixels on the 480 x 640 screen it is drawn for and grow with the font.
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.cx = 480;
  t.cy = 640;
  t.caption = L"Trovena";
  const DWORD visible = WS_VISIBLE;
  const DWORD button = visible | WS_TABSTOP | BS_PUSHBUTTON;
  t.items = {
      Item(L"STATIC", IDC_LOGO, visible | SS_BITMAP, 3, 3, kLogoWidth, kLogoHeight, L"#184"),
      Item(L"BUTTON", IDC_BUTTON_RECORD, button | WS_GROUP, 3, 92, 474, 80, L"Record"),
      Item(L"BUTTON", IDC_BUTTON_PLAYBACK, button, 3, 182, 474, 80, L"Playback"),
      Item(L"BUTTON", IDC_BUTTON_SETTINGS, button, 3, 272, 474, 80, L"Settings"),
      Item(L"BUTTON", IDC_BUTTON_ABOUT, button, 3, 362, 474, 80, L"About"),
      Item(L"BUTTON", IDC_BUTTON_EXIT, WS_TABSTOP | BS_PUSHBUTTON, 3, 452, 474, 80, L"Exit"),
      Item(L"LISTBOX", IDC_LIST_RECORDS, visible | WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 3,
           86, 474, 494),
      Item(L"STATIC", IDC_STATIC_TREE, visible, 3, 86, 474, 30, L"Select folder:"),
      Item(WC_TREEVIEW, IDC_TREE,
           visible | WS_TABSTOP | WS_GROUP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
               TVS_SHOWSELALWAYS,
           3, 119, 474, 461),
      Item(L"STATIC", IDC_STATIC_CONVERT, visible | SS_CENTER, 40, 280, 400, 30, L"Converting..."),
      Item(PROGRESS_CLASS, IDC_PROGRESS_CONVERT, visible | WS_BORDER, 40, 320, 400, 30),
      Item(L"STATIC", IDC_STATIC_ABOUT, visible | SS_CENTER, 20, 200, 440, 200, L"About"),
      Item(L"BUTTON", IDC_BUTTON_OK, visible | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 3, 583, kRowButtonWidth,
           kRowButtonHeight, L"OK"),
      Item(L"BUTTON", IDC_BUTTON_DELETE, button, 146, 583, 188, kRowButtonHeight, L"Delete"),
      Item(L"BUTTON", IDC_BUTTON_CANCEL, button, 337, 583, kRowButtonWidth, kRowButtonHeight, L"Cancel"),
      Item(L"STATIC", IDC_PAGE_PLACEHOLDER, WS_DISABLED, 0, 0, 480, 640),
  };
  ce::RegisterDialogTemplate(IDD_GRABBERAPP_DIALOG, t);
}

}  // namespace

HBITMAP MakeLogoBitmap(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  std::vector<uint16_t> pixels;
  DrawLogo(width, height, pixels);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (bitmap) SetBitmapBits(bitmap, static_cast<DWORD>(pixels.size() * sizeof(uint16_t)), pixels.data());
  return bitmap;
}

void RegisterMainDialogResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIcons();
    RegisterTreeImages();
    RegisterLogo();
    ce::RegisterString(IDS_VERSION, L"v.2.3.2");
  });
  // Templates may be removed by tests: this one is registered on every call.
  RegisterTemplate();
}
