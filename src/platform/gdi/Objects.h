// GDI objects behind the handles, the registry that validates handles, and a DC's drawing state.
#pragma once

#include <ce/gdi.h>

#include "FontFace.h"
#include "Surface.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace ce::gdi {

enum class Kind : uint8_t { Dc = 1, Bitmap, Brush, Pen, Font, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;
  int selectedCount = 0;  // DCs holding it (registry lock)
  uintptr_t handle = 0;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  std::shared_ptr<Surface> surface;
  bool dibSection = false;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW log{};
  // The system's stock fonts are log's size times the screen's metric scale, whichever screen is
  // set now; other fonts keep their size.
  bool followsScreen = false;
  // The FreeType face; stock fonts open it at first use.
  std::shared_ptr<FontFace> Face();
  std::shared_ptr<FontFace> face;  // guarded by faceOnce, or by scaledLock when followsScreen
  std::once_flag faceOnce;
  std::mutex scaledLock;
  int faceScale = 0;  // the scale face was opened for (scaledLock)
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  int width = 0;
  int height = 0;
  const uint32_t* argb = nullptr;  // the resource's pixels, or scaled ones below
  std::unique_ptr<uint32_t[]> scaled;
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  bool memory = true;        // memory DC (CreateCompatibleDC) or a DC on the screen
  HWND owner = nullptr;      // screen DCs: the window GetDC was given (NULL = the whole screen)
  bool wholeScreen = false;  // GetDC(NULL): follows the screen's size
  POINT origin{0, 0};        // screen DCs: logical (0, 0) in screen coordinates
  RECT clip{0, 0, 0, 0};     // screen DCs: screen coordinates
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Font> font;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{0, 0};
};

// Where a DC draws: the surface, the logical-to-surface offset, and the clip in surface coordinates.
struct Target {
  std::shared_ptr<Surface> surface;
  int ox = 0;
  int oy = 0;
  RECT clip{0, 0, 0, 0};
};

// A DC's state copied out under the registry lock, for drawing without it.
struct DcState {
  Target target;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  int bkMode = OPAQUE;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Font> font;
};

// Owns every live object; handle values are never reused, so a stale handle always fails.
class Registry {
 public:
  static Registry& Get();

  // Guards the handle map, selection counts and the DCs' state. Held only for lookups and state
  // changes, never while pixels are drawn.
  std::mutex& mutex() { return mutex_; }

  uintptr_t Add(std::shared_ptr<Object> object);  // takes the lock
  // Lock held by the caller. nullptr for an unknown handle or another kind.
  std::shared_ptr<Object> FindLocked(const void* handle) const;
  template <class T>
  std::shared_ptr<T> FindLocked(const void* handle, Kind kind) const {
    auto o = FindLocked(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
  }
  void RemoveLocked(const void* handle);

  HGDIOBJ Stock(int index) const;
  std::shared_ptr<Bitmap> DefaultBitmapLocked() const;
  std::shared_ptr<Font> SystemFontLocked() const;

 private:
  Registry();
  uintptr_t AddLocked(std::shared_ptr<Object> object);

  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
  uint64_t nextSerial_ = 1;
  HGDIOBJ stock_[18] = {};
  std::shared_ptr<Bitmap> defaultBitmap_;
  std::shared_ptr<Font> systemFont_;
};

// Fills state for hdc; FALSE (last error ERROR_INVALID_HANDLE) when hdc is no DC.
bool Snapshot(HDC hdc, DcState* state);
// The drawing target of a DC (registry lock held).
Target TargetLocked(const Dc& dc);
// The screen's current framebuffer (implemented by the screen).
std::shared_ptr<Surface> ScreenSurface();

// Locks one or two surfaces for a drawing call (the same surface only once).
class SurfaceLock {
 public:
  explicit SurfaceLock(Surface& a) : a_(a.lock()) { a_.lock(); }
  SurfaceLock(Surface& a, Surface& b);
  ~SurfaceLock() {
    a_.unlock();
    if (b_) b_->unlock();
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

 private:
  std::mutex& a_;
  std::mutex* b_ = nullptr;
};

void SetInvalidHandle();
void SetInvalidParameter();

}  // namespace ce::gdi
