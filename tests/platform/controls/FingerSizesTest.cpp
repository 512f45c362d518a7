// What a finger has to hit grows with the screen: measured on the screen's pixels, every row, box,
// button and arrow of the controls is twice as big on a 480 x 640 screen as on a 240 x 320 one.
#include "ControlTestSupport.h"

#include <ce/shell.h>

#include <functional>

namespace {

// The screen as it is now, painted, with runs of one colour.
class Shot {
 public:
  explicit Shot(HWND window) {
    UpdateWindow(window);
    ce::screen::CopyPixels(&m_pixels, &m_width, &m_height);
  }
  uint16_t At(POINT p) const {
    if (p.x < 0 || p.y < 0 || p.x >= m_width || p.y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(p.y) * m_width + p.x];
  }
  static uint16_t Of(COLORREF c) {
    return static_cast<uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
  }
  // Pixels of the colour at p, from p on in the direction (dx, dy).
  int Run(POINT p, int dx, int dy) const {
    int n = 0;
    while (n < m_width + m_height && At(POINT{p.x + n * dx, p.y + n * dy}) == At(p)) ++n;
    return n;
  }
  // The first point from p on in the direction (dx, dy) that has the colour; p itself when none.
  POINT Find(POINT p, int dx, int dy, COLORREF colour, int limit) const {
    for (int n = 0; n < limit; ++n) {
      const POINT q{p.x + n * dx, p.y + n * dy};
      if (At(q) == Of(colour)) return q;
    }
    return p;
  }

 private:
  std::vector<uint16_t> m_pixels;
  int m_width = 0, m_height = 0;
};

POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

class FingerSizesTest : public ControlTest {
 protected:
  // A list of rows, its first selected.
  HWND Rows(LPCWSTR cls, UINT add, UINT select, DWORD style) {
    HWND list = Make(cls, L"", style, 41, 10, 10, 200, 200);
    for (int i = 0; i < 40; ++i) SendMessageW(list, add, 0, reinterpret_cast<LPARAM>(L"row"));
    if (select) SendMessageW(list, select, 0, 0);
    return list;
  }
  HTREEITEM TreeItem(HWND tree, HTREEITEM parent, const wchar_t* text) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<wchar_t*>(text);
    return TreeView_InsertItem(tree, &ins);
  }
};

TEST_F(FingerSizesTest, RowsBoxesAndArrowsGrowWithTheScreen) {
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), arrow = GetSysColor(COLOR_BTNTEXT);
  struct Case {
    const char* name;
    std::function<int()> measure;  // pixels on the screen as it is
  };
  const Case cases[] = {
      {"list box row",
       [&] {
         HWND list = Rows(WC_LISTBOXW, LB_ADDSTRING, LB_SETCURSEL, WS_BORDER | WS_VSCROLL);
         const int n = Shot(list).Run(ScreenPoint(list, 150, 1), 0, 1);
         DestroyWindow(list);
         return n;
       }},
      {"list box scroll bar's thumb",
       [&] {
         HWND list = Rows(WC_LISTBOXW, LB_ADDSTRING, 0, WS_BORDER | WS_VSCROLL);
         const int n = Shot(list).Run(ScreenPoint(list, 197, 3), -1, 0);  // inside the border and the bar's edge
         DestroyWindow(list);
         return n;
       }},
      {"combo box line",
       [&] {
         HWND combo = Rows(WC_COMBOBOXW, CB_ADDSTRING, CB_SETCURSEL, CBS_DROPDOWNLIST | WS_VSCROLL);
         RECT r{};
         GetWindowRect(combo, &r);
         DestroyWindow(combo);
         return static_cast<int>(r.bottom - r.top);
       }},
      {"combo box list row",
       [&] {
         HWND combo = Rows(WC_COMBOBOXW, CB_ADDSTRING, CB_SETCURSEL, CBS_DROPDOWNLIST | WS_VSCROLL);
         SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
         HWND popup = FindWindowW(WC_COMBOLBOXW, nullptr);
         const int n = Shot(popup).Run(ScreenPoint(popup, 120, 1), 0, 1);
         SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
         DestroyWindow(combo);
         return n;
       }},
      {"tree row",
       [&] {
         HWND tree = Make(WC_TREEVIEWW, L"", TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 42, 10, 10, 200, 200);
         HTREEITEM root = TreeItem(tree, TVI_ROOT, L"folder");
         TreeItem(tree, root, L"file");
         RECT r{};
         TreeView_GetItemRect(tree, root, &r, FALSE);
         DestroyWindow(tree);
         return static_cast<int>(r.bottom - r.top);
       }},
      {"tree expander",
       [&] {
         HWND tree = Make(WC_TREEVIEWW, L"", TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 42, 10, 10, 200, 200);
         HTREEITEM root = TreeItem(tree, TVI_ROOT, L"folder");
         TreeItem(tree, root, L"file");
         RECT r{};
         TreeView_GetItemRect(tree, root, &r, TRUE);
         // The button's frame, left of the text on the row's middle.
         const Shot shot(tree);
         const POINT frame = shot.Find(ScreenPoint(tree, 1, (r.top + r.bottom) / 2), 1, 0,
                                       GetSysColor(COLOR_BTNSHADOW), r.left);
         int top = frame.y;
         while (shot.At(POINT{frame.x, top - 1}) == shot.At(frame)) --top;
         DestroyWindow(tree);
         return shot.Run(POINT{frame.x, top}, 0, 1);
       }},
      {"check box",
       [&] {
         HWND box = Make(WC_BUTTONW, L"", BS_AUTOCHECKBOX, 43, 10, 10, 200, 60);
         const Shot shot(box);
         const POINT middle = ScreenPoint(box, 0, 30);
         int top = middle.y;
         while (shot.At(POINT{middle.x, top - 1}) == Shot::Of(ink)) --top;
         DestroyWindow(box);
         return shot.Run(POINT{middle.x, top}, 1, 0);
       }},
      {"radio button",
       [&] {
         HWND radio = Make(WC_BUTTONW, L"", BS_AUTORADIOBUTTON, 44, 10, 10, 200, 60);
         const Shot shot(radio);
         const POINT left = shot.Find(ScreenPoint(radio, 0, 29), 1, 0, ink, 40);
         const POINT right = shot.Find(ScreenPoint(radio, 60, 29), -1, 0, ink, 60);
         DestroyWindow(radio);
         return static_cast<int>(right.x - left.x + 1);
       }},
      {"up-down arrow",
       [&] {
         HWND updown = Make(UPDOWN_CLASSW, L"", 0, 45, 10, 10, 60, 100);
         const Shot shot(updown);
         // The widest row of the upper arrow's triangle, inside the arrow's frame.
         int widest = 0;
         for (int y = 2; y < 48; ++y) {
           const POINT first = shot.Find(ScreenPoint(updown, 2, y), 1, 0, arrow, 56);
           if (shot.At(first) == Shot::Of(arrow)) widest = std::max(widest, shot.Run(first, 1, 0));
         }
         DestroyWindow(updown);
         return widest;
       }},
  };
  // Clear of the task bar, which grows too.
  SetWindowPos(parent_, nullptr, 0, 60, 240, 260, SWP_NOZORDER | SWP_NOACTIVATE);
  std::vector<int> small;
  for (const Case& c : cases) small.push_back(c.measure());
  ce::screen::SetNaturalSize(480, 640);
  ce::shell::LayoutForScreen();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int large = cases[i].measure();
    EXPECT_GT(small[i], 4) << "found on the small screen";
    EXPECT_GE(large, 2 * small[i] - 2) << "twice as big: " << small[i] << " and " << large;
  }
}

}  // namespace
