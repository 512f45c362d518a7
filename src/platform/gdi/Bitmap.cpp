// Bitmaps: compatible (RGB565) bitmaps, DIB sections, bits and the BITMAP description.
#include <ce/kernel.h>

#include "Objects.h"

#include <algorithm>
#include <cstring>

using namespace ce::gdi;

namespace ce::gdi {

// The largest width or height accepted for a new bitmap.
constexpr int kMaxSide = 16384;

// Registers a bitmap over surface; nullptr (out of memory) when surface is missing.
HBITMAP AddBitmap(std::shared_ptr<Surface> surface, bool dibSection) {
  if (!surface) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->surface = std::move(surface);
  bitmap->dibSection = dibSection;
  // The registry owns the new bitmap, and its id is handed out as the HBITMAP.
  return reinterpret_cast<HBITMAP>(Registry::Get().Add(bitmap));
}

// Looks up under the registry lock; a missing handle, or one of another kind, sets the
// invalid-handle error and gives null.
std::shared_ptr<Bitmap> FindBitmap(HBITMAP handle) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto b = reg.FindLocked<Bitmap>(handle, Kind::Bitmap);
  if (!b) SetInvalidHandle();
  return b;
}

}  // namespace ce::gdi

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  {
    auto& reg = Registry::Get();
    std::lock_guard<std::mutex> guard(reg.mutex());
    // Only checks that hdc is a live DC; the lock is released before the surface is allocated.
    if (!reg.FindLocked<Dc>(hdc, Kind::Dc)) {
      SetInvalidHandle();
      return nullptr;
    }
  }
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
    SetInvalidParameter();
    return nullptr;
  }
  if (width == 0 || height == 0) width = height = 1;  // a 1 × 1 bitmap, as the device gives
  // RGB565 takes two bytes a pixel, so a row is width * 2 bytes.
  return AddBitmap(Surface::Create(PixelFormat::Rgb565, width, height, size_t(width) * 2, false),
                   false);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  // Cleared first so that every failure leaves *bits null.
  if (bits) *bits = nullptr;
  if (section) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!info || usage != DIB_RGB_COLORS) {
    SetInvalidParameter();
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A negative biHeight is a top-down DIB; its magnitude gives the size, and its sign becomes the
  // last argument to Surface::Create.
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > kMaxSide || height > kMaxSide || h.biPlanes != 1 ||
      (h.biBitCount != 16 && h.biBitCount != 32)) {
    SetInvalidParameter();
    return nullptr;
  }
  PixelFormat format;
  if (h.biCompression == BI_RGB) {
    format = h.biBitCount == 16 ? PixelFormat::Rgb555 : PixelFormat::Xrgb8888;
  } else if (h.biCompression == BI_BITFIELDS) {
    // The masks follow the 40-byte header (and sit at the same place in the larger headers).
    DWORD masks[3];
    std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER), sizeof(masks));
    // Only the exact 565 and 555 masks for 16 bits and 8-8-8 for 32 bits are taken; any other mask
    // set is refused.
    if (h.biBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
      format = PixelFormat::Rgb565;
    } else if (h.biBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
      format = PixelFormat::Rgb555;
    } else if (h.biBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
      format = PixelFormat::Xrgb8888;
    } else {
      SetInvalidParameter();
      return nullptr;
    }
  } else {
    SetInvalidParameter();
    return nullptr;
  }
  // Rows are padded to whole 32-bit words: a width of 3 at 16 bits gives (48 + 31) / 32 = 2 words,
  // or 8 bytes.
  size_t rowBytes = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  auto surface = Surface::Create(format, h.biWidth, height, rowBytes, h.biHeight > 0);
  // The memory pointer is read before the surface is moved into AddBitmap.
  void* memory = surface ? surface->memory() : nullptr;
  HBITMAP bitmap = AddBitmap(std::move(surface), true);
  // *bits is set only when a handle was made.
  if (bitmap && bits) *bits = memory;
  return bitmap;
}

LONG SetBitmapBits(HBITMAP handle, DWORD bytes, const void* bits) {
  auto bitmap = FindBitmap(handle);
  if (!bitmap) return 0;
  if (!bits) {
    SetInvalidParameter();
    return 0;
  }
  Surface& s = *bitmap->surface;
  SurfaceLock lock(s);
  // Copies at most the surface's size and returns the count copied, so extra input is ignored.
  size_t n = std::min<size_t>(bytes, s.byteSize());
  std::memcpy(s.memory(), bits, n);
  return static_cast<LONG>(n);
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto o = reg.FindLocked(object);
  if (!o) {
    SetInvalidHandle();
    return 0;
  }
  if (o->kind != Kind::Bitmap) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // A null buffer asks only for the size needed.
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto& b = static_cast<Bitmap&>(*o);
  const Surface& s = *b.surface;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = s.width();
  bm.bmHeight = s.height();
  bm.bmWidthBytes = static_cast<LONG>(s.rowBytes());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(BitsPerPixel(s.format()));
  // Only DIB sections expose their pixel memory; compatible bitmaps report null.
  bm.bmBits = b.dibSection ? b.surface->memory() : nullptr;
  std::memcpy(buffer, &bm, sizeof(bm));
  return sizeof(BITMAP);
}
