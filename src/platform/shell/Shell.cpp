// The device shell's windows (task bar, input panel, panel button, menu windows), their layout on
// the screen, the work area and the system metrics.
#include "../user/WindowSystem.h"

#include <ce/controls.h>
#include <ce/desktop.h>
#include <ce/device.h>
#include <ce/kernel.h>
#include <ce/screen.h>

#include <algorithm>

namespace ce::user {

namespace {

constexpr COLORREF kBarColor = RGB(0, 48, 120);
constexpr COLORREF kPanelColor = RGB(206, 210, 216);
constexpr COLORREF kKeyColor = RGB(250, 250, 250);

void FillColor(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

LRESULT CALLBACK TaskBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Slots are collected under the lock and drawn after it is released, so the drawing calls run
    // without s.lock.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      FillColor(hdc, client, kBarColor);
      struct Slot {
        RECT rect;
        HICON icon;
      };
      std::vector<Slot> slots;
      POINT origin{0, 0};
      ClientToScreen(hwnd, &origin);
      {
        System& s = System::Get();
        std::lock_guard<std::mutex> guard(s.lock);
        for (const NotifyIcon& icon : s.notifyIcons) {
          RECT slot;
          if (NotifyIconRect(s, icon.hwnd, icon.id, &slot)) {
            // NotifyIconRect gives screen coordinates; subtracting the bar's screen origin turns
            // them into client coordinates for hdc.
            slots.push_back(Slot{OffsetRectBy(slot, -origin.x, -origin.y), icon.icon});
          }
        }
      }
      for (const Slot& slot : slots) {
        // The icon is drawn inset 2 pixels on each side; an icon without a handle shows a light
        // square inset 4 pixels instead.
        int side = slot.rect.bottom - slot.rect.top - 4;
        if (slot.icon) {
          DrawIconEx(hdc, slot.rect.left + 2, slot.rect.top + 2, slot.icon, side, side, 0, nullptr, DI_NORMAL);
        } else {
          RECT mark{slot.rect.left + 4, slot.rect.top + 4, slot.rect.right - 4, slot.rect.bottom - 4};
          FillColor(hdc, mark, kKeyColor);
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The press is turned into screen coordinates to match the slots NotifyIconRect returns.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      System& s = System::Get();
      std::vector<NotifyIcon> hit;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        for (const NotifyIcon& icon : s.notifyIcons) {
          RECT slot;
          // Icons without a callback message are never hit.
          if (icon.callback && NotifyIconRect(s, icon.hwnd, icon.id, &slot) && RectContains(slot, p)) {
            hit.push_back(icon);
          }
        }
      }
      // Posts come after the lock is released. The owner gets the icon id as wParam and the mouse
      // message as lParam, so one tap gives two posts: down, then up.
      for (const NotifyIcon& icon : hit) PostMessageW(icon.hwnd, icon.callback, icon.id, message);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The input panel's keypad: digits across the upper half, Backspace, Enter and the key that puts
// the panel away below.
struct PanelKey {
  UINT vk;
  const wchar_t* label;   // null: the put-away key's glyph
  int row, column, span;  // in a grid of two rows of ten columns
};
// Row 0 holds the ten digits; row 1 splits into Backspace (columns 0 to 3), Enter (4 to 7) and the
// put-away key (8 and 9).
constexpr PanelKey kPanelKeys[] = {
    {'1', L"1", 0, 0, 1},
    {'2', L"2", 0, 1, 1},
    {'3', L"3", 0, 2, 1},
    {'4', L"4", 0, 3, 1},
    {'5', L"5", 0, 4, 1},
    {'6', L"6", 0, 5, 1},
    {'7', L"7", 0, 6, 1},
    {'8', L"8", 0, 7, 1},
    {'9', L"9", 0, 8, 1},
    {'0', L"0", 0, 9, 1},
    {VK_BACK, L"Backspace", 1, 0, 4},
    {VK_RETURN, L"Enter", 1, 4, 4},
    {ce::shell::kInputPanelHideKey, nullptr, 1, 8, 2},
};

// Each grid cell is a tenth of the width by half the height, inset 2 pixels. Example: a 480 by 160
// client gives 48 by 80 cells, so Enter (row 1, column 4, span 4) is {194, 82, 382, 158}. Any
// remainder of the integer division stays unused at the right and bottom.
RECT PanelKeyRect(const RECT& client, const PanelKey& key) {
  int w = client.right / 10, h = client.bottom / 2;
  return RECT{key.column * w + 2, key.row * h + 2, (key.column + key.span) * w - 2, (key.row + 1) * h - 2};
}

// Returns the first key whose rectangle holds p; points in the 4-pixel gaps between keys hit
// nothing.
const PanelKey* PanelKeyAt(const RECT& client, POINT p) {
  for (const PanelKey& key : kPanelKeys) {
    if (RectContains(PanelKeyRect(client, key), p)) return &key;
  }
  return nullptr;
}

// The key a press went down on; the panel's procedure runs under System::systemProcLock.
UINT g_pressedKey = 0;

// The put-away key's glyph: a triangle pointing down over a bar, in the middle of the key.
void PaintPutAwayGlyph(HDC hdc, const RECT& key) {
  int cx = (key.left + key.right) / 2, cy = (key.top + key.bottom) / 2;
  // half is a sixth of the key's smaller side, at least 3 pixels.
  int half = std::max<int>(3, std::min(key.right - key.left, key.bottom - key.top) / 6);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(hdc, pen);
  // Each pass draws one horizontal line a pixel shorter at each end, from the top down, forming
  // the downward triangle; the +1 makes up for LineTo leaving out its end point.
  for (int i = 0; i < half; ++i) {
    MoveToEx(hdc, cx - half + i, cy - half + i, nullptr);
    LineTo(hdc, cx + half - i + 1, cy - half + i);
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
  // The bar lies under the triangle's tip and is at least 2 pixels thick.
  RECT bar{cx - half, cy + half / 2, cx + half + 1, cy + half / 2 + std::max(2, half / 3)};
  FillColor(hdc, bar, RGB(0, 0, 0));
}

// Whether the focused window is a one-line edit that does not want Enter, read from its class and
// style (the panel may run on any thread, so it asks the window nothing).
bool FocusTakesEnterAsDone() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  const Window* focus = s.Find(s.focus);
  // Only the system edit class counts; any other focused window is treated as wanting Enter.
  if (!focus || !focus->cls || focus->cls != s.FindClass(WC_EDITW)) return false;
  return !(focus->style & (ES_MULTILINE | ES_WANTRETURN));
}

// Puts the panel away and tells the focused window so, behind the keys already typed to it.
void PutPanelAway(HWND panel) {
  ShowWindow(panel, SW_HIDE);
  DeliverToFocus(WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
}

LRESULT CALLBACK InputPanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  RECT client;
  // client is read for every message because painting and hit testing share it.
  GetClientRect(hwnd, &client);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      FillColor(hdc, client, kPanelColor);
      HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, RGB(0, 0, 0));
      for (const PanelKey& key : kPanelKeys) {
        RECT r = PanelKeyRect(client, key);
        // The pressed key is drawn in the panel color, so it looks sunk.
        FillColor(hdc, r, key.vk == g_pressedKey ? kPanelColor : kKeyColor);
        if (key.label)
          DrawTextW(hdc, key.label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        else
          PaintPutAwayGlyph(hdc, r);
      }
      SelectObject(hdc, oldFont);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      const PanelKey* key = PanelKeyAt(client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      UINT pressed = g_pressedKey;
      // A down records the key under it (0 in a gap); an up always clears it.
      g_pressedKey = message == WM_LBUTTONDOWN && key ? key->vk : 0;
      // The panel is redrawn, without erasing, only when the pressed key changed.
      if (pressed != g_pressedKey) InvalidateRect(hwnd, nullptr, FALSE);
      // A key acts only when the up lands on the same key the down went on; sliding off cancels
      // the press.
      if (message != WM_LBUTTONUP || !key || key->vk != pressed) return 0;
      // The put-away key is handled before KeyPress, so it is never typed.
      if (key->vk == ce::shell::kInputPanelHideKey) {
        PutPanelAway(hwnd);
        return 0;
      }
      ce::desktop::KeyPress(key->vk);
      // Enter ends the typing in a field that takes no line breaks, as Done on a phone's keyboard.
      if (key->vk == VK_RETURN && FocusTakesEnterAsDone()) PutPanelAway(hwnd);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK PanelButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillColor(hdc, client, kBarColor);
    RECT glyph{client.right / 4, client.bottom / 3, client.right * 3 / 4, client.bottom * 2 / 3};
    FillColor(hdc, glyph, kKeyColor);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_LBUTTONUP) {
    HWND panel;
    {
      System& s = System::Get();
      std::lock_guard<std::mutex> guard(s.lock);
      panel = s.inputPanel;
    }
    // The panel handle is read under the lock and the window calls run after it is released. The
    // button toggles the panel, showing it without activating it.
    if (IsWindowVisible(panel))
      PutPanelAway(panel);
    else
      ShowWindow(panel, SW_SHOWNA);
    return 0;
  }
  // The down is swallowed; the button acts on the up.
  if (message == WM_LBUTTONDOWN) return 0;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The menu bar windows the shell keeps for a program's windows (created by their owners).
LRESULT CALLBACK MenuWorkerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillColor(hdc, client, kBarColor);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::shared_ptr<WindowClass> AddSystemClass(System& s, const wchar_t* name, WNDPROC proc) {
  // Atoms come from nextAtom, one per class in creation order; system marks the class as the
  // shell's own.
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->atom = s.nextAtom++;
  cls->proc = proc;
  cls->system = true;
  s.classes.push_back(cls);
  return cls;
}

HWND AddShellWindow(System& s, const std::shared_ptr<WindowClass>& cls, DWORD style) {
  // Shell windows are topmost, never activated and children of the desktop; LayoutShell gives them
  // their rects.
  auto w = s.NewWindow(cls, 0);
  w->style = style;
  w->exStyle = WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  w->parent = s.desktop;
  s.Link(w.get());
  return w->handle;
}

struct ShellRects {
  RECT taskBar;
  RECT inputPanel;
  RECT panelButton;
};

ShellRects ComputeLayout(SIZE screen) {
  // Sizes scale with the metric scale. Example: 480 by 640 at scale 1 gives a task bar of {0, 0,
  // 480, 26}, a panel of {0, 560, 480, 640} and a button of {216, 614, 264, 640} centred on the
  // bottom edge, over the panel's bottom strip.
  const int s = ce::screen::GetMetricScale();
  LONG w = screen.cx, h = screen.cy;
  return ShellRects{
      RECT{0, 0, w, 26 * s},
      RECT{0, h - 80 * s, w, h},
      RECT{w / 2 - 24 * s, h - 26 * s, w / 2 + 24 * s, h},
  };
}

BOOL WorkAreaParameters(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  System& s = System::Get();
  if (action == SPI_GETWORKAREA) {
    // pvParam receives a copy of the work area taken under the lock.
    if (!pvParam) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    *static_cast<RECT*>(pvParam) = s.workArea;
    return TRUE;
  }
  if (action == SPI_SETWORKAREA) {
    std::lock_guard<std::mutex> guard(s.lock);
    // A null pointer restores the default work area below the task bar.
    if (!pvParam) {
      s.workArea = DefaultWorkArea(s);
      return TRUE;
    }
    const RECT& r = *static_cast<const RECT*>(pvParam);
    // An empty rect is refused and the old work area is kept.
    if (IsEmptyRect(r)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.workArea = r;
    return TRUE;
  }
  // Every other action fails here.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

void InstallSystemParameters() { ce::SetSystemParametersHandler(&WorkAreaParameters); }

// The three shell windows' classes are registered before the windows are made; menu_worker only
// gets its class here.
void CreateShell(System& s) {
  auto taskBar = AddSystemClass(s, L"HHTaskBar", TaskBarProc);
  auto panel = AddSystemClass(s, L"SipWndClass", InputPanelProc);
  auto button = AddSystemClass(s, L"MS_SIPBUTTON", PanelButtonProc);
  AddSystemClass(s, L"menu_worker", MenuWorkerProc);
  // Bottom to top of the topmost band: panel, button, task bar.
  s.inputPanel = AddShellWindow(s, panel, 0);
  s.panelButton = AddShellWindow(s, button, WS_VISIBLE);
  s.taskBar = AddShellWindow(s, taskBar, WS_VISIBLE);
  // LayoutShell gives the new windows their rects and sets the work area.
  LayoutShell(s);
}

RECT DefaultWorkArea(const System& s) {
  // The full screen with its top moved down to the task bar's bottom; without a task bar, the
  // whole screen.
  RECT screen = s.ScreenBounds();
  Window* bar = s.Find(s.taskBar);
  if (bar) screen.top = bar->rect.bottom;
  return screen;
}

// Recomputes everything from the current screen size, so it serves both creation and a turned
// screen.
void LayoutShell(System& s) {
  ShellRects rects = ComputeLayout(ce::screen::GetSize());
  if (Window* w = s.Find(s.taskBar)) w->rect = rects.taskBar;
  if (Window* w = s.Find(s.inputPanel)) w->rect = rects.inputPanel;
  if (Window* w = s.Find(s.panelButton)) w->rect = rects.panelButton;
  s.desktop->rect = s.ScreenBounds();
  // The work area returns to its default here, so a value set through SPI_SETWORKAREA does not
  // survive a new layout.
  s.workArea = DefaultWorkArea(s);
  // The whole screen is exposed for repainting.
  s.Expose(s.ScreenBounds());
}

}  // namespace ce::user

using ce::user::System;

int GetSystemMetrics(int index) {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  // right and bottom of these bounds are returned as the screen's width and height.
  RECT screen = s.ScreenBounds();
  const int scale = ce::screen::GetMetricScale();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      // The full-screen width is the screen's, while the full-screen height below is the work
      // area's.
      return screen.right;
    case SM_CYSCREEN:
      return screen.bottom;
    case SM_CYFULLSCREEN:
      return s.workArea.bottom - s.workArea.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      // Scroll bar, caption and menu sizes follow the metric scale; borders, frames and icons are
      // fixed pixel sizes.
      return 13 * scale;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 26 * scale;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
  }
  // Any other index gives 0.
  return 0;
}

namespace ce::shell {

// Takes s.lock and lays the shell out for the current screen size; ChangeDisplaySettingsExW calls
// it after turning the screen.
void LayoutForScreen() {
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  ce::user::LayoutShell(s);
}

BOOL GetInputPanelKeyRect(UINT virtualKey, RECT* rect) {
  if (!rect) return FALSE;
  System& s = System::Get();
  std::lock_guard<std::mutex> guard(s.lock);
  ce::user::Window* panel = s.Find(s.inputPanel);
  if (!panel) return FALSE;
  RECT screen = s.ScreenRect(panel);
  // Key rectangles are computed from the panel's size just as painting does, then moved to screen
  // coordinates.
  RECT client{0, 0, screen.right - screen.left, screen.bottom - screen.top};
  for (const ce::user::PanelKey& key : ce::user::kPanelKeys) {
    if (key.vk != virtualKey) continue;
    *rect = ce::user::OffsetRectBy(ce::user::PanelKeyRect(client, key), screen.left, screen.top);
    return TRUE;
  }
  // FALSE for a key the panel lacks.
  return FALSE;
}

}  // namespace ce::shell
