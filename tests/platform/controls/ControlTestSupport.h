// A desktop with the control classes registered, a parent window that records what its controls
// tell it, spies on the controls' own messages, and pixel probes on the screen.
#pragma once

#include <ce/commctrl.h>
#include <ce/controls.h>
#include <ce/screen.h>

#include <map>
#include <string>
#include <vector>

#include "../user/UserTestSupport.h"

// One notification as the parent saw it: WM_COMMAND codes and WM_NOTIFY codes.
struct Note {
  UINT message;  // WM_COMMAND, WM_NOTIFY or WM_DRAWITEM
  int id;
  UINT code;
  bool operator==(const Note& o) const { return message == o.message && id == o.id && code == o.code; }
};
inline std::ostream& operator<<(std::ostream& out, const Note& n) {
  return out << "{" << n.message << ", " << n.id << ", " << static_cast<int>(n.code) << "}";
}

class ControlTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ASSERT_TRUE(ce::RegisterStandardControls());
    MessageLog::Get().handler = [this](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result) {
      if (h != parent_) return false;
      if (m == WM_COMMAND) notes_.push_back(Note{WM_COMMAND, LOWORD(w), HIWORD(w)});
      if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        notes_.push_back(Note{WM_NOTIFY, static_cast<int>(hdr->idFrom), hdr->code});
        if (onNotify) return onNotify(hdr, result);
      }
      if (m == WM_DRAWITEM && onDrawItem) {
        onDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        *result = TRUE;
        return true;
      }
      return false;
    };
    parent_ = TopLevel(0, 40, 240, 240);  // below the task bar
    ASSERT_NE(parent_, nullptr);
    Pump();
  }

  HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int id, int x, int y, int w, int h, HWND parent = nullptr) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent ? parent : parent_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  // WM_COMMAND and WM_NOTIFY that reached the parent, in order.
  std::vector<Note> Notes() const { return notes_; }
  void ClearNotes() {
    MessageLog::Get().Clear();
    notes_.clear();
  }
  // Optional answers of the parent: to WM_NOTIFY (true = answered with *result) and WM_DRAWITEM.
  std::function<bool(NMHDR*, LRESULT*)> onNotify;
  std::function<void(const DRAWITEMSTRUCT&)> onDrawItem;

  static RECT ClientRectOf(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
  }
  // Screen coordinates of a point in a window's client area.
  static POINT OnScreen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }
  static void TapAt(HWND hwnd, int x, int y) {
    POINT p = OnScreen(hwnd, x, y);
    ce::desktop::Tap(p.x, p.y);
    Pump();
  }
  static void Key(UINT vk) {
    ce::desktop::KeyPress(vk);
    Pump();
  }

  // The screen pixel at a client point of the window, as 0x00RRGGBB widened from RGB565.
  static COLORREF PixelAt(HWND hwnd, int x, int y) {
    UpdateWindow(GetParent(hwnd) ? GetParent(hwnd) : hwnd);
    UpdateWindow(hwnd);
    POINT p = OnScreen(hwnd, x, y);
    std::vector<uint16_t> pixels;
    int w = 0, h = 0;
    ce::screen::CopyPixels(&pixels, &w, &h);
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) return CLR_INVALID;
    uint16_t v = pixels[static_cast<size_t>(p.y) * w + p.x];
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
  }
  // Number of pixels in the window's client rectangle whose colour differs from `color` when both
  // are reduced to RGB565.
  static int CountNot(HWND hwnd, COLORREF color, RECT area) {
    int n = 0;
    UpdateWindow(hwnd);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (!Same565(PixelAt(hwnd, x, y), color)) ++n;
    return n;
  }
  static bool Same565(COLORREF a, COLORREF b) {
    return (GetRValue(a) >> 3) == (GetRValue(b) >> 3) && (GetGValue(a) >> 2) == (GetGValue(b) >> 2) &&
           (GetBValue(a) >> 3) == (GetBValue(b) >> 3);
  }

  HWND parent_ = nullptr;
  std::vector<Note> notes_;
};

// Records the messages a control itself receives (subclassing it) into the MessageLog.
inline std::map<HWND, WNDPROC>& SpiedProcs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}
inline LRESULT CALLBACK SpyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Get().Add(Delivered{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  return CallWindowProcW(SpiedProcs()[hwnd], hwnd, message, wParam, lParam);
}
inline void Spy(HWND hwnd) {
  SpiedProcs()[hwnd] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
}
