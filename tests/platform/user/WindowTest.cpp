// Windows: creation and destruction, the WM_SIZE/WM_MOVE rules, z-order, relations, hit testing,
// window longs and text, focus and capture, and stale handles.
#include "UserTestSupport.h"

namespace {

using WindowTest = UserTest;

// One WM_SIZE or WM_MOVE, cut down to the fields the size tests compare; operator== lets EXPECT_EQ
// compare whole vectors of them.
struct Sized {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Sized& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

// Keeps one window's WM_SIZE and WM_MOVE in delivery order, because the order of WM_MOVE before
// WM_SIZE is part of what is checked.
std::vector<Sized> SizeMessages(HWND hwnd) {
  std::vector<Sized> out;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.hwnd == hwnd && (d.message == WM_SIZE || d.message == WM_MOVE)) out.push_back({d.message, d.wParam, d.lParam});
  }
  return out;
}

// Lets gtest print a failed comparison as WM_SIZE(wParam, WxH); LOWORD and HIWORD read the halves
// unsigned, so a coordinate of -1000 prints as 64536.
void PrintTo(const Sized& s, std::ostream* os) {
  *os << (s.message == WM_SIZE ? "WM_SIZE(" : "WM_MOVE(") << s.wParam << ", " << LOWORD(s.lParam) << "x"
      << HIWORD(s.lParam) << ")";
}

TEST_F(WindowTest, CreationAndDestructionMessages) {
  HWND top = TopLevel(10, 40, 100, 80);
  ASSERT_TRUE(top);
  // A top-level window is also activated and focused when created, so WM_ACTIVATE and WM_SETFOCUS
  // follow WM_SHOWWINDOW.
  EXPECT_EQ(MessageLog::Get().Messages(top),
            (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS}));
  HWND child = Child(top, 5, 1, 2, 30, 20);
  HWND grandchild = Child(child, 6, 0, 0, 5, 5);
  // A child gets no activation or focus messages.
  EXPECT_EQ(MessageLog::Get().Messages(child), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  // Cleared so only the messages sent by DestroyWindow remain.
  MessageLog::Get().Clear();

  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == WM_DESTROY || d.message == WM_NCDESTROY) order.emplace_back(d.hwnd, d.message);
  }
  // WM_DESTROY goes down the tree, parent first; WM_NCDESTROY comes back up, children first, so
  // the parent's WM_NCDESTROY is the last message.
  std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},         {child, WM_DESTROY},
                                              {grandchild, WM_DESTROY},  {grandchild, WM_NCDESTROY},
                                              {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
  // top held the focus, so destroying it leaves no window focused.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, CreateFailsCleanly) {
  // Returning -1 from WM_CREATE makes creation fail.
  MessageLog::Get().handler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* result) {
    if (m != WM_CREATE) return false;
    *result = -1;
    return true;
  };
  EXPECT_EQ(TopLevel(0, 0, 10, 10), nullptr);
  MessageLog::Get().handler = nullptr;
  // A window whose creation failed still gets WM_DESTROY and WM_NCDESTROY; nullptr matches any
  // window because no handle came back.
  EXPECT_EQ(MessageLog::Get().Messages(nullptr, {WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));

  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // The lower-case name still finds the Recorder class, so the error comes from WS_CHILD without a
  // parent rather than from the class lookup.
  EXPECT_EQ(CreateWindowExW(0, L"recorder", L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowTest, SizeAndMoveRules) {
  // The size each case's window starts with, expected back after a restore.
  constexpr LPARAM kSize = MAKELPARAM(100, 80);
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    std::vector<Sized> expected;
  };
  const Case cases[] = {
      {"same place and size", [](HWND w) { SetWindowPos(w, nullptr, 10, 40, 100, 80, SWP_NOZORDER); }, {}},
      {"moved only",
       [](HWND w) { SetWindowPos(w, nullptr, 12, 44, 100, 80, SWP_NOZORDER); },
       {{WM_MOVE, 0, MAKELPARAM(12, 44)}}},
      {"sized only", [](HWND w) { MoveWindow(w, 10, 40, 90, 70, TRUE); }, {{WM_SIZE, SIZE_RESTORED, MAKELPARAM(90, 70)}}},
      {"moved and sized",
       [](HWND w) { MoveWindow(w, -1000, -1000, 90, 70, TRUE); },
       {{WM_MOVE, 0, MAKELPARAM(-1000, -1000)}, {WM_SIZE, SIZE_RESTORED, MAKELPARAM(90, 70)}}},
      {"NOMOVE and NOSIZE ignore the numbers", [](HWND w) { SetWindowPos(w, HWND_TOPMOST, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE); }, {}},
      {"minimised", [](HWND w) { ShowWindow(w, SW_MINIMIZE); }, {{WM_SIZE, SIZE_MINIMIZED, 0}}},
      {"restored from minimised at the same size",
       [](HWND w) {
         ShowWindow(w, SW_MINIMIZE);
         // Restoring sends SIZE_RESTORED with the original 100 x 80 even though the size never
         // changed.
         ShowWindow(w, SW_SHOWNORMAL);
       },
       {{WM_SIZE, SIZE_MINIMIZED, 0}, {WM_SIZE, SIZE_RESTORED, kSize}}},
      {"SW_SHOW leaves a minimised window minimised",
       [](HWND w) {
         ShowWindow(w, SW_MINIMIZE);
         // SW_SHOW shows the window without restoring it, so it stays iconic and no second WM_SIZE
         // follows.
         ShowWindow(w, SW_SHOW);
       },
       {{WM_SIZE, SIZE_MINIMIZED, 0}}},
      {"hidden and shown again", [](HWND w) {
         ShowWindow(w, SW_HIDE);
         // Hiding and showing change visibility only; neither sends WM_SIZE or WM_MOVE.
         ShowWindow(w, SW_SHOW);
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh window at 10,40 sized 100 x 80, and the log is cleared so its
    // creation WM_SIZE and WM_MOVE are not counted.
    HWND w = TopLevel(10, 40, 100, 80);
    MessageLog::Get().Clear();
    c.act(w);
    EXPECT_EQ(SizeMessages(w), c.expected);
    // Destroyed so the next case's window starts alone.
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, ShowWindowReportsThePreviousVisibility) {
  // Style 0 leaves the window hidden at creation.
  HWND w = TopLevel(0, 30, 50, 50, 0);
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // succeeded.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(ShowWindow(w, SW_SHOW));
  // The window was visible, so minimising returns TRUE; afterwards it is iconic and still visible.
  EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));
  // (10,40) lies inside the restored rectangle, x 0..50 by y 30..80.
  EXPECT_EQ(WindowFromPoint(POINT{10, 40}), nullptr) << "a minimised window takes no taps";
  EXPECT_TRUE(ShowWindow(w, SW_RESTORE));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  // Already hidden, so the second SW_HIDE reports FALSE.
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(WindowTest, ZOrder) {
  HWND taskBar = FindWindowW(L"HHTaskBar", nullptr);
  HWND a = TopLevel(0, 30, 50, 50);
  HWND b = TopLevel(0, 30, 50, 50);
  // New top-level windows go to the top of the normal band, below the shell's topmost windows.
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_NE(GetWindow(taskBar, GW_HWNDFIRST), a);
  // The task bar heads the z-order, above both new windows.
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), taskBar);

  // HWND_TOPMOST lifts a above the task bar and sets WS_EX_TOPMOST.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), a);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // HWND_BOTTOM drops a to the very end and clears WS_EX_TOPMOST again.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), a);
  EXPECT_FALSE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b) << "HWND_TOP stays below the topmost band";

  // Children: the first created is on top (creation order is tab order).
  HWND c1 = Child(a, 1, 0, 0, 5, 5);
  HWND c2 = Child(a, 2, 0, 0, 5, 5);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDPREV), c1);
  // HWND_TOP among siblings moves c2 ahead of c1.
  SetWindowPos(c2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c2);
  // Passing c1 as the insert-after handle puts c2 right below c1, so c1 is first again.
  SetWindowPos(c2, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c1);

  // An owned window comes to the top with its owner.
  HWND owned = TopLevel(0, 30, 10, 10, WS_VISIBLE | WS_POPUP, b);
  // Sending b to the bottom first makes the check depend on BringWindowToTop moving owned up along
  // with b.
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  BringWindowToTop(b);
  // owned ends up directly above its owner.
  EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), b);
}

TEST_F(WindowTest, Relations) {
  HWND owner = TopLevel(0, 30, 100, 100);
  HWND popup = TopLevel(0, 30, 10, 10, WS_VISIBLE | WS_POPUP, owner);
  HWND overlapped = TopLevel(0, 30, 10, 10, WS_VISIBLE, owner);
  // Child passes 1042 through the HMENU argument, which makes it the control id.
  HWND child = Child(owner, 1042, 0, 0, 10, 10);
  HWND grandchild = Child(child, 7, 0, 0, 5, 5);
  SetWindowTextW(owner, L"Trovena");

  EXPECT_EQ(GetParent(child), owner);
  // A WS_POPUP reports its owner as its parent; for an owned overlapped window GetParent gives
  // null and only GW_OWNER finds the owner.
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_EQ(GetParent(overlapped), nullptr);
  EXPECT_EQ(GetWindow(overlapped, GW_OWNER), owner);
  EXPECT_TRUE(IsChild(owner, grandchild));
  // Ownership is not parenthood, so the popup is not a child of its owner, while a grandchild is.
  EXPECT_FALSE(IsChild(owner, popup));
  EXPECT_EQ(GetDlgItem(owner, 1042), child);
  EXPECT_EQ(GetDlgCtrlID(child), 1042);
  EXPECT_EQ(GetDlgItem(owner, 7), nullptr) << "only direct children";

  // Title matching ignores case.
  EXPECT_EQ(FindWindowW(nullptr, L"TROVENA"), owner);
  EXPECT_EQ(FindWindowW(L"recorder", L"Trovena"), owner);
  EXPECT_EQ(FindWindowW(L"Recorder", L"child"), nullptr) << "children are not searched";
  // Class names match regardless of case as well.
  EXPECT_NE(FindWindowW(L"sipwndclass", nullptr), nullptr);

  std::vector<HWND> all;
  // A lambda without captures converts to the enumeration callback, and the vector travels through
  // LPARAM.
  EnumWindows([](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
              reinterpret_cast<LPARAM>(&all));
  EXPECT_NE(std::find(all.begin(), all.end(), FindWindowW(L"HHTaskBar", nullptr)), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), popup), all.end());
  // Only top-level windows are enumerated, so the child is absent while the owned popup is
  // present.
  EXPECT_EQ(std::find(all.begin(), all.end(), child), all.end());

  wchar_t name[8];
  // A 5-character buffer holds 4 characters plus the terminator, and the return value counts the 4
  // copied.
  EXPECT_EQ(GetClassNameW(child, name, 5), 4);
  EXPECT_STREQ(name, L"Reco");
}

TEST_F(WindowTest, CoordinatesAndHitTesting) {
  HWND top = TopLevel(20, 40, 100, 100);
  HWND child = Child(top, 1, 10, 10, 50, 50);
  HWND disabled = Child(child, 2, 0, 0, 20, 20, WS_VISIBLE | WS_DISABLED);
  HWND hidden = Child(child, 3, 30, 30, 20, 20, 0);
  RECT r;
  GetWindowRect(child, &r);
  // The child sits at 10,10 inside top at 20,40, so its screen origin is 30,50.
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 50);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.left, 0);
  POINT p{35, 57};
  // (35,57) minus the origin 30,50 gives client (5,7).
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7);
  // top's client origin is 20,40, so x 5 maps back to 25.
  ClientToScreen(top, &p);
  EXPECT_EQ(p.x, 25);

  struct Probe {
    POINT at;
    HWND expected;
  };
  // The disabled grandchild covers x 30..50 by y 50..70 and the hidden one x 60..80 by y 80..100;
  // (25,45) is inside top but left of child; (5,5) is on the task bar.
  const Probe probes[] = {
      {{35, 55}, child},  // over the disabled grandchild: it lets the point through
      {{65, 85}, child},  // over the hidden one
      {{25, 45}, top},
      {{200, 200}, nullptr},
      {{5, 5}, FindWindowW(L"HHTaskBar", nullptr)},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(testing::Message() << probe.at.x << "," << probe.at.y);
    EXPECT_EQ(WindowFromPoint(probe.at), probe.expected);
  }
  (void)disabled;
  (void)hidden;
}

TEST_F(WindowTest, WindowLongsAndText) {
  HWND w = TopLevel(0, 30, 10, 10);
  // SetWindowLongW returns the old value, and the 8 extra bytes are expected to start at zero.
  EXPECT_EQ(SetWindowLongW(w, 4, 0x1234), 0);
  EXPECT_EQ(GetWindowLongW(w, 4), 0x1234);
  // Cleared first so the check below sees only this call's error.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongW(w, 5), 0) << "four bytes from offset 5 pass the end of 8 extra bytes";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongW(w, GWL_WNDPROC), 0) << "a pointer does not fit a LONG";
  SetWindowLongPtrW(w, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 77);
  SetWindowLongW(w, GWL_EXSTYLE, GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

  // Subclassing: the new procedure sees WM_SETTEXT first and passes it on.
  static WNDPROC previous;
  // These are static because the procedure below is a lambda without captures, turned into a plain
  // function pointer by unary +, and it still has to reach the previous procedure and the counter.
  static int seen;
  seen = 0;
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SETTEXT) ++seen;
        return CallWindowProcW(previous, h, m, wp, lp);
      })));
  // SetWindowLongPtrW returns the procedure it replaced, here the class's RecorderProc, which the
  // new one forwards to.
  EXPECT_EQ(previous, &RecorderProc);
  EXPECT_TRUE(SetWindowTextW(w, L"Grabber Routine"));
  // WM_SETTEXT went through the new procedure once before RecorderProc and DefWindowProcW stored
  // the text.
  EXPECT_EQ(seen, 1);
  wchar_t text[8];
  // With room for 8 the call copies 7 characters plus the terminator and returns 7, while the full
  // text is 15 characters long.
  EXPECT_EQ(GetWindowTextW(w, text, 8), 7);
  EXPECT_STREQ(text, L"Grabber");
  EXPECT_EQ(GetWindowTextLengthW(w), 15);
}

TEST_F(WindowTest, FocusAndCapture) {
  HWND top = TopLevel(0, 30, 100, 100);
  HWND a = Child(top, 1, 0, 0, 20, 20);
  HWND b = Child(top, 2, 30, 0, 20, 20);
  SetFocus(a);
  MessageLog::Get().Clear();
  // SetFocus returns the window that had the focus.
  EXPECT_EQ(SetFocus(b), a);
  std::vector<Delivered> e = MessageLog::Get().Entries();
  // Exactly two messages: the window losing focus hears first, and each wParam names the other
  // window.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].hwnd, a);
  EXPECT_EQ(e[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(e[0].wParam), b);
  EXPECT_EQ(e[1].hwnd, b);
  EXPECT_EQ(e[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(e[1].wParam), a);

  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetFocus(), top) << "hiding the focus gives it to the parent";
  SetFocus(a);
  EnableWindow(a, FALSE);
  EXPECT_EQ(GetFocus(), nullptr) << "a disabled window keeps no focus";
  EXPECT_TRUE(EnableWindow(a, TRUE)) << "it was disabled";
  EXPECT_FALSE(EnableWindow(a, FALSE)) << "it was enabled";

  // A captured press goes to the capture window in its client coordinates.
  SetCapture(b);
  MessageLog::Get().Clear();
  // (5,40) lies over a (screen x 0..20 by y 30..50), yet the capture sends the tap to b.
  ce::desktop::Tap(5, 40);
  Pump();
  std::vector<Delivered> taps;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if (d.message == WM_LBUTTONDOWN || d.message == WM_LBUTTONUP) taps.push_back(d);
  }
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0].hwnd, b);
  // b's client origin is top's 0,30 plus b's 30,0, that is 30,30, so the press reads (-25,10);
  // GET_X_LPARAM keeps the sign.
  EXPECT_EQ(GET_X_LPARAM(taps[0].lParam), 5 - 30);
  EXPECT_EQ(GET_Y_LPARAM(taps[0].lParam), 40 - 30);
  EXPECT_EQ(taps[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  // The button release does not end the capture; only ReleaseCapture does.
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  POINT cursor;
  GetCursorPos(&cursor);
  // The cursor stays where the last tap was.
  EXPECT_EQ(cursor.x, 5);
}

TEST_F(WindowTest, StaleHandlesFail) {
  // Destroyed at once, so every call below gets a handle that no longer names a window.
  HWND w = TopLevel(0, 30, 10, 10);
  DestroyWindow(w);
  RECT r;
  struct Call {
    const char* name;
    std::function<bool()> fails;
  };
  // SetTimer, SendMessage and GetDC count as failing on a zero or null result, the others on
  // FALSE.
  const Call calls[] = {
      {"ShowWindow", [&] { return !ShowWindow(w, SW_SHOW); }},
      {"SetWindowPos", [&] { return !SetWindowPos(w, nullptr, 0, 0, 1, 1, SWP_NOZORDER); }},
      {"GetWindowRect", [&] { return !GetWindowRect(w, &r); }},
      {"SetWindowText", [&] { return !SetWindowTextW(w, L"x"); }},
      {"InvalidateRect", [&] { return !InvalidateRect(w, nullptr, TRUE); }},
      {"SetTimer", [&] { return SetTimer(w, 1, 10, nullptr) == 0; }},
      {"DestroyWindow", [&] { return !DestroyWindow(w); }},
      {"SendMessage", [&] { return SendMessageW(w, WM_USER, 0, 0) == 0; }},
      {"GetDC", [&] { return GetDC(w) == nullptr; }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    // Zeroed before each call so the check proves that this call set ERROR_INVALID_WINDOW_HANDLE.
    SetLastError(0);
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
}

}  // namespace
