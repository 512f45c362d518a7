// The device screen: an RGB565 framebuffer of the configured size and orientation, its dirty
// tracking, the presenter hook and PNG screenshots.
#include <ce/kernel.h>
#include <ce/screen.h>

#include "../gdi/Objects.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using ce::gdi::PixelFormat;
using ce::gdi::Surface;

namespace {

constexpr int kMaxSide = 8192;
constexpr SIZE kDefaultSize{480, 640};  // portrait, the size the dialogs are laid out for

struct ScreenState {
  // Guards the fields below; the pixels have the surface's own lock. Never held while a surface
  // lock is taken.
  std::mutex lock;
  SIZE natural = kDefaultSize;
  DWORD orientation = ce::screen::kOrientation0;
  DWORD start = ce::screen::kOrientation0;  // the panel's own orientation, where a reset goes back to
  std::shared_ptr<Surface> surface;
  ce::screen::Presenter presenter = nullptr;
  void* presenterContext = nullptr;
};

bool ParseSize(const char* text, SIZE* size) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text, "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  *size = SIZE{w, h};
  return true;
}

SIZE LogicalSize(SIZE natural, DWORD orientation) {
  bool quarter = orientation == ce::screen::kOrientation90 || orientation == ce::screen::kOrientation270;
  return quarter ? SIZE{natural.cy, natural.cx} : natural;
}

// The panel as it is configured, as it stands (state lock held; the size is valid). The device is
// portrait at DMDO_0, as the program's orientation settings take it: a landscape panel is that
// device turned a quarter, to DMDO_270, the orientation the program's landscape default asks for.
void PlacePanel(ScreenState& s, SIZE panel) {
  const bool landscape = panel.cx > panel.cy;
  s.natural = landscape ? SIZE{panel.cy, panel.cx} : panel;
  s.orientation = s.start = landscape ? ce::screen::kOrientation270 : ce::screen::kOrientation0;
}

// A new black framebuffer, all of it dirty (state lock held).
void Remake(ScreenState& s) {
  SIZE size = LogicalSize(s.natural, s.orientation);
  auto surface = Surface::Create(PixelFormat::Rgb565, size.cx, size.cy, size_t(size.cx) * 2, false);
  if (!surface) return;  // keep the old one
  surface->setTrackDamage(true);
  surface->addDamage(surface->bounds());
  s.surface = std::move(surface);
}

ScreenState& State() {
  // Never destroyed: DCs may still draw while other static objects go away at exit.
  static ScreenState* state = [] {
    auto* s = new ScreenState();
    SIZE panel = kDefaultSize;
    if (const char* configured = std::getenv("TROVENA_SCREEN")) {
      if (!ParseSize(configured, &panel)) {
        std::fprintf(stderr, "TROVENA_SCREEN=\"%s\" is not a size such as 800x480; using %ldx%ld\n",
                     configured, static_cast<long>(kDefaultSize.cx), static_cast<long>(kDefaultSize.cy));
        panel = kDefaultSize;
      }
    }
    PlacePanel(*s, panel);
    Remake(*s);
    return s;
  }();
  return *state;
}

std::shared_ptr<Surface> Current() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.surface;
}

}  // namespace

namespace ce::gdi {
std::shared_ptr<Surface> ScreenSurface() { return Current(); }
}  // namespace ce::gdi

namespace ce::screen {

SIZE GetSize() {
  auto surface = Current();
  return surface ? SIZE{surface->width(), surface->height()} : SIZE{0, 0};
}

SIZE GetNaturalSize() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.natural;
}

DWORD GetOrientation() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.orientation;
}

BOOL SetOrientation(DWORD orientation) {
  if (orientation != kOrientation0 && orientation != kOrientation90 &&
      orientation != kOrientation180 && orientation != kOrientation270) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (orientation == s.orientation) return TRUE;
  s.orientation = orientation;
  Remake(s);
  return TRUE;
}

BOOL SetNaturalSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.natural = SIZE{width, height};
  s.start = kOrientation0;
  Remake(s);
  return TRUE;
}

BOOL SetPanelSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  PlacePanel(s, SIZE{width, height});
  Remake(s);
  return TRUE;
}

DWORD GetStartOrientation() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.start;
}

int GetMetricScale() {
  const SIZE natural = GetNaturalSize();
  return std::max<int>(1, std::min(natural.cx, natural.cy) / 240);
}

BOOL TakeDirtyRect(RECT* dirty) {
  auto surface = Current();
  if (!surface || !dirty) return FALSE;
  std::lock_guard<std::mutex> guard(surface->lock());
  return surface->takeDamage(dirty) ? TRUE : FALSE;
}

void SetPresenter(Presenter presenter, void* context) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.presenter = presenter;
  s.presenterContext = context;
}

BOOL Present(bool force) {
  std::shared_ptr<Surface> surface;
  Presenter presenter;
  void* context;
  {
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    surface = s.surface;
    presenter = s.presenter;
    context = s.presenterContext;
  }
  if (!surface || !presenter) return FALSE;
  std::lock_guard<std::mutex> guard(surface->lock());
  Frame frame{};
  if (!surface->takeDamage(&frame.dirty)) {
    if (!force) return FALSE;
    frame.dirty = surface->bounds();
  }
  frame.pixels = reinterpret_cast<const uint16_t*>(surface->row(0));
  frame.width = surface->width();
  frame.height = surface->height();
  frame.strideBytes = static_cast<int>(surface->rowBytes());
  presenter(frame, context);
  return TRUE;
}

void CopyPixels(std::vector<uint16_t>* pixels, int* width, int* height) {
  auto surface = Current();
  if (!surface) {
    pixels->clear();
    *width = *height = 0;
    return;
  }
  std::lock_guard<std::mutex> guard(surface->lock());
  *width = surface->width();
  *height = surface->height();
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y) {
    std::memcpy(pixels->data() + static_cast<size_t>(y) * *width, surface->row(y),
                static_cast<size_t>(*width) * 2);
  }
}

BOOL WritePng(const std::string& path) {
  std::vector<uint16_t> pixels;
  int width = 0, height = 0;
  CopyPixels(&pixels, &width, &height);
  if (pixels.empty()) return FALSE;
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    COLORREF c = ce::gdi::DecodeColor(PixelFormat::Rgb565, pixels[i]);
    rgb[i * 3] = GetRValue(c);
    rgb[i * 3 + 1] = GetGValue(c);
    rgb[i * 3 + 2] = GetBValue(c);
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr)) {
    png_image_free(&image);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

}  // namespace ce::screen
