// Message boxes: answered by the test hook, or shown and answered by scripted keys.
#include "DialogTestSupport.h"
#include "../user/LayoutScreens.h"

#include <ce/screen.h>
#include <ce/shell.h>

#include <map>

namespace {

// What the box's loop looks like when the first key arrives, seen from its message filter.
struct Seen {
  HWND owner = nullptr;
  // Stays null until the first key reaches the box's loop, so a test can tell whether the filter
  // ever fired.
  HWND box = nullptr;
  // Starts true, so a case where the owner is never disabled cannot pass the check that it was
  // false.
  bool ownerEnabled = true;
  RECT boxRect{};
};
// Watches every message the message-box loop filters but always returns FALSE, so each message is
// still handled normally. It records only the first WM_KEYDOWN seen under MSGF_MESSAGEBOX: once
// `box` is set, later keys leave the record alone. At that moment the active window is the box,
// and the owner's enabled state is whatever the box's loop left it.
BOOL SeeFirstKey(MSG* msg, int code, void* context) {
  auto* seen = static_cast<Seen*>(context);
  if (code != MSGF_MESSAGEBOX || msg->message != WM_KEYDOWN || seen->box) return FALSE;
  seen->box = GetActiveWindow();
  seen->ownerEnabled = IsWindowEnabled(seen->owner);
  GetWindowRect(seen->box, &seen->boxRect);
  return FALSE;
}

class MessageBoxTest : public DialogTest {
 protected:
  // The owner sits at (0, 26), 240 by 268. It is focused and pumped before the log is cleared, so
  // its own focus and activation messages never show up in a test's log.
  void SetUp() override {
    DialogTest::SetUp();
    owner = TopLevel(0, 26, 240, 268);
    ASSERT_TRUE(owner);
    SetFocus(owner);
    Pump();
    MessageLog::Get().Clear();
  }
  HWND owner = nullptr;
};

TEST_F(MessageBoxTest, TheHookAnswersWithoutABox) {
  std::vector<ce::MessageBoxCall> calls;
  // Records each call and answers IDNO for a yes/no type and IDOK for anything else. No window
  // exists, so the answer comes straight from the hook.
  ce::SetMessageBoxHook([&](const ce::MessageBoxCall& call) {
    calls.push_back(call);
    return (call.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
  });
  EXPECT_EQ(MessageBoxW(owner, L"Delete?", L"Warning", MB_YESNO | MB_ICONWARNING), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, owner);
  EXPECT_EQ(calls[0].text, L"Delete?");
  EXPECT_EQ(calls[0].caption, L"Warning");
  EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  // A null text reaches the hook as an empty string.
  EXPECT_EQ(calls[1].text, L"");
  // No window was made and the owner was never disabled.
  EXPECT_EQ(MessageLog::Get().Messages(owner, {WM_ENABLE, WM_ACTIVATE}), std::vector<UINT>{});
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(MessageBoxTest, ScriptedKeysAnswerTheShownBox) {
  struct Case {
    const char* name;
    UINT type;
    const char* script;
    int expected;
  };
  // "key 0x1B" is the Escape key. With MB_RETRYCANCEL there are only two buttons, so MB_DEFBUTTON3
  // points past the last one and Enter falls back to Retry.
  const Case cases[] = {
      {"OK by Enter", MB_OK, "key enter", IDOK},
      {"OK by Escape", MB_OK | MB_ICONERROR, "key 0x1B", IDOK},
      {"the second button as default", MB_YESNO | MB_DEFBUTTON2, "key enter", IDNO},
      {"Escape does nothing without Cancel", MB_YESNO, "key 0x1B\nkey enter", IDYES},
      {"Escape is Cancel", MB_OKCANCEL, "key 0x1B", IDCANCEL},
      {"the third button as default", MB_YESNOCANCEL | MB_DEFBUTTON3, "key enter", IDCANCEL},
      {"a default past the last button is the first", MB_RETRYCANCEL | MB_DEFBUTTON3, "key enter", IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    seen.owner = owner;
    // Installed before the script starts, so the first scripted key is the one the filter catches.
    ce::SetMessageFilter(SeeFirstKey, &seen);
    ASSERT_TRUE(ce::desktop::RunScript(c.script));
    EXPECT_EQ(MessageBoxW(owner, L"Something happened.", L"Info", c.type), c.expected);
    ASSERT_TRUE(seen.box);
    // The box is a window of its own and not the owner, and the owner was disabled while it was
    // up.
    ASSERT_NE(seen.box, owner);
    EXPECT_FALSE(seen.ownerEnabled);
    // After MessageBoxW returns, the box is gone, the script has finished, and the owner is
    // enabled and active again.
    EXPECT_FALSE(IsWindow(seen.box));
    EXPECT_FALSE(ce::desktop::ScriptRunning());
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // On the screen, inside the work area.
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_GE(seen.boxRect.left, area.left);
    EXPECT_LE(seen.boxRect.right, area.right);
    EXPECT_GE(seen.boxRect.top, area.top);
    EXPECT_LE(seen.boxRect.bottom, area.bottom);
  }
}

// A quit (the program ends from outside) answers the box as Escape would, so that no caller reads
// an answer the driver never gave as "not Cancel", and goes on to the loops outside the box.
TEST_F(MessageBoxTest, AQuitAnswersTheBoxAsEscapeAndPassesOn) {
  struct Case {
    const char* name;
    UINT type;
    int expected;
  };
  // Only types with a Cancel button answer IDCANCEL. MB_OK answers IDOK, and types without either
  // answer 0.
  const Case cases[] = {
      {"OK only", MB_OK, IDOK},
      {"OK and Cancel", MB_OKCANCEL, IDCANCEL},
      {"Yes, No and Cancel", MB_YESNOCANCEL, IDCANCEL},
      {"Retry and Cancel", MB_RETRYCANCEL, IDCANCEL},
      {"Yes and No: no answer", MB_YESNO, 0},
      {"Abort, Retry and Ignore: no answer", MB_ABORTRETRYIGNORE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ce::desktop::RunScript("quit"));
    EXPECT_EQ(MessageBoxW(owner, L"Delete selected record?", L"Warning", c.type), c.expected);
    MSG msg{};
    // GetMessageW returns FALSE only for WM_QUIT, so this shows the box left the quit in the queue
    // for the outer loop.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE) << "the quit is still there for the outer loop";
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

TEST_F(MessageBoxTest, TheBoxHoldsTheTypesButtonsAndCaption) {
  struct Case {
    UINT type;
    std::vector<int> buttons;
  };
  const Case cases[] = {
      {MB_OK, {IDOK}},
      {MB_OKCANCEL, {IDOK, IDCANCEL}},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
      {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
      {MB_YESNO, {IDYES, IDNO}},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<int> found;
    std::wstring caption;
    // Runs inside the box's modal loop on its first idle turn and reads the box as it is shown.
    steps.push_back([&] {
      HWND box = GetActiveWindow();
      wchar_t text[32] = {};
      GetWindowTextW(box, text, 32);
      caption = text;
      RECT boxRect, buttonRect;
      GetWindowRect(box, &boxRect);
      // Collects the child IDs in the order GetWindow walks them. The expected lists give the
      // type's buttons in that same order.
      for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
        found.push_back(GetDlgCtrlID(b));
        GetWindowRect(b, &buttonRect);
        EXPECT_TRUE(buttonRect.left >= boxRect.left && buttonRect.right <= boxRect.right &&
                    buttonRect.top >= boxRect.top && buttonRect.bottom <= boxRect.bottom);
      }
      // No button carries IDCLOSE, so when MessageBoxW returns IDCLOSE it proves this step ran and
      // closed the box.
      EndDialog(box, IDCLOSE);
    });
    // Must be called before MessageBoxW. The hook then fires in the box's own loop, the only loop
    // running while the box is up.
    RunStepsWhenIdle();
    EXPECT_EQ(MessageBoxW(owner, L"Text", L"Caption", c.type), IDCLOSE);
    EXPECT_EQ(found, c.buttons);
    EXPECT_EQ(caption, L"Caption");
  }
}

}  // namespace

namespace {

// A box owned by a topmost window is topmost above it: the box is what a tap on its middle meets,
// whether the owner was topmost first or was made topmost (or raised again) while the box is up.
TEST_F(MessageBoxTest, ABoxOwnedByATopmostWindowIsAboveIt) {
  struct Case {
    const char* name;
    bool topmostFirst;
    std::function<void(HWND owner)> whileShown;
  };
  const Case cases[] = {
      {"the owner topmost before the box", true, [](HWND) {}},
      {"the owner raised again", true, [](HWND o) { BringWindowToTop(o); }},
      {"the owner made topmost under the box", false,
       [](HWND o) { SetWindowPos(o, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"the owner moved to the top of the topmost band", true,
       [](HWND o) { SetWindowPos(o, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the owner's band for every case. In the third case it starts outside the topmost
    // band, and the step then moves it in while the box is up.
    SetWindowPos(owner, c.topmostFirst ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND hit = nullptr, box = nullptr;
    steps.push_back([&] {
      box = GetActiveWindow();
      c.whileShown(owner);
      RECT r;
      GetWindowRect(box, &r);
      // Takes the centre of the box's window rect. With r = (10, 100, 230, 200) that is (120,
      // 150).
      hit = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      EndDialog(box, IDCLOSE);
    });
    RunStepsWhenIdle();
    EXPECT_EQ(MessageBoxW(owner, L"Select record first", L"Info", MB_OK), IDCLOSE);
    ASSERT_TRUE(box);
    ASSERT_NE(box, owner);
    // The hit may land on one of the box's buttons, which counts as the box.
    EXPECT_TRUE(hit == box || IsChild(box, hit)) << "the window under the box's centre is not the box";
  }
}

}  // namespace

namespace {

constexpr COLORREF kPageRed = RGB(248, 0, 0);
// Accepts kPageRed with a small margin on each channel.
bool IsPageRed(COLORREF c) { return GetRValue(c) >= 240 && GetGValue(c) < 8 && GetBValue(c) < 8; }

// The box stays whole over a page whose controls draw again while it is up, and its frame sets it
// apart from a page of the same face colour.
TEST_F(MessageBoxTest, ABoxOverAPageIsWholeAndFramed) {
  // Paints every owner-drawn item solid red. For other messages it returns 1 only for
  // WM_INITDIALOG, so the dialog's default focus handling still applies.
  handler = [](HWND, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
    if (message != WM_DRAWITEM) return message == WM_INITDIALOG;
    auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    HBRUSH brush = CreateSolidBrush(kPageRed);
    FillRect(draw->hDC, &draw->rcItem, brush);
    DeleteObject(brush);
    return TRUE;
  };
  // A page dialog inside the owner with an owner-drawn button under the whole box.
  ce::DialogItem button = Item(L"BUTTON", 12, WS_VISIBLE | BS_OWNERDRAW);
  // Without DS_SETFONT these values stay in pixels. The button covers x 0..240 and y 40..240 of
  // the page, which lies under the whole box.
  button.x = 0;
  button.y = 40;
  button.cx = 240;
  button.cy = 200;
  // DS_CONTROL with WS_CHILD makes the page a child dialog inside the owner, not a top-level
  // window.
  ce::DialogTemplate pageTemplate = Template({button}, WS_CHILD | WS_VISIBLE | DS_CONTROL);
  pageTemplate.x = 0;
  pageTemplate.y = 0;
  pageTemplate.cx = 240;
  pageTemplate.cy = 268;
  HWND page = CreateDialogIndirectParamW(nullptr, &pageTemplate, owner, TestDlgProc, 0);
  ASSERT_TRUE(page);
  HWND drawn = GetDlgItem(page, 12);
  struct Case {
    const char* name;
    std::function<void()> whileShown;
  };
  const Case cases[] = {
      {"nothing", [] {}},
      {"the page repainted", [&] { InvalidateRect(page, nullptr, TRUE); UpdateWindow(page); }},
      {"the owner-drawn button pushed", [&] { SendMessageW(drawn, BM_SETSTATE, TRUE, 0); }},
      {"the owner-drawn button released", [&] { SendMessageW(drawn, BM_SETSTATE, FALSE, 0); }},
      {"the page hidden and shown", [&] { ShowWindow(page, SW_HIDE); ShowWindow(page, SW_SHOW); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flushes what the previous case's box left to paint before the next box is shown.
    Pump();
    HWND box = nullptr;
    RECT r{};
    int redInside = 0;
    std::vector<COLORREF> edges;
    // The change is made on one idle turn, and the screen is read on the following turn. The
    // WM_NULL posted after each step wakes the loop, so the paint the change caused is done in
    // between.
    steps.push_back([&] {
      box = GetActiveWindow();
      GetWindowRect(box, &r);
      c.whileShown();
    });
    steps.push_back([&] {  // a turn later: whatever the change left to paint is painted
      HDC screen = GetDC(nullptr);
      for (int y = r.top; y < r.bottom; ++y) {
        // Counts red pixels over the whole window rect, frame included.
        for (int x = r.left; x < r.right; ++x) redInside += IsPageRed(GetPixel(screen, x, y));
      }
      int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
      // The right and bottom edges of a RECT are exclusive, so right - 1 and bottom - 1 are the
      // last column and row that belong to the box.
      edges = {GetPixel(screen, r.left, midY), GetPixel(screen, r.right - 1, midY),
               GetPixel(screen, midX, r.bottom - 1)};
      ReleaseDC(nullptr, screen);
      EndDialog(box, IDCLOSE);
    });
    RunStepsWhenIdle();
    EXPECT_EQ(MessageBoxW(owner, L"Storage size is too large too fit on disk, shrink it?", L"Warning", MB_OKCANCEL),
              IDCLOSE);
    ASSERT_TRUE(box);
    EXPECT_EQ(redInside, 0) << "the page's button drew over the box";
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // If the frame colour were the face colour, the edge check could not tell the box from the
    // page.
    ASSERT_NE(frame, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(edges, (std::vector<COLORREF>{frame, frame, frame})) << "the box's left, right and bottom edges";
  }
}

}  // namespace

namespace {

// What a box showed left of its text, read from the screen.
struct IconSeen {
  bool found = false;
  RECT bounds{};               // the icon's coloured pixels
  // Starts at the box's right edge, so a row with no black right of the icon leaves it there.
  int textLeft = 0;            // the text's first ink right of the icon, at the icon's rows
  // Raw 16-bit pixels, compared whole between types to tell shapes of the same colour apart.
  std::vector<uint16_t> look;  // the icon's pixels, row by row
};

bool IsIconColour(COLORREF c, COLORREF wanted) {
  // Each channel must lie strictly within 39 of the wanted value. For example, 200 matches
  // anything from 161 to 239.
  auto near = [](int a, int b) { return a > b - 40 && a < b + 40; };
  return near(GetRValue(c), GetRValue(wanted)) && near(GetGValue(c), GetGValue(wanted)) &&
         near(GetBValue(c), GetBValue(wanted));
}

// The icon a type asks for stands left of the text in its colour, and grows with the box: twice as
// big on a 480-pixel screen as on a 240-pixel one. A box without an icon type has none.
TEST_F(MessageBoxTest, TheIconTheTypeAsksForStandsLeftOfTheText) {
  struct Case {
    const char* name;
    UINT type;
    COLORREF colour;  // the icon's main colour
  };
  const Case cases[] = {
      {"error", MB_OKCANCEL | MB_ICONERROR, RGB(200, 24, 24)},
      {"question", MB_YESNO | MB_ICONQUESTION, RGB(0, 84, 190)},
      {"warning", MB_OK | MB_ICONWARNING, RGB(250, 200, 0)},
      {"information", MB_OK | MB_ICONINFORMATION, RGB(0, 84, 190)},
      {"none", MB_OK, RGB(0, 84, 190)},
  };
  const struct {
    int width, height, scale;
  } screens[] = {{240, 320, 1}, {480, 640, 2}};
  // Keyed by case name. The second screen overwrites the first, so the final comparison uses the
  // 480 by 640 looks.
  std::map<std::string, std::vector<uint16_t>> looks;
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
    ce::screen::SetNaturalSize(screen.width, screen.height);
    ce::shell::LayoutForScreen();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      IconSeen seen;
      steps.push_back([&] {
        HWND box = GetActiveWindow();
        // Paints the box before the screen is copied. Otherwise the copy could hold an unpainted
        // box.
        UpdateWindow(box);
        RECT r;
        GetWindowRect(box, &r);
        std::vector<uint16_t> pixels;
        int w = 0, h = 0;
        ce::screen::CopyPixels(&pixels, &w, &h);
        // Pixels are row-major, w per row. The row index is widened to size_t before multiplying.
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; };
        auto colour = [&](int x, int y) {
          const uint16_t v = at(x, y);
          // Splits a 5-6-5 pixel and scales each channel to 8 bits. For example, 0xF800 gives red
          // 31, which becomes 248, with green and blue 0.
          const int red = (v >> 11) & 31, green = (v >> 5) & 63, blue = v & 31;
          return RGB(red << 3, green << 2, blue << 3);
        };
        // Starts inverted, left at the box's right edge and right at its left edge, so the first
        // matching pixel sets all four sides through min and max.
        seen.bounds = RECT{r.right, r.bottom, r.left, r.top};
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) {
            if (!IsIconColour(colour(x, y), c.colour)) continue;
            seen.found = true;
            seen.bounds = RECT{std::min<LONG>(seen.bounds.left, x), std::min<LONG>(seen.bounds.top, y),
                               std::max<LONG>(seen.bounds.right, x + 1), std::max<LONG>(seen.bounds.bottom, y + 1)};
          }
        if (seen.found) {
          for (int y = seen.bounds.top; y < seen.bounds.bottom; ++y)
            for (int x = seen.bounds.left; x < seen.bounds.right; ++x) seen.look.push_back(at(x, y));
          seen.textLeft = r.right;
          for (int y = seen.bounds.top; y < seen.bounds.bottom; ++y)
            for (int x = seen.bounds.right; x < r.right; ++x)
              if (colour(x, y) == RGB(0, 0, 0)) seen.textLeft = std::min(seen.textLeft, x);
        }
        EndDialog(box, IDCLOSE);
      });
      RunStepsWhenIdle();
      EXPECT_EQ(MessageBoxW(owner, L"Something happened.", L"Caption", c.type), IDCLOSE);
      // Only the "none" case is plain MB_OK. The warning case adds MB_ICONWARNING, so it is still
      // checked.
      if (c.type == MB_OK) {
        EXPECT_FALSE(seen.found) << "no icon";
        continue;
      }
      ASSERT_TRUE(seen.found);
      // 32 pixels at scale 1 and 64 at scale 2, with a tolerance of 2 or 4.
      const int size = 32 * screen.scale;
      EXPECT_NEAR(seen.bounds.right - seen.bounds.left, size, 2 * screen.scale) << "as wide as the box's icons";
      EXPECT_NEAR(seen.bounds.bottom - seen.bounds.top, size, 2 * screen.scale) << "and as high";
      // The text must start within one icon width right of the icon.
      EXPECT_LT(seen.textLeft, seen.bounds.right + size) << "the text beside it";
      looks[c.name] = seen.look;
    }
  }
  // Both use the same blue, so only their shapes can differ.
  EXPECT_NE(looks["question"], looks["information"]) << "a question mark is no letter i";
}

}  // namespace

namespace {

// Dark pixels (the text's ink) of a text drawn in the system font on its own, on one line.
int InkOf(const std::wstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  RECT size{0, 0, 0, 0};
  // DT_CALCRECT only measures the text: it sets right and bottom to the text's size and draws
  // nothing.
  DrawTextW(dc, text.c_str(), -1, &size, DT_SINGLELINE | DT_CALCRECT);
  // A bitmap exactly the size of the text, so every pixel counted lies inside the text's box.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size.right, size.bottom);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  FillRect(dc, &size, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), -1, &size, DT_SINGLELINE);
  int ink = 0;
  for (int y = 0; y < size.bottom; ++y)
    for (int x = 0; x < size.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // A channel counts as dark below 100. Ink is a count of pixels, not of characters.
      ink += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  // Restores the font and bitmap before deleting the DC, so neither GDI object is still selected
  // when it is freed.
  SelectObject(dc, old);
  DeleteDC(dc);
  return ink;
}

// On every screen the boxes the program shows lie inside the screen's work area, their buttons
// inside them, whole (the label fits) and apart, and their text is whole: as much ink inside the
// box, outside the buttons, as the text has drawn on its own (a line cut off or covered has less).
// The icons drawn have no dark ink of their own.
TEST_F(MessageBoxTest, TheBoxFitsEveryScreenWithItsTextWhole) {
  struct Case {
    const char* name;
    const wchar_t* text;
    UINT type;
  };
  const Case cases[] = {
      {"short, one button", L"Please select a file", MB_OK | MB_ICONHAND},
      {"a question", L"Storage size is too large too fit on disk, shrink it?", MB_OKCANCEL | MB_ICONQUESTION},
      {"long, translated",
       L"\u041D\u0435 \u0443\u0434\u0430\u043B\u043E\u0441\u044C \u0437\u0430\u043F\u0443\u0441\u0442\u0438\u0442\u044C "
       L"\u043D\u0430\u0432\u0438\u0433\u0430\u0446\u0438\u043E\u043D\u043D\u0443\u044E \u043F\u0440\u043E\u0433\u0440"
       L"\u0430\u043C\u043C\u0443. Please specify a valid navigation program path in the GPS settings, then start "
       L"the recording again; the recording itself has not been stopped and goes on.",
       MB_OK | MB_ICONHAND},
      {"three buttons", L"The recording has stopped (The device is not ready.).", MB_ABORTRETRYIGNORE},
  };
  // Runs every case on every screen from LayoutScreens, after laying out again for each size.
  for (const LayoutScreen& screen : LayoutScreens()) {
    SCOPED_TRACE(screen.label);
    ce::screen::SetNaturalSize(screen.width, screen.height);
    ce::shell::LayoutForScreen();
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      RECT boxRect{};
      std::vector<RECT> buttons;
      int ink = 0;
      steps.push_back([&] {
        HWND box = GetActiveWindow();
        UpdateWindow(box);
        GetWindowRect(box, &boxRect);
        HDC dc = GetDC(nullptr);
        // Measures each button label in the system font so its size can be compared with the
        // button's.
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
          RECT r;
          GetWindowRect(b, &r);
          buttons.push_back(r);
          wchar_t label[32] = {};
          GetWindowTextW(b, label, 32);
          RECT text{0, 0, 0, 0};
          DrawTextW(dc, label, -1, &text, DT_SINGLELINE | DT_CALCRECT);
          // Strictly less on both axes, so a label exactly as wide or as high as its button counts
          // as cut.
          EXPECT_LT(text.right, r.right - r.left) << "the label of button " << GetDlgCtrlID(b) << " is cut";
          EXPECT_LT(text.bottom, r.bottom - r.top) << "the label of button " << GetDlgCtrlID(b) << " is cut";
        }
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        std::vector<uint16_t> pixels;
        int w = 0, h = 0;
        ce::screen::CopyPixels(&pixels, &w, &h);
        // Inside the frame, outside the buttons.
        for (int y = boxRect.top + 1; y < boxRect.bottom - 1; ++y)
          for (int x = boxRect.left + 1; x < boxRect.right - 1; ++x) {
            // The box may reach past the copied screen. Pixels outside it are skipped rather than
            // read out of range.
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            bool onButton = false;
            for (const RECT& r : buttons) onButton |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const uint16_t v = pixels[static_cast<size_t>(y) * w + x];
            // These limits match InkOf's threshold of 100 in 8-bit terms. Red 12 scales to 96,
            // which passes, and 13 to 104, which does not; green 24 to 96 and 25 to 100.
            ink += !onButton && ((v >> 11) & 31) < 13 && ((v >> 5) & 63) < 25 && (v & 31) < 13;
          }
        EndDialog(box, IDCLOSE);
      });
      RunStepsWhenIdle();
      EXPECT_EQ(MessageBoxW(owner, c.text, L"Error", c.type), IDCLOSE);
      EXPECT_TRUE(boxRect.left >= area.left && boxRect.top >= area.top && boxRect.right <= area.right &&
                  boxRect.bottom <= area.bottom)
          << "the box (" << boxRect.left << ", " << boxRect.top << ") - (" << boxRect.right << ", " << boxRect.bottom
          << ") leaves the work area";
      for (const RECT& r : buttons) {
        EXPECT_TRUE(r.left >= boxRect.left && r.top >= boxRect.top && r.right <= boxRect.right &&
                    r.bottom <= boxRect.bottom)
            << "a button outside the box";
        for (const RECT& o : buttons)
          if (&o != &r) {
            // Half-open overlap test, so buttons that only share an edge do not count as
            // overlapping.
            EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                << "two buttons on each other";
          }
      }
      const int alone = InkOf(c.text);
      // Allows 2 percent. For example, 1000 ink pixels may be off by 20, while text under 50
      // pixels of ink must match exactly because the division truncates.
      EXPECT_NEAR(ink, alone, alone / 50) << "the text's ink in the box against the text alone";
    }
  }
}

}  // namespace
