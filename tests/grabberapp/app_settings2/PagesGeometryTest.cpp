// The geometry and the look of every settings page as the driver meets it, on a portrait and a
// landscape screen, turned both ways: each closed combo box is one line high, what lies under the
// middle and the corners of each control is that control (no control covers another, none is off
// the screen), and pixel probes on the screen find the shapes of the combo boxes, the radio
// buttons and the OK tick, and the icons inside their buttons; the Storage page's size field shows
// every digit of the sizes it takes. Each screen runs again with a language file of long captions
// for OK and Cancel.
#include <ce/com.h>

#include "../../platform/gdi/GdiProbe.h"
#include "ButtonTable.h"
#include "Language.h"
#include "PagesTestSupport.h"
#include "SettingsCommonDlg.h"
#include "SettingsGpsDlg.h"
#include "SettingsStorageDlg.h"
#include "SettingsVideoDlg.h"

namespace pages_test {
namespace {

// The captions a language file gives OK, Cancel and Delete.
struct Captions {
  const char* name;
  const char* ok;
  const char* cancel;
  const char* remove;
};

struct Screen {
  const char* name;
  int width, height;  // natural size
  int rotation;       // "Rotation.screen"
  const Captions* captions = nullptr;  // none: no language file, the English texts
};

class PagesGeometryTest : public PagesTest, public ::testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    ce::screen::SetNaturalSize(GetParam().width, GetParam().height);
    ce::shell::LayoutForScreen();
    Settings("<Application><Rotation screen=\"" + std::to_string(GetParam().rotation) + "\"/></Application>");
    // The dialog was made with the fixture, on the screen the test before left: its icons follow this one.
    dlg.m_largeScreen = ButtonTable::IsLargeScreen();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    if (const Captions* c = GetParam().captions) {
      std::ofstream(appFolder / "language_xx.xml", std::ios::binary)
          << "<root><MainMenu><Ok value=\"" << c->ok << "\"/><Cancel value=\"" << c->cancel << "\"/><Delete value=\""
          << c->remove << "\"/></MainMenu></root>";
      ASSERT_TRUE(Language::GetInstance()->LoadFile(Util::GetAppFolder() + "language_xx.xml"));
    }
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    if (GetParam().captions) Language::GetInstance()->Unload();
    PagesTest::TearDown();
    CoUninitialize();
  }

  static RECT WindowRect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
  }
  static bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
  static std::string Name(HWND w) {
    wchar_t cls[64] = {}, text[64] = {};
    ::GetClassNameW(w, cls, 64);
    ::GetWindowTextW(w, text, 64);
    const RECT r = WindowRect(w);
    return Util::ApiStringToUtf8(cls) + " " + std::to_string(::GetDlgCtrlID(w)) + " \"" + Util::ApiStringToUtf8(text) +
           "\" at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  static std::wstring Class(HWND w) {
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    return cls;
  }
  // The shown window that is on top at a screen point inside `root`, disabled ones included.
  static HWND TopAt(HWND root, POINT p) {
    for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (::IsWindowVisible(c) && Contains(WindowRect(c), p)) return TopAt(c, p);
    }
    return root;
  }
  // The shown windows inside `root` that hold no shown window.
  static void Leaves(HWND root, std::vector<HWND>* out) {
    bool any = false;
    for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(c)) continue;
      any = true;
      Leaves(c, out);
    }
    if (!any) out->push_back(root);
  }
};

TEST_P(PagesGeometryTest, ClosedCombosAreOneLineAndEveryControlIsOnTopAtItsMiddle) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  const SIZE screen = ce::screen::GetSize();
  SCOPED_TRACE(std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
  const struct {
    const char* name;
    unsigned mode;
    int combos;
  } pages[] = {
      {"settings menu", IM_SettingsMenu, 0}, {"common", IM_CommonSettings, 0},   {"camera", IM_CameraSettings, 6},
      {"video", IM_VideoSettings, 2},        {"storage", IM_StorageSettings, 0}, {"gps", IM_GpsSettings, 3},
  };
  TEXTMETRICW tm{};
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    Enter(page.mode);
    ASSERT_EQ(dlg.currMode, page.mode);
    std::vector<HWND> controls;
    Leaves(dlg.m_hWnd, &controls);
    const HWND panel = ::FindWindowW(L"SipWndClass", nullptr);
    int combos = 0;
    for (HWND c : controls) {
      SCOPED_TRACE(Name(c));
      const RECT r = WindowRect(c);
      wchar_t cls[32] = {};
      ::GetClassNameW(c, cls, 32);
      if (std::wstring(cls) == WC_COMBOBOXW) {
        ++combos;
        EXPECT_LT(r.bottom - r.top, 2 * tm.tmHeight) << "a closed combo is one line high";
      }
      const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      EXPECT_TRUE(middle.x >= 0 && middle.y >= 0 && middle.x < screen.cx && middle.y < screen.cy) << "on the screen";
      // The middle and points just inside the corners: no other control lies over any part of it
      // (but the pixel of rounding the menu's placement by fractions of the height leaves).
      const POINT probes[] = {middle, {r.left + 1, r.top + 1}, {r.right - 2, r.top + 1}, {r.left + 1, r.bottom - 2},
                              {r.right - 2, r.bottom - 2}};
      for (const POINT& p : probes) {
        EXPECT_EQ(TopAt(dlg.m_hWnd, p), c) << "at " << p.x << "," << p.y << " covered by " << Name(TopAt(dlg.m_hWnd, p));
      }
      // Nothing else on the screen (another top-level window) is over its middle either, but the
      // input panel that a focused edit brought up (the Storage page's size takes the focus when
      // the page opens); the edit itself stays in view.
      HWND hit = ::WindowFromPoint(middle);
      const bool underPanel = hit == panel && ::IsWindowVisible(panel) && c != ::GetFocus() &&
                              std::wstring(Class(::GetFocus())) == L"EDIT";
      EXPECT_TRUE(hit == c || underPanel || (!::IsWindowEnabled(c) && (::IsChild(hit, c) || hit == dlg.m_hWnd)))
          << "under the middle: " << Name(hit);
    }
    EXPECT_EQ(combos, page.combos);
  }
}

// The screen as it is now, painted.
class ScreenShot {
 public:
  explicit ScreenShot(HWND dialog) {
    ::UpdateWindow(dialog);
    ce::screen::CopyPixels(&m_pixels, &m_width, &m_height);
  }
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
    const uint16_t v = m_pixels[static_cast<size_t>(y) * m_width + x];
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
  }

 private:
  std::vector<uint16_t> m_pixels;
  int m_width = 0, m_height = 0;
};

TEST_P(PagesGeometryTest, ProbesFindTheShapesOfCombosRadioButtonsAndIcons) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  const struct {
    const char* name;
    unsigned mode;
    std::vector<int> combos;
    std::vector<int> radios;
  } pages[] = {
      {"common", IM_CommonSettings, {}, {IDC_RADIO_VERT_RH, IDC_RADIO_HORZ_RH, IDC_RADIO_HORZ_LH}},
      {"camera", IM_CameraSettings, {1032, 1026, 1031, 1040, 1068, 1056}, {}},
      {"video", IM_VideoSettings, {IDC_COMBO_FPS, IDC_COMBO_BITRATE}, {}},
      {"gps", IM_GpsSettings, {IDC_GPS_COMBO_PORT, IDC_GPS_COMBO_BAUDRATE, IDC_GPS_COMBO_TIMEZONE},
       {IDC_GPS_RADIO_COM, IDC_GPS_RADIO_API}},
  };
  const COLORREF frame = ::GetSysColor(COLOR_WINDOWFRAME);
  // The shapes are drawn at the screen's metric scale: s times their size on a 240-pixel screen.
  const int s = ce::screen::GetMetricScale();
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    Enter(page.mode);
    ScreenShot shot(dlg.m_hWnd);
    auto control = [&](int id) {
      HWND found = nullptr;
      std::vector<HWND> all;
      Leaves(dlg.m_hWnd, &all);
      for (HWND c : all)
        if (::GetDlgCtrlID(c) == id) found = c;
      return found;
    };
    for (int id : page.combos) {
      SCOPED_TRACE("combo " + std::to_string(id));
      HWND c = control(id);
      ASSERT_NE(c, nullptr);
      const RECT r = WindowRect(c);
      const int mx = (r.left + r.right) / 2;
      // A framed line: the frame above and below the text, the page's background just below it.
      EXPECT_EQ(shot.At(mx, r.top), frame);
      EXPECT_EQ(shot.At(mx, r.bottom - 1), frame);
      EXPECT_NE(shot.At(mx, r.bottom + 1), frame);
      EXPECT_EQ(shot.At(mx, r.bottom + 1), shot.At(r.left - 3, (r.top + r.bottom) / 2)) << "the page below the line";
      // The arrow at the right end: a triangle pointing down on the button's face.
      const int height = r.bottom - r.top;
      const int buttonWidth = std::min(height, 16 * s);
      const int cx = (r.right - buttonWidth + r.right - 1) / 2, cy = (r.top + r.bottom) / 2 - 2 * s;
      const COLORREF face = shot.At(r.right - 3, r.top + 2);
      EXPECT_NE(shot.At(cx - 3 * s, cy), face) << "the wide top of the arrow";
      EXPECT_EQ(shot.At(cx - 3 * s, cy + 3 * s), face) << "narrowing down";
      EXPECT_NE(shot.At(cx, cy + 3 * s), face) << "to its point";
    }
    for (int id : page.radios) {
      SCOPED_TRACE("radio " + std::to_string(id));
      HWND c = control(id);
      ASSERT_NE(c, nullptr);
      const RECT r = WindowRect(c);
      const int box = 13 * s, far = 12 * s, half = 6 * s;
      const int top = r.top + (r.bottom - r.top - box) / 2;
      const COLORREF background = shot.At(r.left + box + 2, top);
      for (POINT corner : {POINT{0, 0}, POINT{far, 0}, POINT{0, far}, POINT{far, far}})
        EXPECT_EQ(shot.At(r.left + corner.x, top + corner.y), background) << "round: no corner " << corner.x << "," << corner.y;
      for (POINT edge : {POINT{half, 0}, POINT{0, half}, POINT{far, half}, POINT{half, far}})
        EXPECT_NE(shot.At(r.left + edge.x, top + edge.y), background) << "the ring at " << edge.x << "," << edge.y;
    }
  }

  // The icon buttons hold their icons inside their frames; the OK tick goes down to its foot and
  // up to the right.
  Enter(IM_VideoSettings);
  ScreenShot shot(dlg.m_hWnd);
  for (const ButtonTableEntry& entry : mainButtonTable) {
    if (!entry.button.m_hWnd || !::IsWindowVisible(entry.button.m_hWnd)) continue;
    SCOPED_TRACE("button " + std::to_string(entry.id));
    const BitmapButtonLook::IconSlotData& icon = entry.button.GetIconSlot(BitmapButtonLook::kIconNormal);
    RECT client{};
    ::GetClientRect(entry.button.m_hWnd, &client);
    EXPECT_LE(static_cast<int>(icon.height) + 4, client.bottom) << "the icon and a frame of two pixels";
  }
  const RECT ok = WindowRect(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  std::vector<int> foot;  // per column of the tick: its lowest green pixel
  for (int x = ok.left; x < ok.right; ++x) {
    int lowest = -1;
    for (int y = ok.top; y < ok.bottom; ++y) {
      const COLORREF c = shot.At(x, y);
      if (GetGValue(c) > 120 && GetRValue(c) < 80 && GetBValue(c) < 100) lowest = y;
    }
    if (lowest >= 0) foot.push_back(lowest);
  }
  ASSERT_GT(foot.size(), 10u);
  const auto deepest = std::max_element(foot.begin(), foot.end());
  EXPECT_GT(*deepest, foot.front()) << "the short stroke goes down to the foot";
  EXPECT_GT(*deepest, foot.back()) << "the long stroke rises from it";
  EXPECT_LT(deepest - foot.begin(), static_cast<long>(foot.size() / 2)) << "the foot is left of the middle";
}

// The columns from the first to the last one with ink (a pixel other than `background`) in a
// rectangle of a picture; 0 without ink.
template <typename Pixel>
int InkWidth(Pixel pixel, RECT r, COLORREF background) {
  int first = -1, last = -1;
  for (int x = r.left; x < r.right; ++x) {
    for (int y = r.top; y < r.bottom; ++y) {
      if (pixel(x, y) == background) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The size field shows every digit of a card's size up to the largest size the page reads, in
// the page's own font (every screen leaves the field that room beside its label): on the screen its
// digits take as many columns as the same text drawn whole in the field's font.
TEST_P(PagesGeometryTest, TheStorageSizeShowsEveryDigit) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  Enter(IM_StorageSettings);
  HWND edit = nullptr;
  std::vector<HWND> all;
  Leaves(dlg.m_hWnd, &all);
  for (HWND c : all)
    if (::GetDlgCtrlID(c) == IDC_STORAGE_EDIT_SIZE) edit = c;
  ASSERT_NE(edit, nullptr);
  // No caret or selection among the digits.
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  Pump(50);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  HDC dc = ::CreateCompatibleDC(nullptr);
  const auto metrics = [dc](HGDIOBJ font) {
    TEXTMETRICW tm{};
    const HGDIOBJ old = ::SelectObject(dc, font);
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    return tm;
  };
  const int smallest = metrics(::GetStockObject(DEFAULT_GUI_FONT)).tmHeight / ce::screen::GetMetricScale();
  const struct {
    const char* label;
    const wchar_t* size;
  } sizes[] = {
      {"a 128 GB card", L"131072"},
      {"a 2 TB card", L"2097152"},
      {"the largest size stored", L"2147483647"},
      {"the largest size read", L"4294967295"},
  };
  for (const auto& row : sizes) {
    SCOPED_TRACE(row.label);
    ::SetWindowTextW(edit, row.size);
    Pump(50);
    ScreenShot shot(dlg.m_hWnd);
    const RECT r = WindowRect(edit);
    const int shown = InkWidth([&](int x, int y) { return shot.At(x, y); },
                               RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, shot.At(r.left + 2, r.top + 2));

    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(edit, WM_GETFONT, 0, 0));
    if (!font) font = ::GetStockObject(DEFAULT_GUI_FONT);
    EXPECT_GE(metrics(font).tmHeight, smallest) << "readable";
    EXPECT_EQ(metrics(font).tmHeight, metrics(::GetStockObject(DEFAULT_GUI_FONT)).tmHeight)
        << "as high as the page's own text: the field is as wide as the digits need in it";
    // The whole text in that font, on a field of its own as wide as it needs.
    const int length = static_cast<int>(std::wcslen(row.size));
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, row.size, length, &extent);
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, extent.cx + 8, extent.cy + 8);
    ::ReleaseDC(nullptr, screen);
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    RECT whole{0, 0, extent.cx + 8, extent.cy + 8};
    HBRUSH brush = ::CreateSolidBrush(window);
    ::FillRect(dc, &whole, brush);
    ::DeleteObject(brush);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    RECT at{4, 4, extent.cx + 8, extent.cy + 8};
    ::DrawTextW(dc, row.size, length, &at, DT_SINGLELINE | DT_NOPREFIX);
    const int drawn = InkWidth([&](int x, int y) { return ::GetPixel(dc, x, y); }, whole, ::GetPixel(dc, 0, 0));
    ::SelectObject(dc, oldBitmap);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(bitmap);
    EXPECT_GT(drawn, 0);
    EXPECT_NEAR(shown, drawn, 1) << "every digit shown";
  }
  ::DeleteDC(dc);
}

// ---- every mode of the main dialog on the whole screen ------------------------------------------

// The font a control draws its text in.
HGDIOBJ FontOf(HWND w) {
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(w, WM_GETFONT, 0, 0));
  return font ? font : ::GetStockObject(DEFAULT_GUI_FONT);
}

// The extent of a text drawn in a control's font into a room of the given width.
SIZE Extent(HWND w, const std::wstring& text, int width, UINT format) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, FontOf(w));
  RECT r{0, 0, std::max(width, 1), 0};
  ::DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

std::wstring TextOf(HWND w) {
  wchar_t text[512] = {};
  ::GetWindowTextW(w, text, 512);
  return text;
}

// The room a control draws its own texts in and those texts (a combo box: each of its values), as the
// controls lay them out; false for a control without a text of its own to check.
struct TextRoom {
  RECT room;
  UINT format;
  std::vector<std::wstring> texts;
};
bool RoomOf(HWND w, TextRoom* out) {
  RECT client{};
  ::GetClientRect(w, &client);
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(w, GWL_STYLE));
  const std::wstring cls = [&] {
    wchar_t name[64] = {};
    ::GetClassNameW(w, name, 64);
    return std::wstring(name);
  }();
  const int s = ce::screen::GetMetricScale();
  *out = TextRoom{client, DT_SINGLELINE, {TextOf(w)}};
  if (cls == L"STATIC") {
    if ((style & SS_TYPEMASK) == SS_BITMAP) return false;
    if (!(style & SS_CENTERIMAGE) && (style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP) out->format = DT_WORDBREAK;
  } else if (cls == WC_COMBOBOXW) {
    // Between the frame and the arrow button, which is square up to 16 units of a 240-pixel screen.
    const int button = std::min<int>(client.bottom, 16 * s);
    out->room = RECT{client.left + 3, client.top + 2, client.right - button - 1, client.bottom - 2};
    out->texts.clear();
    const LRESULT count = ::SendMessageW(w, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      ::SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out->texts.push_back(text);
    }
  } else if (cls == L"BUTTON") {
    // The path buttons show a path of any length, as much of it as they hold.
    if (::GetDlgCtrlID(w) == IDC_BUTTON_NAV_PATH || ::GetDlgCtrlID(w) == IDC_STORAGE_BUTTON_LOCATION) return false;
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
        type == BS_3STATE || type == BS_AUTO3STATE) {
      // The box, a gap, then the text, which wraps when one line is too long.
      out->room.left += 13 * s + 4 * s;
      out->format = DT_WORDBREAK;
    } else if (type == BS_OWNERDRAW) {
      // The program's icon buttons: the icon three pixels from the left, the caption three after it.
      // A framed one (OK, Cancel, Delete) keeps its caption, centred in what the icon leaves, off the
      // frame and the default frame on either side, and on the right off the focus rectangle too.
      const ButtonTableEntry* entry = nullptr;
      for (ButtonTableEntry* table : {mainButtonTable, settingsMenuButtonTable})
        for (int i = 0; i < (table == mainButtonTable ? kMainButtonCount : kSettingsMenuButtonCount); ++i)
          if (table[i].button.m_hWnd == w) entry = &table[i];
      if (entry && entry->button.GetIconSlot(BitmapButtonLook::kIconNormal).icon)
        out->room.left += 3 + static_cast<int>(entry->button.GetIconSlot(BitmapButtonLook::kIconNormal).width) + 3;
      if (entry) out->room.left += entry->button.GetTextMargin();
      if (entry && !entry->flat)
        out->room = RECT{out->room.left + 2, out->room.top + 2, out->room.right - BitmapButtonLook::kCaptionRightInset,
                         out->room.bottom - 2};
    } else {
      out->room = RECT{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    }
  } else {
    return false;
  }
  return true;
}

std::string Utf8(const std::wstring& text) { return Util::ApiStringToUtf8(text); }

class ModesGeometry {
 public:
  // Every shown window of the dialog's tree is on the screen and inside its parent; no two shown
  // controls (windows that hold no shown window) overlap; every text is whole in its control.
  static void Check(HWND dialog) {
    const SIZE screen = ce::screen::GetSize();
    const RECT screenRect{0, 0, screen.cx, screen.cy};
    std::vector<HWND> shown;
    Collect(dialog, &shown);
    std::vector<HWND> controls;
    for (HWND w : shown) {
      SCOPED_TRACE(Describe(w));
      const RECT r = Rect(w);
      EXPECT_TRUE(Inside(r, screenRect)) << "on the screen";
      if (w != dialog) {
        EXPECT_TRUE(Inside(r, Rect(::GetParent(w)))) << "inside its parent " << Describe(::GetParent(w));
      }
      bool leaf = true;
      for (HWND c = ::GetWindow(w, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) leaf = leaf && !::IsWindowVisible(c);
      if (leaf && w != dialog) controls.push_back(w);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      const RECT a = Rect(controls[i]);
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const RECT b = Rect(controls[j]);
        const bool meet = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        if (meet && !Inside(a, b) && !Inside(b, a))
          ADD_FAILURE() << Describe(controls[i]) << " overlaps " << Describe(controls[j]);
      }
      SCOPED_TRACE(Describe(controls[i]));
      TextRoom room;
      if (!RoomOf(controls[i], &room)) continue;
      const int width = room.room.right - room.room.left;
      const int height = room.room.bottom - room.room.top;
      if (const ButtonTableEntry* entry = EntryOf(controls[i])) {
        const RECT ink = CaptionInk(*entry, controls[i]);
        EXPECT_TRUE(ink.left >= room.room.left && ink.top >= room.room.top && ink.right <= room.room.right &&
                    ink.bottom <= room.room.bottom)
            << "the caption drawn at " << ink.left << "," << ink.top << "-" << ink.right << "," << ink.bottom
            << " of a room at " << room.room.left << "," << room.room.top << "-" << room.room.right << ","
            << room.room.bottom;
      }
      for (const std::wstring& text : room.texts) {
        if (text.empty()) continue;
        const SIZE extent = Extent(controls[i], text, width, room.format);
        if (extent.cx <= width && extent.cy <= height) continue;
        // OK and Cancel may cut a caption that the row cannot hold, once Delete has no more room
        // than its own caption takes.
        const int id = ::GetDlgCtrlID(controls[i]);
        if ((id == IDC_BUTTON_OK || id == IDC_BUTTON_CANCEL) && ::GetParent(controls[i]) == dialog) {
          const HWND remove = ::GetDlgItem(dialog, IDC_BUTTON_DELETE);
          TextRoom its;
          ASSERT_TRUE(RoomOf(remove, &its));
          const int spare = (its.room.right - its.room.left) - Extent(remove, TextOf(remove), 0, its.format).cx;
          EXPECT_LE(spare, 2) << "\"" << Utf8(text) << "\" cut while Delete has room to spare";
          continue;
        }
        ADD_FAILURE() << "\"" << Utf8(text) << "\" takes " << extent.cx << " x " << extent.cy << " of a room of "
                      << width << " x " << height;
      }
    }
  }

 private:
  static const ButtonTableEntry* EntryOf(HWND w) {
    for (ButtonTableEntry* table : {mainButtonTable, settingsMenuButtonTable})
      for (int i = 0; i < (table == mainButtonTable ? kMainButtonCount : kSettingsMenuButtonCount); ++i)
        if (table[i].button.m_hWnd == w) return &table[i];
    return nullptr;
  }
  // Where an icon button draws its caption, in its client coordinates: the pixels that differ from
  // the button drawn with a blank caption, on a picture with a margin around the button so that
  // what is drawn past its edges shows; empty (0,0-0,0) when none differ.
  static RECT CaptionInk(const ButtonTableEntry& entry, HWND w) {
    RECT client{};
    ::GetClientRect(w, &client);
    constexpr int pad = 16;
    const int width = client.right + 2 * pad;
    const int height = client.bottom + 2 * pad;
    ProbeDc with(width, height), without(width, height);
    BitmapButton& button = const_cast<BitmapButton&>(entry.button);
    for (auto [picture, caption] : {std::pair{&with, TextOf(w)}, std::pair{&without, std::wstring(L" ")}}) {
      picture->Fill(RGB(255, 255, 255));
      const HGDIOBJ old = ::SelectObject(picture->dc(), FontOf(w));
      button.Draw(picture->dc(), RECT{pad, pad, pad + client.right, pad + client.bottom}, caption, false, false, false);
      ::SelectObject(picture->dc(), old);
    }
    const auto* a = static_cast<const uint32_t*>(with.bits());
    const auto* b = static_cast<const uint32_t*>(without.bits());
    RECT ink{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (a[static_cast<size_t>(y) * width + x] != b[static_cast<size_t>(y) * width + x]) {
          ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                     std::max<LONG>(ink.bottom, y + 1)};
        }
    if (ink.right == 0) return RECT{0, 0, 0, 0};
    return RECT{ink.left - pad, ink.top - pad, ink.right - pad, ink.bottom - pad};
  }
  static RECT Rect(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return r;
  }
  static bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
  }
  static void Collect(HWND w, std::vector<HWND>* out) {
    out->push_back(w);
    for (HWND c = ::GetWindow(w, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (::IsWindowVisible(c)) Collect(c, out);
  }
  static std::string Describe(HWND w) {
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    const RECT r = Rect(w);
    return Utf8(cls) + " " + std::to_string(::GetDlgCtrlID(w)) + " \"" + Utf8(TextOf(w)) + "\" at " +
           std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
};

// One dialog goes through every mode a driver reaches: the main menu, the settings menu and its five
// pages, the records list, the export's folder tree, About and the conversion's progress.
TEST_P(PagesGeometryTest, EveryModeFitsTheScreenWithItsTextsWhole) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  const SIZE screen = ce::screen::GetSize();
  SCOPED_TRACE(std::to_string(screen.cx) + "x" + std::to_string(screen.cy));
  const auto focusOk = [&] {
    // The Storage page opens on its size with the input panel up; the layout is the one without it.
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
    Pump(50);
  };
  {
    SCOPED_TRACE("main menu");
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_MainMenu));
    ModesGeometry::Check(dlg.m_hWnd);
    for (int i = 0; i < 5; ++i) {
      const RECT r = WindowRect(mainButtonTable[i].button.m_hWnd);
      EXPECT_EQ(screen.cx - r.right, r.left) << "the margins of menu button " << mainButtonTable[i].id;
    }
  }
  const struct {
    const char* name;
    unsigned mode;
  } pages[] = {{"settings menu", IM_SettingsMenu}, {"common", IM_CommonSettings}, {"camera", IM_CameraSettings},
               {"video", IM_VideoSettings},        {"storage", IM_StorageSettings}, {"gps", IM_GpsSettings}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    Enter(page.mode);
    ASSERT_EQ(dlg.currMode, page.mode);
    focusOk();
    ModesGeometry::Check(dlg.m_hWnd);
    if (page.mode != IM_SettingsMenu) continue;
    for (int i = 0; i < kSettingsMenuButtonCount; ++i) {
      const RECT r = WindowRect(settingsMenuButtonTable[i].button.m_hWnd);
      EXPECT_EQ(screen.cx - r.right, r.left) << "the margins of menu button " << settingsMenuButtonTable[i].id;
    }
  }
  {
    SCOPED_TRACE("folder tree");
    Enter(IM_StorageSettings);
    ::SendMessageW(::GetDlgItem(dlg.GetActivePage()->m_pDialog->m_hWnd, IDC_STORAGE_BUTTON_LOCATION), BM_CLICK, 0, 0);
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_FolderSelect));
    ModesGeometry::Check(dlg.m_hWnd);
    dlg.SendDlgItemMessage(IDC_BUTTON_CANCEL, BM_CLICK);
    Pump(200);
  }
  const struct {
    const char* name;
    unsigned mode;
  } others[] = {{"records list", IM_RecordList}, {"conversion", IM_Converting}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    dlg.SwitchInterface(other.mode);
    Pump(200);
    ModesGeometry::Check(dlg.m_hWnd);
  }
  {
    SCOPED_TRACE("about");
    dlg.SwitchInterface(IM_MainMenu);
    dlg.SendDlgItemMessage(IDC_BUTTON_ABOUT, BM_CLICK);
    Pump(200);
    ASSERT_EQ(dlg.currMode, static_cast<unsigned>(IM_About));
    ModesGeometry::Check(dlg.m_hWnd);
  }
}

// The size field that takes the focus stays above the input panel it brings up, whole on the
// screen; the dialog goes back to its place when the panel goes.
TEST_P(PagesGeometryTest, TheFocusedSizeStaysAboveTheInputPanel) {
  ASSERT_TRUE(dlg.Create(IDD_GRABBERAPP_DIALOG, nullptr));
  Advance(CGrabberAppDlg::kStartTimerPeriod);
  Pump(200);
  Enter(IM_StorageSettings);
  HWND edit = ::GetDlgItem(dlg.GetActivePage()->m_pDialog->m_hWnd, IDC_STORAGE_EDIT_SIZE);
  HWND panel = ::FindWindowW(L"SipWndClass", nullptr);
  ASSERT_TRUE(edit && panel);
  ASSERT_EQ(::GetFocus(), edit) << "the page opens on its size";
  ASSERT_TRUE(::IsWindowVisible(panel));
  const RECT field = WindowRect(edit);
  const RECT keys = WindowRect(panel);
  EXPECT_GE(field.top, 0) << "on the screen";
  EXPECT_LE(field.bottom, keys.top) << "above the panel";
  EXPECT_EQ(::WindowFromPoint(POINT{(field.left + field.right) / 2, (field.top + field.bottom) / 2}), edit);
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  Pump(50);
  EXPECT_FALSE(::IsWindowVisible(panel));
  EXPECT_EQ(WindowRect(dlg.m_hWnd).top, 0) << "back in its place";
}

// The screens a driver meets, each at every orientation the Common page offers: its natural size
// ("Vertical"), turned ("Horizontal") and turned the other way ("Horizontal (Left-Handed)").
std::vector<Screen> Screens(const Captions* captions = nullptr) {
  const struct {
    int width, height;
  } sizes[] = {{240, 320}, {320, 240}, {480, 640}, {800, 480}, {1024, 600}, {1280, 720}, {768, 1024}, {1920, 1080}};
  const struct {
    const char* name;
    int rotation;
  } orientations[] = {{"vertical", 90}, {"horizontal", 0}, {"left_handed", 180}};
  std::vector<Screen> screens;
  for (const auto& size : sizes)
    for (const auto& orientation : orientations) screens.push_back(Screen{orientation.name, size.width, size.height, orientation.rotation, captions});
  return screens;
}

// Long translations of OK and Cancel; the last caption's 70 characters fit a wide screen's row only
// when all of them are measured.
const Captions kGerman{"de", "Übernehmen", "Zurück zum Menü", "Löschen"};
const Captions kEnglish{"en", "Apply changes", "Back to the menu", "Delete"};
const Captions kSeventy{"seventy", "OK", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiWWWWWWW", "Delete"};

std::vector<Screen> LongCaptionScreens() {
  std::vector<Screen> screens;
  for (const Captions* captions : {&kGerman, &kEnglish, &kSeventy})
    for (const Screen& screen : Screens(captions)) screens.push_back(screen);
  return screens;
}

std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" + info.param.name +
         (info.param.captions ? std::string("_") + info.param.captions->name : "");
}

INSTANTIATE_TEST_SUITE_P(Screens, PagesGeometryTest, ::testing::ValuesIn(Screens()), ScreenName);
INSTANTIATE_TEST_SUITE_P(LongCaptions, PagesGeometryTest, ::testing::ValuesIn(LongCaptionScreens()), ScreenName);

}  // namespace
}  // namespace pages_test
