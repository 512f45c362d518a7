// The program's bitmap and icon resources: registration, LoadBitmap, LoadImage, icons.
#include <ce/kernel.h>

#include "Objects.h"
#include "Raster.h"

#include <cstring>
#include <unordered_map>
#include <vector>

using namespace ce::gdi;

namespace ce::gdi {
HBITMAP AddBitmap(std::shared_ptr<Surface> surface, bool dibSection);
}

namespace {

// The tables store only a pointer to the pixels, which are never copied at registration, so the
// data must outlive every later load.
struct BitmapResource {
  int width;
  int height;
  const uint16_t* pixels;
};
struct IconImage {
  int width;
  int height;
  const uint32_t* pixels;
};

// Guards both tables; resources register at start-up, loads come from any thread.
std::mutex g_resourceLock;
std::unordered_map<UINT, BitmapResource> g_bitmaps;
std::unordered_map<UINT, std::vector<IconImage>> g_icons;

constexpr int kDefaultIconSize = 32;  // the device's icon metric

// Accepts an integer resource or "#" followed by decimal digits: "#123" gives 123, while "#",
// "#12a" and "#70000" are rejected.
bool ResourceId(LPCWSTR name, UINT* id) {
  if (IS_INTRESOURCE(name)) {
    *id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name && name[0] == L'#') {  // "#123" names resource 123
    wchar_t* end = nullptr;
    unsigned long v = std::wcstoul(name + 1, &end, 10);
    if (end != name + 1 && *end == 0 && v <= 0xFFFF) {
      *id = static_cast<UINT>(v);
      return true;
    }
  }
  return false;
}

HBITMAP LoadBitmapResource(LPCWSTR name, int width, int height) {
  UINT id;
  BitmapResource res{};
  {
    std::lock_guard<std::mutex> guard(g_resourceLock);
    auto it = ResourceId(name, &id) ? g_bitmaps.find(id) : g_bitmaps.end();
    if (it == g_bitmaps.end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    res = it->second;
  }
  if (width == 0) width = res.width;
  if (height == 0) height = res.height;
  auto surface = Surface::Create(PixelFormat::Rgb565, width, height, size_t(width) * 2, false);
  if (surface) {
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(surface->row(y));
      // Nearest-pixel scaling by integer division: a 4-pixel-wide resource loaded at width 8 reads
      // source columns 0, 0, 1, 1, 2, 2, 3, 3.
      const uint16_t* from = res.pixels + static_cast<size_t>(y * res.height / height) * res.width;
      for (int x = 0; x < width; ++x) row[x] = from[x * res.width / width];
    }
  }
  return AddBitmap(std::move(surface), false);
}

HICON LoadIconResource(LPCWSTR name, int width, int height) {
  UINT id;
  IconImage image{};
  {
    std::lock_guard<std::mutex> guard(g_resourceLock);
    auto it = ResourceId(name, &id) ? g_icons.find(id) : g_icons.end();
    if (it == g_icons.end() || it->second.empty()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    const auto& images = it->second;
    image = images.front();
    if (width != 0 || height != 0) {
      // The exact size, else the smallest larger one, else the largest.
      int w = width ? width : height, h = height ? height : width;
      auto covers = [&](const IconImage& i) { return i.width >= w && i.height >= h; };
      auto area = [](const IconImage& i) { return i.width * i.height; };
      const IconImage* best = &images.front();
      for (const auto& i : images) {
        if (i.width == w && i.height == h) {
          best = &i;
          break;
        }
        // Example: with images of 16, 32 and 48 pixels, a request for 24 picks 32, the smallest
        // that covers it, and a request for 64 picks 48, the largest.
        if (covers(i) ? (!covers(*best) || area(i) < area(*best))
                      : (!covers(*best) && area(i) > area(*best))) {
          best = &i;
        }
      }
      image = *best;
      width = w;
      height = h;
    }
  }
  auto icon = std::make_shared<Icon>();
  // width is 0 here only when no size was requested, since a sized request always sets both
  // dimensions; the icon then borrows the registered pixels.
  if (width == 0 || (width == image.width && height == image.height)) {
    icon->width = image.width;
    icon->height = image.height;
    icon->argb = image.pixels;
  } else {
    // The scaled copy is the only pixel memory an icon owns; nothrow turns a failed allocation
    // into ERROR_NOT_ENOUGH_MEMORY instead of an exception.
    icon->scaled.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!icon->scaled) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        icon->scaled[static_cast<size_t>(y) * width + x] =
            image.pixels[static_cast<size_t>(y * image.height / height) * image.width +
                         x * image.width / width];
      }
    }
    icon->width = width;
    icon->height = height;
    icon->argb = icon->scaled.get();
  }
  return reinterpret_cast<HICON>(Registry::Get().Add(icon));
}

}  // namespace

namespace ce {

void RegisterBitmapResource(UINT id, int width, int height, const uint16_t* rgb565) {
  // Invalid arguments are ignored without an error; registering the same id again replaces the
  // earlier bitmap.
  if (width <= 0 || height <= 0 || !rgb565) return;
  std::lock_guard<std::mutex> guard(g_resourceLock);
  g_bitmaps[id] = BitmapResource{width, height, rgb565};
}

void RegisterIconResource(UINT id, int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || !argb) return;
  std::lock_guard<std::mutex> guard(g_resourceLock);
  auto& images = g_icons[id];
  // An image of the same size replaces the earlier one; otherwise it is appended, and the first
  // one registered is used when no size is asked for.
  for (auto& i : images) {
    if (i.width == width && i.height == height) {
      i.pixels = argb;
      return;
    }
  }
  images.push_back(IconImage{width, height, argb});
}

}  // namespace ce

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return LoadBitmapResource(name, 0, 0); }

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  if (width < 0 || height < 0 || width > 4096 || height > 4096) {
    SetInvalidParameter();
    return nullptr;
  }
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) return LoadBitmapResource(name, width, height);
  if (type == IMAGE_ICON) {
    // LR_DEFAULTSIZE fills only the zero dimensions with the 32-pixel default; a size given
    // explicitly is kept.
    if (flags & LR_DEFAULTSIZE) {
      if (width == 0) width = kDefaultIconSize;
      if (height == 0) height = kDefaultIconSize;
    }
    return LoadIconResource(name, width, height);
  }
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return LoadIconResource(name, kDefaultIconSize, kDefaultIconSize);
}

BOOL DestroyIcon(HICON icon) {
  auto& reg = Registry::Get();
  // doomed is declared before the guard, so it is destroyed after the mutex is released, and an
  // icon's scaled pixels are freed outside the registry lock. A DrawIconEx still holding its own
  // reference keeps the icon alive.
  std::shared_ptr<Object> doomed;
  std::lock_guard<std::mutex> guard(reg.mutex());
  doomed = reg.FindLocked<Icon>(icon, Kind::Icon);
  if (!doomed) {
    SetInvalidHandle();
    return FALSE;
  }
  reg.RemoveLocked(icon);
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags) {
  DcState state;
  if (!Snapshot(hdc, &state)) return FALSE;
  std::shared_ptr<Icon> icon;
  {
    auto& reg = Registry::Get();
    std::lock_guard<std::mutex> guard(reg.mutex());
    icon = reg.FindLocked<Icon>(handle, Kind::Icon);
  }
  if (!icon) {
    SetInvalidHandle();
    return FALSE;
  }
  if (!(flags & DI_NORMAL) || width < 0 || height < 0) {
    SetInvalidParameter();
    return FALSE;
  }
  if (width == 0) width = icon->width;
  if (height == 0) height = icon->height;
  // FillRect takes its own locks, so the background is filled before the surface lock below is
  // held.
  if (flickerFreeBrush) {
    RECT r{x, y, x + width, y + height};
    if (!FillRect(hdc, &r, flickerFreeBrush)) return FALSE;
  }
  Target& t = state.target;
  SurfaceLock lock(*t.surface);
  // The position moves into surface coordinates by the target's offset; DI_MASK makes the image's
  // alpha blend it, and without it the pixels are copied opaque.
  raster::DrawArgb(*t.surface, t.clip, x + t.ox, y + t.oy, width, height, icon->argb, icon->width,
                   icon->height, (flags & DI_MASK) != 0);
  return TRUE;
}
