// The handle registry, stock objects and DC state snapshots.
#include "Objects.h"

#include <ce/kernel.h>
#include <ce/screen.h>

namespace ce::gdi {
namespace {

// Handle values: a serial number that is never reused, tagged with the kind, placed above every
// small integer (system colour brushes, resource ids) a caller may pass in a handle's place.
constexpr uintptr_t kHandleBase = uintptr_t(1) << 40;

// The brush and pen constructors below mark each object stock; the registry constructor is the
// only caller, adding each to the handle map and to stock_.
std::shared_ptr<Brush> MakeBrush(COLORREF color, bool hollow) {
  auto b = std::make_shared<Brush>();
  b->color = color;
  b->hollow = hollow;
  b->stock = true;
  return b;
}

std::shared_ptr<Pen> MakePen(int style, COLORREF color) {
  auto p = std::make_shared<Pen>();
  p->style = style;
  p->color = color;
  p->stock = true;
  return p;
}

// A negative lfHeight is a character height under the LOGFONT convention; followsScreen makes
// Font::Face multiply it by the screen's metric scale.
std::shared_ptr<Font> MakeSystemFont() {
  auto f = std::make_shared<Font>();
  f->log.lfHeight = -12;
  f->log.lfWeight = FW_NORMAL;
  f->log.lfCharSet = DEFAULT_CHARSET;
  const wchar_t name[] = L"System";
  // The bound counts the array including its terminating L'\0', so the copied name is
  // null-terminated.
  for (size_t i = 0; i < sizeof(name) / sizeof(name[0]); ++i) f->log.lfFaceName[i] = name[i];
  f->stock = true;
  f->followsScreen = true;
  return f;
}

}  // namespace

Registry& Registry::Get() {
  // Never destroyed: objects may still be released by other static destructors at exit.
  static Registry* registry = new Registry();
  return *registry;
}

// This runs during the first call to Get, inside the function-local static's initialisation, so no
// other thread can reach mutex_ yet and AddLocked is used without it.
Registry::Registry() {
  auto add = [this](int index, std::shared_ptr<Object> o) {
    stock_[index] = reinterpret_cast<HGDIOBJ>(AddLocked(std::move(o)));
  };
  add(WHITE_BRUSH, MakeBrush(RGB(255, 255, 255), false));
  add(LTGRAY_BRUSH, MakeBrush(RGB(192, 192, 192), false));
  add(GRAY_BRUSH, MakeBrush(RGB(128, 128, 128), false));
  add(DKGRAY_BRUSH, MakeBrush(RGB(64, 64, 64), false));
  add(BLACK_BRUSH, MakeBrush(RGB(0, 0, 0), false));
  add(NULL_BRUSH, MakeBrush(0, true));
  add(WHITE_PEN, MakePen(PS_SOLID, RGB(255, 255, 255)));
  add(BLACK_PEN, MakePen(PS_SOLID, RGB(0, 0, 0)));
  add(NULL_PEN, MakePen(PS_NULL, 0));
  systemFont_ = MakeSystemFont();
  add(SYSTEM_FONT, systemFont_);
  // DEFAULT_GUI_FONT gets its own Font with the same settings, so its handle differs from
  // SYSTEM_FONT's; only systemFont_ is the fallback that Snapshot uses.
  add(DEFAULT_GUI_FONT, MakeSystemFont());
  defaultBitmap_ = std::make_shared<Bitmap>();
  defaultBitmap_->surface = Surface::Create(PixelFormat::Rgb565, 1, 1, 2, false);
  defaultBitmap_->stock = true;
  // The default bitmap gets a handle but no stock_ slot; it is reached through
  // DefaultBitmapLocked.
  AddLocked(defaultBitmap_);
}

uintptr_t Registry::Add(std::shared_ptr<Object> object) {
  std::lock_guard<std::mutex> guard(mutex_);
  return AddLocked(std::move(object));
}

uintptr_t Registry::AddLocked(std::shared_ptr<Object> object) {
  // Example: serial 1 for a Brush (kind 3) gives 0x10000000000 | 0x10 | 3 = 0x10000000013; the
  // kind values 1 to 6 fit in the low four bits.
  uintptr_t h = kHandleBase | (static_cast<uintptr_t>(nextSerial_++) << 4) |
                static_cast<uintptr_t>(object->kind);
  object->handle = h;
  objects_.emplace(h, std::move(object));
  return h;
}

std::shared_ptr<Object> Registry::FindLocked(const void* handle) const {
  auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects_.end() ? nullptr : it->second;
}

void Registry::RemoveLocked(const void* handle) { objects_.erase(reinterpret_cast<uintptr_t>(handle)); }

HGDIOBJ Registry::Stock(int index) const {
  // Slots that no stock object filled stay nullptr from the zero initialiser.
  if (index < 0 || index >= static_cast<int>(sizeof(stock_) / sizeof(stock_[0]))) return nullptr;
  return stock_[index];
}

std::shared_ptr<Bitmap> Registry::DefaultBitmapLocked() const { return defaultBitmap_; }
std::shared_ptr<Font> Registry::SystemFontLocked() const { return systemFont_; }

std::shared_ptr<FontFace> Font::Face() {
  if (!followsScreen) {
    // call_once runs Open at most once, so if it returns nullptr this font's face stays null for
    // good.
    std::call_once(faceOnce, [this] { face = FontFace::Open(log); });
    return face;
  }
  // Example: lfHeight -12 at scale 2 opens a face with lfHeight -24. A failed open leaves face and
  // faceScale unchanged, so the next call tries again.
  const int scale = ce::screen::GetMetricScale();
  std::lock_guard<std::mutex> guard(scaledLock);
  if (faceScale != scale) {
    LOGFONTW scaled = log;
    scaled.lfHeight = log.lfHeight * scale;
    if (auto opened = FontFace::Open(scaled)) {
      face = std::move(opened);
      faceScale = scale;
    }
  }
  return face;
}

Target TargetLocked(const Dc& dc) {
  Target t;
  // A memory DC draws in the selected bitmap's own coordinates with no offset, clipped to the
  // whole bitmap; with no bitmap or no surface, t.surface stays null.
  if (dc.memory) {
    if (dc.bitmap) t.surface = dc.bitmap->surface;
    if (t.surface) t.clip = t.surface->bounds();
    return t;
  }
  t.surface = ScreenSurface();
  if (!t.surface) return t;
  t.ox = dc.origin.x;
  t.oy = dc.origin.y;
  // A GetDC(NULL) DC takes the screen's current bounds on each call, so it follows a size change.
  t.clip = dc.wholeScreen ? t.surface->bounds() : Intersect(dc.clip, t.surface->bounds());
  return t;
}

bool Snapshot(HDC hdc, DcState* state) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
  if (!dc) {
    SetInvalidHandle();
    return false;
  }
  // The copies hold shared_ptrs, so the surface, brush, pen and font stay alive after the lock is
  // released, even if their handles are deleted meanwhile.
  state->target = TargetLocked(*dc);
  state->textColor = dc->textColor;
  state->bkColor = dc->bkColor;
  state->bkMode = dc->bkMode;
  state->brush = dc->brush;
  state->pen = dc->pen;
  state->font = dc->font ? dc->font : reg.SystemFontLocked();
  // A DC without a drawing surface is reported as an invalid handle too.
  if (!state->target.surface) {
    SetInvalidHandle();
    return false;
  }
  return true;
}

SurfaceLock::SurfaceLock(Surface& a, Surface& b) : a_(a.lock()) {
  // std::mutex is not recursive, so one surface passed twice is locked once; two different
  // surfaces go through std::lock so that threads locking the same pair in opposite orders cannot
  // deadlock.
  if (&a == &b) {
    a_.lock();
  } else {
    b_ = &b.lock();
    std::lock(a_, *b_);
  }
}

void SetInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }
void SetInvalidParameter() { SetLastError(ERROR_INVALID_PARAMETER); }

}  // namespace ce::gdi
