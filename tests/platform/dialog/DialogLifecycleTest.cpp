// Dialogs from templates: the messages of creation and ending, modal loops with their owners,
// nesting, EndDialog inside WM_INITDIALOG, registered templates and modeless child dialogs.
#include "DialogTestSupport.h"

namespace {

// Private message posted in the nested test to see which modal loop dispatches it.
constexpr UINT kPoke = WM_APP + 1;
// Id that TemplatesByIdAndCreationFailures registers. Once unregistered, the same id is the
// unknown-resource case.
constexpr int kTemplateId = 4711;

class DialogLifecycleTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    owner = TopLevel(0, 26, 240, 268);
    ASSERT_TRUE(owner);
    // The owner starts focused. Pumping settles that, and clearing afterwards keeps setup's own
    // messages out of every later log check.
    SetFocus(owner);
    Pump();
    MessageLog::Get().Clear();
  }
  ce::DialogTemplate Simple() {
    // The edit 100 is the first tab stop, IDOK is the default push button, and IDCANCEL follows
    // it.
    return Template({Item(L"TestEdit", 100, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0),
                     Item(L"TestButton", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 30),
                     Item(L"TestButton", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 60)});
  }
  HWND owner = nullptr;
};

TEST_F(DialogLifecycleTest, ModalDialogRunsInitDialogThenLoopAndGivesEndDialogsResult) {
  ce::DialogTemplate t = Simple();
  HWND dialog = nullptr;
  // visibleAtInit and ownerEnabledInLoop start at the opposite of what is expected, so a handler
  // or step that never ran fails the checks.
  struct Seen {
    bool controlsAtInit = false;
    bool visibleAtInit = true;
    int offered = 0;
    LPARAM param = 0;
    bool ownerEnabledInLoop = true;
    int focusInLoop = 0;
    HWND activeInLoop = nullptr;
  } seen;
  handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      dialog = hwnd;
      seen.controlsAtInit = GetDlgItem(hwnd, 100) && GetDlgItem(hwnd, IDCANCEL);
      seen.visibleAtInit = IsWindowVisible(hwnd);
      seen.offered = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      seen.param = lParam;
      return TRUE;
    }
    // Escape reaches the procedure as WM_COMMAND IDCANCEL. The 42 given to EndDialog becomes the
    // return value of DialogBoxIndirectParamW.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, 42);
    return FALSE;
  };
  // Must run while the modal loop is going, because only its Escape ends the dialog. That makes it
  // the one point where the disabled owner, the focus and the active dialog can be read.
  steps.push_back([&] {
    seen.ownerEnabledInLoop = IsWindowEnabled(owner);
    seen.focusInLoop = GetDlgCtrlID(GetFocus());
    seen.activeInLoop = GetActiveWindow();
    ce::desktop::KeyPress(VK_ESCAPE);
  });
  RunStepsWhenIdle();

  // 1234 reaches WM_INITDIALOG as its lParam.
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &t, owner, TestDlgProc, 1234);

  EXPECT_EQ(result, 42);
  EXPECT_TRUE(seen.controlsAtInit);
  // Still hidden during WM_INITDIALOG; the dialog is shown only after that message.
  EXPECT_FALSE(seen.visibleAtInit);
  EXPECT_EQ(seen.param, 1234);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(seen.ownerEnabledInLoop);
  EXPECT_EQ(seen.activeInLoop, dialog);
  // Offered the first tab stop, and TRUE gave it the focus.
  EXPECT_EQ(seen.offered, 100);
  EXPECT_EQ(seen.focusInLoop, 100);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner);

  const std::set<UINT> watched{WM_CREATE, WM_INITDIALOG, WM_SHOWWINDOW, WM_COMMAND, WM_DESTROY, WM_NCDESTROY};
  // Two WM_SHOWWINDOW: one shows the dialog after WM_INITDIALOG, one hides it after the IDCANCEL
  // command and before destruction.
  const std::vector<UINT> expected{WM_CREATE,     WM_INITDIALOG, WM_SHOWWINDOW, WM_COMMAND,
                                   WM_SHOWWINDOW, WM_DESTROY,    WM_NCDESTROY};
  EXPECT_EQ(MessageLog::Get().Messages(dialog, watched), expected);
  // The owner is enabled again before the dialog goes away.
  std::vector<UINT> order;
  for (const Delivered& d : MessageLog::Get().Entries()) {
    if ((d.hwnd == owner && d.message == WM_ENABLE) || (d.hwnd == dialog && d.message == WM_DESTROY)) {
      order.push_back(d.message);
    }
  }
  // The owner gets WM_ENABLE twice, disabled as the loop starts and enabled as it ends. Both come
  // before the dialog's WM_DESTROY.
  EXPECT_EQ(order, (std::vector<UINT>{WM_ENABLE, WM_ENABLE, WM_DESTROY}));
}

TEST_F(DialogLifecycleTest, InitDialogResultDecidesTheFocus) {
  struct Case {
    const char* name;
    int focusedByProc;  // 0: the DLGPROC sets none
    INT_PTR initResult;
    int expected;
  };
  // A TRUE result moves the focus to the control offered in wParam, which is the first tab stop
  // 100, even after the procedure's own SetFocus. FALSE leaves the procedure's choice.
  const Case cases[] = {
      {"TRUE focuses the first tab stop", 0, TRUE, 100},
      {"FALSE keeps the DLGPROC's own choice", IDCANCEL, FALSE, IDCANCEL},
      {"TRUE wins over the DLGPROC's choice", IDCANCEL, TRUE, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ce::DialogTemplate t = Simple();
    // Captures c by reference. This holds because each dialog is destroyed within its own loop
    // iteration.
    handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
      if (message != WM_INITDIALOG) return FALSE;
      if (c.focusedByProc) SetFocus(GetDlgItem(hwnd, c.focusedByProc));
      return c.initResult;
    };
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, TestDlgProc, 0);
    ASSERT_TRUE(dialog);
    // Pumping lets showing and focusing finish before they are read.
    PumpDialog(dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
    EXPECT_TRUE(IsWindowVisible(dialog));
    DestroyWindow(dialog);
  }
}

TEST_F(DialogLifecycleTest, EndDialogInsideInitDialogNeverShowsOrDisables) {
  ce::DialogTemplate t = Simple();
  HWND dialog = nullptr;
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      dialog = hwnd;
      // Ending before WM_INITDIALOG returns means the loop never starts, so the dialog is never
      // shown and the owner is never disabled.
      EndDialog(hwnd, 7);
      PostMessageW(hwnd, WM_CLOSE, 0, 0);  // gone with the dialog, never handled
    }
    return FALSE;
  };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, TestDlgProc, 0), 7);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(IsWindow(dialog));
  // A handled WM_CLOSE would arrive as an IDCANCEL WM_COMMAND, as CloseAsksForCancel shows, so the
  // empty list proves the posted close was dropped.
  EXPECT_EQ(MessageLog::Get().Messages(dialog, {WM_SHOWWINDOW, WM_COMMAND}), std::vector<UINT>{});
  // No WM_ENABLE at all: the owner was never disabled, so it needs no re-enabling either.
  EXPECT_EQ(MessageLog::Get().Messages(owner, {WM_ENABLE}), std::vector<UINT>{});
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogLifecycleTest, NestedModalLoopsDispatchEveryMessageAndUnwindInOrder) {
  ce::DialogTemplate outerTemplate = Simple();
  ce::DialogTemplate innerTemplate = Simple();
  innerTemplate.y = 80;
  HWND outer = nullptr, inner = nullptr;
  std::vector<std::string> events;
  INT_PTR innerResult = 0;
  handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      (outer ? inner : outer) = hwnd;
      return TRUE;
    }
    if (message == kPoke) {
      events.push_back(hwnd == outer ? "outer poked" : "inner poked");
      return TRUE;
    }
    if (message == WM_COMMAND && hwnd == outer && LOWORD(wParam) == IDOK) {
      events.push_back("inner opens");
      // A second modal loop runs inside the outer dialog's WM_COMMAND. The remaining steps
      // therefore run under the inner loop.
      innerResult = DialogBoxIndirectParamW(nullptr, &innerTemplate, outer, TestDlgProc, 0);
      events.push_back("inner returned");
      return TRUE;
    }
    if (message == WM_COMMAND && hwnd == inner && LOWORD(wParam) == IDCANCEL) {
      // The outer dialog is asked to end while the inner one still runs: its loop ends when the
      // inner one has returned.
      EndDialog(outer, 2);
      EndDialog(inner, 5);
      return TRUE;
    }
    return FALSE;
  };
  steps.push_back([&] { ce::desktop::KeyPress(VK_RETURN); });  // outer: OK opens the inner dialog
  steps.push_back([&] {
    // Read inside the inner loop: the outer dialog, as the inner's owner, should be disabled and
    // the inner dialog active.
    events.push_back(IsWindowEnabled(outer) ? "outer enabled" : "outer disabled");
    events.push_back(GetActiveWindow() == inner ? "inner active" : "inner not active");
    PostMessageW(outer, kPoke, 0, 0);  // the inner loop dispatches the outer's messages too
    PostMessageW(owner, kPoke, 0, 0);
  });
  // Escape in the inner dialog sends it IDCANCEL, which ends both dialogs.
  steps.push_back([&] { ce::desktop::KeyPress(VK_ESCAPE); });
  RunStepsWhenIdle();

  INT_PTR outerResult = DialogBoxIndirectParamW(nullptr, &outerTemplate, owner, TestDlgProc, 0);

  EXPECT_EQ(outerResult, 2);
  EXPECT_EQ(innerResult, 5);
  // "outer poked" comes before "inner returned", so the inner loop dispatched the outer's message.
  // "inner returned" comes last, so the outer loop stayed alive until the inner call came back.
  EXPECT_EQ(events, (std::vector<std::string>{"inner opens", "outer disabled", "inner active", "outer poked",
                                              "inner returned"}));
  // The owner's poke is dispatched exactly once.
  EXPECT_EQ(MessageLog::Get().Messages(owner, {kPoke}), std::vector<UINT>{kPoke});
  EXPECT_FALSE(IsWindow(outer));
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogLifecycleTest, QuitEndsTheModalLoopAndStaysForTheOuterLoop) {
  ce::DialogTemplate t = Simple();
  // Posted from inside the modal loop.
  steps.push_back([] { PostQuitMessage(3); });
  RunStepsWhenIdle();
  // WM_QUIT ends the loop with 0, not an EndDialog result, and the owner is still re-enabled.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, TestDlgProc, 0), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG msg;
  // The loop leaves WM_QUIT, with its code 3, in the queue, so the caller's own loop still sees
  // it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(DialogLifecycleTest, CloseAsksForCancel) {
  ce::DialogTemplate t = Simple();
  handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    // Gives 9 only for the exact form of a Cancel click: IDCANCEL with BN_CLICKED and the Cancel
    // button's handle in lParam. Any other command ends with 1, so a 9 proves WM_CLOSE became that
    // command.
    if (message == WM_COMMAND) EndDialog(hwnd, wParam == MAKEWPARAM(IDCANCEL, BN_CLICKED) &&
                                                       reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, IDCANCEL)
                                                   ? 9
                                                   : 1);
    // TRUE only for WM_INITDIALOG, so the default focus applies.
    return message == WM_INITDIALOG;
  };
  // At this point the active window is the dialog that the modal loop activated.
  steps.push_back([&] { PostMessageW(GetActiveWindow(), WM_CLOSE, 0, 0); });
  RunStepsWhenIdle();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, TestDlgProc, 0), 9);
}

TEST_F(DialogLifecycleTest, TemplatesByIdAndCreationFailures) {
  ce::DialogTemplate t = Simple();
  t.caption = L"by id";
  // Registered under kTemplateId so CreateDialogParamW finds it through MAKEINTRESOURCEW. The
  // caption proves this template was the one used.
  ce::RegisterDialogTemplate(kTemplateId, t);
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTemplateId), owner, TestDlgProc, 0);
  ASSERT_TRUE(dialog);
  wchar_t caption[16];
  GetWindowTextW(dialog, caption, 16);
  EXPECT_STREQ(caption, L"by id");
  DestroyWindow(dialog);
  // After unregistering, the first two cases below ask for an id that no longer exists.
  EXPECT_TRUE(ce::UnregisterDialogTemplate(kTemplateId));
  MessageLog::Get().Clear();

  struct Case {
    const char* name;
    std::function<INT_PTR()> call;
    INT_PTR expected;
    DWORD error;
  };
  ce::DialogTemplate unknownClass = Simple();
  unknownClass.items.push_back(Item(L"NoSuchClass", 300, WS_VISIBLE));
  // Copied after the bad control is added, so tolerant differs only by DS_NOFAILCREATE.
  ce::DialogTemplate tolerant = unknownClass;
  tolerant.style |= DS_NOFAILCREATE;
  // Modal calls report failure as -1, and modeless calls as a null handle, read here as 0.
  const Case cases[] = {
      {"unregistered id, modal",
       [&] { return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplateId), owner, TestDlgProc, 0); }, -1,
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"unregistered id, modeless",
       [&] {
         return reinterpret_cast<INT_PTR>(
             CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kTemplateId), owner, TestDlgProc, 0));
       },
       0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a control of an unknown class", [&] { return DialogBoxIndirectParamW(nullptr, &unknownClass, owner, TestDlgProc, 0); },
       -1, ERROR_CANNOT_FIND_WND_CLASS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Queried with nullptr, the log holds no WM_INITDIALOG, so none of the failed creations reached
  // the procedure's initialisation.
  EXPECT_EQ(MessageLog::Get().Messages(nullptr, {WM_INITDIALOG}), std::vector<UINT>{});

  HWND made = CreateDialogIndirectParamW(nullptr, &tolerant, owner, TestDlgProc, 0);
  ASSERT_TRUE(made) << "DS_NOFAILCREATE keeps the dialog without the control";
  // Only the unknown-class control 300 is missing; the edit and the buttons were still made.
  EXPECT_FALSE(GetDlgItem(made, 300));
  EXPECT_TRUE(GetDlgItem(made, 100));
  DestroyWindow(made);
}

TEST_F(DialogLifecycleTest, PlacementFollowsTheTemplate) {
  RECT area;
  // The work area is read so the DS_CENTER row can compute its corner, area.left + (width - 100) /
  // 2, and likewise the top with 60.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  HWND parent = TopLevel(20, 40, 200, 100);
  ASSERT_TRUE(parent);
  struct Case {
    const char* name;
    DWORD style;
    HWND parent;
    POINT expected;  // screen position of the dialog's top-left corner
  };
  // For the centred child, 20 + 50 and 40 + 20 match (200 - 100) / 2 and (100 - 60) / 2 around the
  // parent made by TopLevel(20, 40, 200, 100).
  const Case cases[] = {
      {"as written", WS_POPUP | WS_VISIBLE, owner, {10, 40}},
      {"centred in the work area", WS_POPUP | WS_VISIBLE | DS_CENTER, owner,
       {area.left + (area.right - area.left - 100) / 2, area.top + (area.bottom - area.top - 60) / 2}},
      {"a child, relative to its parent", WS_CHILD | WS_VISIBLE, parent, {20 + 10, 40 + 40}},
      {"a child centred in its parent", WS_CHILD | WS_VISIBLE | DS_CENTER, parent, {20 + 50, 40 + 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ce::DialogTemplate t = Template({}, c.style);
    t.cx = 100;
    t.cy = 60;
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, c.parent, TestDlgProc, 0);
    ASSERT_TRUE(dialog);
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    // Placement never changes the size: 100 by 60 in every row.
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 60);
    DestroyWindow(dialog);
  }
}

TEST_F(DialogLifecycleTest, ModelessChildDialogLivesInsideItsParent) {
  ce::DialogTemplate host = Simple();
  ce::DialogTemplate page = Template({Item(L"TestEdit", 200, WS_VISIBLE | WS_TABSTOP)},
                                     WS_CHILD | WS_VISIBLE | WS_CAPTION | DS_CONTROL);
  page.x = 5;
  page.y = 100;
  page.cx = 100;
  page.cy = 50;
  // The host dialog is owned by the fixture's owner; the page becomes a child of that dialog.
  HWND dialog = CreateDialogIndirectParamW(nullptr, &host, owner, TestDlgProc, 0);
  ASSERT_TRUE(dialog);
  HWND child = CreateDialogIndirectParamW(nullptr, &page, dialog, TestDlgProc, 0);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetParent(child), dialog);
  EXPECT_TRUE(IsWindowVisible(child));
  // DS_CONTROL adds WS_EX_CONTROLPARENT and drops the WS_CAPTION that the template asked for.
  EXPECT_TRUE(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(GetWindowLongW(child, GWL_STYLE) & WS_CAPTION);
  RECT dialogRect, childRect;
  GetWindowRect(dialog, &dialogRect);
  GetWindowRect(child, &childRect);
  // The template's x 5 and y 100 appear as offsets from the dialog's window rectangle.
  EXPECT_EQ(childRect.left - dialogRect.left, 5);
  EXPECT_EQ(childRect.top - dialogRect.top, 100);
  HWND edit = GetDlgItem(child, 200);
  // Destroying the host takes the page and its edit with it.
  DestroyWindow(dialog);
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(edit));
  // EndDialog on the destroyed page fails and sets ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_FALSE(EndDialog(child, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
