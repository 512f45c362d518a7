// Device contexts: screen and memory DCs, object selection and deletion, DC attributes.
#include <ce/kernel.h>
#include <ce/screen.h>

#include "Objects.h"

#include <type_traits>
#include <utility>

using namespace ce::gdi;

namespace ce::gdi {

// Selection counts keep selected objects from being deleted (registry lock held).
static void Retain(const std::shared_ptr<Object>& o) {
  // Stock objects are never counted, so they can sit in any number of DCs at once and DeleteObject
  // returns TRUE for them without looking at a count.
  if (o && !o->stock) ++o->selectedCount;
}
// Each Release must match an earlier Retain of the same object or a default placed by NewDcLocked;
// RemoveDcLocked and SelectObject's swap are the callers.
static void Release(const std::shared_ptr<Object>& o) {
  if (o && !o->stock) --o->selectedCount;
}

// A new DC with the default objects selected (registry lock held).
std::shared_ptr<Dc> NewDcLocked(bool memory) {
  // Only memory DCs get a bitmap; a screen DC leaves the slot empty, which is why SelectObject
  // returns a null previous handle and refuses bitmaps for it.
  auto& reg = Registry::Get();
  auto dc = std::make_shared<Dc>();
  dc->memory = memory;
  if (memory) dc->bitmap = reg.DefaultBitmapLocked();
  dc->brush = reg.FindLocked<Brush>(reg.Stock(WHITE_BRUSH), Kind::Brush);
  dc->pen = reg.FindLocked<Pen>(reg.Stock(BLACK_PEN), Kind::Pen);
  dc->font = reg.SystemFontLocked();
  return dc;
}

// Drops a DC's selections and its handle (registry lock held); returns the DC to be destroyed
// after the lock is released.
std::shared_ptr<Object> RemoveDcLocked(const std::shared_ptr<Dc>& dc) {
  Release(dc->bitmap);
  Release(dc->brush);
  Release(dc->pen);
  Release(dc->font);
  // The lookup must come before RemoveLocked, because afterwards the handle no longer resolves;
  // the returned pointer keeps the DC alive past its registry entry.
  auto keep = Registry::Get().FindLocked(reinterpret_cast<void*>(dc->handle));
  Registry::Get().RemoveLocked(reinterpret_cast<void*>(dc->handle));
  return keep;
}

}  // namespace ce::gdi

namespace {
// Both hooks stay null until SetWindowDCProvider runs; until then GetDC(window) fails with
// ERROR_INVALID_WINDOW_HANDLE and ReleaseDC calls no hook.
ce::screen::WindowDCProvider g_provider = nullptr;  // registry lock
ce::screen::WindowDCReleased g_released = nullptr;  // registry lock
}

namespace ce::screen {

// Readers copy a hook under this lock and call it after dropping the lock, so a hook can itself
// call functions that take the registry lock without deadlocking the non-recursive mutex.
void SetWindowDCProvider(WindowDCProvider provider, WindowDCReleased released) {
  std::lock_guard<std::mutex> guard(Registry::Get().mutex());
  g_provider = provider;
  g_released = released;
}

// The DC is fully set up before Add publishes it, so no lookup can see a window DC without its
// owner, origin or clip.
HDC CreateWindowDC(HWND owner, POINT origin, const RECT& clip) {
  auto& reg = Registry::Get();
  std::shared_ptr<Dc> dc;
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    dc = NewDcLocked(false);
    dc->owner = owner;
    dc->origin = origin;
    dc->clip = clip;
  }
  return reinterpret_cast<HDC>(reg.Add(dc));
}

// Only window DCs can move: memory DCs and the whole-screen DC from GetDC(nullptr) fail with an
// invalid-handle error and keep their geometry.
BOOL SetWindowDCGeometry(HDC hdc, POINT origin, const RECT& clip) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
  if (!dc || dc->memory || dc->wholeScreen) {
    SetInvalidHandle();
    return FALSE;
  }
  dc->origin = origin;
  dc->clip = clip;
  return TRUE;
}

}  // namespace ce::screen

// With a window, the provider fills origin and clip and the result is a window DC; with none, the
// DC covers the whole screen with origin 0,0.
HDC GetDC(HWND window) {
  POINT origin{0, 0};
  RECT clip{0, 0, 0, 0};
  if (window) {
    ce::screen::WindowDCProvider provider;
    {
      std::lock_guard<std::mutex> guard(Registry::Get().mutex());
      provider = g_provider;
    }
    // The provider runs outside the registry lock; a missing provider and a refusal give the same
    // error.
    if (!provider || !provider(window, &origin, &clip)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    return ce::screen::CreateWindowDC(window, origin, clip);
  }
  auto& reg = Registry::Get();
  std::shared_ptr<Dc> dc;
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    dc = NewDcLocked(false);
    dc->wholeScreen = true;
  }
  return reinterpret_cast<HDC>(reg.Add(dc));
}

// The window passed must equal the DC's recorded owner; memory DCs are refused here because
// DeleteDC is their only way out.
int ReleaseDC(HWND window, HDC hdc) {
  auto& reg = Registry::Get();
  std::shared_ptr<Object> doomed;
  ce::screen::WindowDCReleased released = nullptr;
  RECT clip{};
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
    if (!dc || dc->memory || dc->owner != window) {
      SetInvalidHandle();
      return 0;
    }
    // Only window DCs notify the hook; the clip is copied so the hook still learns the area after
    // the DC is gone.
    if (window && !dc->wholeScreen) {
      released = g_released;
      clip = dc->clip;
    }
    // The DC and its selections are dropped while locked, but the object itself lives in doomed
    // until the function returns, after the guard is gone.
    doomed = RemoveDcLocked(dc);
  }
  // The hook runs after the DC has left the registry and the lock is free.
  if (released) released(window, clip);
  return 1;
}

// A null hdc is accepted; a non-null one only has to be a live DC, and the new memory DC starts
// with the default bitmap whatever hdc holds.
HDC CreateCompatibleDC(HDC hdc) {
  auto& reg = Registry::Get();
  std::shared_ptr<Dc> dc;
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    if (hdc && !reg.FindLocked<Dc>(hdc, Kind::Dc)) {
      SetInvalidHandle();
      return nullptr;
    }
    dc = NewDcLocked(true);
  }
  return reinterpret_cast<HDC>(reg.Add(dc));
}

BOOL DeleteDC(HDC hdc) {
  auto& reg = Registry::Get();
  std::shared_ptr<Object> doomed;
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
    if (!dc || !dc->memory) {  // DCs from GetDC are released, not deleted
      SetInvalidHandle();
      return FALSE;
    }
    doomed = RemoveDcLocked(dc);
  }
  return TRUE;
}

// Swapping returns the previous handle of the same kind. Example: bitmap B in DC1 has count 1, so
// selecting it into DC2 fails; once DC1 takes another bitmap, B's count drops to 0 and DC2 may
// take it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
  auto o = reg.FindLocked(object);
  if (!dc || !o) {
    SetInvalidHandle();
    return nullptr;
  }
  auto swap = [&](auto& slot) -> HGDIOBJ {
    using T = typename std::decay_t<decltype(slot)>::element_type;
    auto previous = slot;
    // Reselecting the current object returns its own handle and leaves counts unchanged.
    if (previous == o) return object;
    Release(previous);
    slot = std::static_pointer_cast<T>(o);
    Retain(o);
    return previous ? reinterpret_cast<HGDIOBJ>(previous->handle) : nullptr;
  };
  switch (o->kind) {
    case Kind::Bitmap:
      // One memory DC at a time; never a screen DC.
      if (!dc->memory || (dc->bitmap != o && !o->stock && o->selectedCount > 0)) {
        SetInvalidParameter();
        return nullptr;
      }
      return swap(dc->bitmap);
    case Kind::Brush:
      return swap(dc->brush);
    case Kind::Pen:
      return swap(dc->pen);
    case Kind::Font:
      return swap(dc->font);
    // DCs, icons and any other kind cannot be selected.
    default:
      SetInvalidHandle();
      return nullptr;
  }
}

// Refuses DCs and icons, reports success for stock objects without removing them, and fails with
// ERROR_BUSY while any DC still holds the object.
BOOL DeleteObject(HGDIOBJ object) {
  auto& reg = Registry::Get();
  std::shared_ptr<Object> doomed;  // destroyed after the lock is released
  {
    std::lock_guard<std::mutex> guard(reg.mutex());
    doomed = reg.FindLocked(object);
    if (!doomed || doomed->kind == Kind::Dc || doomed->kind == Kind::Icon) {
      SetInvalidHandle();
      return FALSE;
    }
    if (doomed->stock) return TRUE;
    if (doomed->selectedCount > 0) {
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
    reg.RemoveLocked(object);
  }
  return TRUE;
}

// An unknown stock index returns null with an invalid-parameter error.
HGDIOBJ GetStockObject(int object) {
  HGDIOBJ h = Registry::Get().Stock(object);
  if (!h) SetInvalidParameter();
  return h;
}

// The handle is only checked for validity; every DC reports the screen size and 16 bits per pixel,
// and unknown indices return 0 with no error set.
int GetDeviceCaps(HDC hdc, int index) {
  {
    auto& reg = Registry::Get();
    std::lock_guard<std::mutex> guard(reg.mutex());
    if (!reg.FindLocked<Dc>(hdc, Kind::Dc)) {
      SetInvalidHandle();
      return 0;
    }
  }
  switch (index) {
    case HORZRES:
      return ce::screen::GetSize().cx;
    case VERTRES:
      return ce::screen::GetSize().cy;
    case BITSPIXEL:
    case COLORRES:
      return 16;
    default:
      return 0;
  }
}

namespace {
// The failure value has fn's return type, so both branches return one type; fn runs under the
// registry lock and must not take it again.
template <class Fn>
auto WithDc(HDC hdc, Fn&& fn, decltype(fn(std::declval<Dc&>())) failed) {
  auto& reg = Registry::Get();
  std::lock_guard<std::mutex> guard(reg.mutex());
  auto dc = reg.FindLocked<Dc>(hdc, Kind::Dc);
  if (!dc) {
    SetInvalidHandle();
    return failed;
  }
  return fn(*dc);
}
}  // namespace

// Only the low 24 bits are kept, e.g. 0x01FF0000 is stored as 0x00FF0000; the previous colour is
// returned.
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return WithDc(
      hdc, [&](Dc& dc) { return std::exchange(dc.textColor, color & 0xFFFFFF); }, CLR_INVALID);
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return WithDc(
      hdc, [&](Dc& dc) { return std::exchange(dc.bkColor, color & 0xFFFFFF); }, CLR_INVALID);
}

// The mode is checked before the DC, so a bad mode with a bad handle reports an invalid parameter.
int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetInvalidParameter();
    return 0;
  }
  return WithDc(hdc, [&](Dc& dc) { return std::exchange(dc.bkMode, mode); }, 0);
}

// previous may be null; the new position is set either way.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
  return WithDc(
      hdc,
      [&](Dc& dc) {
        if (previous) *previous = dc.position;
        dc.position = POINT{x, y};
        return TRUE;
      },
      FALSE);
}
