// Dialog tests on the clean 240 x 320 desktop of the window-system tests: small control classes
// of the test's own that answer WM_GETDLGCODE like the standard ones, a DLGPROC that records and
// hands messages to the test, and steps that run one per idle turn of a modal loop.
#pragma once

#include "../user/UserTestSupport.h"

#include <ce/controls.h>
#include <ce/dialog.h>

#include <deque>
#include <functional>

// "TestButton": a push button (BS_PUSHBUTTON / BS_DEFPUSHBUTTON), radio button
// (BS_AUTORADIOBUTTON) or check box (BS_CHECKBOX) as WM_GETDLGCODE tells; BM_SETSTYLE switches the
// type bits, BM_SETCHECK/BM_GETCHECK keep the check. "TestEdit": wants characters and arrows and
// takes EM_SETSEL. "TestGreedy": wants every key. Each records what it gets in MessageLog.
inline LRESULT CALLBACK TestControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Get().Add(Delivered{hwnd, message, wParam, lParam, GetCurrentThreadId()});
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  std::wstring name = cls;
  LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  switch (message) {
    case WM_GETDLGCODE:
      if (name == L"TestEdit") return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (name == L"TestGreedy") return DLGC_WANTALLKEYS;
      switch (style & 0xF) {
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default:
          return DLGC_BUTTON;
      }
    case BM_SETSTYLE:
      SetWindowLongW(hwnd, GWL_STYLE, (style & ~0xF) | static_cast<LONG>(wParam & 0xF));
      return 0;
    case BM_SETCHECK:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
      return 0;
    case BM_GETCHECK:
      return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DialogTest : public UserTest {
 protected:
  using Handler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

  void SetUp() override {
    UserTest::SetUp();
    Current() = this;
    for (const wchar_t* name : {L"TestButton", L"TestEdit", L"TestGreedy"}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = TestControlProc;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClassW(&wc), 0);
    }
    ce::desktop::StartHeadlessPresenter();
  }
  void TearDown() override {
    ce::SetMessageFilter(nullptr, nullptr);
    ce::SetMessageBoxHook(nullptr);
    handler = nullptr;
    steps.clear();
    Current() = nullptr;
    UserTest::TearDown();
  }

  static DialogTest*& Current() {
    static DialogTest* current = nullptr;
    return current;
  }

  // Records every message the DLGPROC gets, then lets `handler` answer.
  static INT_PTR CALLBACK TestDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageLog::Get().Add(Delivered{hwnd, message, wParam, lParam, GetCurrentThreadId()});
    DialogTest* t = Current();
    if (t && t->handler) return t->handler(hwnd, message, wParam, lParam);
    return message == WM_INITDIALOG ? TRUE : FALSE;
  }

  // Runs `steps` one per idle turn of whatever loop the thread is in.
  void RunStepsWhenIdle() {
    ce::desktop::SetIdleHook(
        [](void* context) -> DWORD {
          auto* t = static_cast<DialogTest*>(context);
          if (!t->steps.empty()) {
            auto step = std::move(t->steps.front());
            t->steps.pop_front();
            step();
            // The idle hook runs again only after something arrives: a step that sends no
            // input wakes the loop itself.
            PostMessageW(nullptr, WM_NULL, 0, 0);
          }
          return INFINITE;
        },
        this);
  }

  static ce::DialogItem Item(const wchar_t* cls, int id, DWORD style, int y = 0) {
    ce::DialogItem item;
    item.className = cls;
    item.text = L"item";
    item.id = id;
    item.style = style;
    item.x = 4;
    item.y = y;
    item.cx = 60;
    item.cy = 20;
    return item;
  }
  static ce::DialogTemplate Template(std::vector<ce::DialogItem> items, DWORD style = WS_POPUP | WS_VISIBLE) {
    ce::DialogTemplate t;
    t.style = style;
    t.x = 10;
    t.y = 40;
    t.cx = 200;
    t.cy = 200;
    t.caption = L"dialog";
    t.items = std::move(items);
    return t;
  }
  // Retrieves and hands every message to the modeless dialog as a program's loop does.
  static void PumpDialog(HWND dialog) {
    MSG msg;
    for (int limit = 0; limit < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++limit) {
      if (msg.message == WM_QUIT) continue;
      if (IsDialogMessageW(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  Handler handler;
  std::deque<std::function<void()>> steps;
};
