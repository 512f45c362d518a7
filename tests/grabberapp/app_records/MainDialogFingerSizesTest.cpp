// What a finger meets on the real main dialog of a 480 x 640 screen, measured on the screen's
// pixels: a row of the records list, a check box of the Common page and the buttons of a message
// box are big enough to be hit in a car.
#include <gtest/gtest.h>

#include "CaptureFile.h"
#include "MainDialogTestSupport.h"
#include "SettingsCommonDlg.h"

namespace {

using app_test::IdleScript;
using app_test::OpenedDialogTest;
namespace fs = std::filesystem;

// The goals on this screen, in pixels.
constexpr int kRowHeight = 28;
constexpr int kCheckBoxSide = 26;
constexpr int kBoxButtonHeight = 40;

class MainDialogFingerSizesTest : public OpenedDialogTest {
 protected:
  void SetUp() override {
    OpenedDialogTest::SetUp();
    ShowBoxes();
    Open();
  }
  static RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

// The screen as it is now, painted.
class Shot {
 public:
  explicit Shot(HWND dialog) {
    UpdateWindow(dialog);
    ce::screen::CopyPixels(&m_pixels, &m_width, &m_height);
  }
  uint16_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * m_width + x];
  }
  // How many pixels of the colour at (x, y) run on from there in the direction (dx, dy), that
  // pixel included.
  int Run(int x, int y, int dx, int dy) const {
    int n = 0;
    while (n < m_width + m_height && At(x + n * dx, y + n * dy) == At(x, y)) ++n;
    return n;
  }

 private:
  std::vector<uint16_t> m_pixels;
  int m_width = 0, m_height = 0;
};

TEST_F(MainDialogFingerSizesTest, RowsCheckBoxesAndBoxButtonsFitAFinger) {
  // No record yet: Playback says so in a box; its buttons are what the finger has to hit.
  std::vector<RECT> buttons;
  {
    IdleScript script({AtTheBox(*dlg, [] { return false; }, [&](HWND box) {
      for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) buttons.push_back(WindowRect(b));
    })});
    Tap(IDC_BUTTON_PLAYBACK);
  }
  ASSERT_EQ(BoxTexts(), std::vector<std::wstring>{L"No captured video files found"});
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_GE(buttons[0].bottom - buttons[0].top, kBoxButtonHeight) << "the box's OK";

  // The records: row 0 is selected, its highlight band is one row high.
  const ULONGLONG t0 = 129'445'000'000'000'000ULL;
  for (int i = 0; i < 3; ++i) {
    const ULONGLONG start = t0 + i * 36'000'000'000ULL;
    WriteCapture("r" + std::to_string(i) + ".cpt", start, start + 600'000'000ULL);
  }
  Tap(IDC_BUTTON_PLAYBACK);
  ASSERT_EQ(dlg->currMode, static_cast<unsigned>(IM_RecordList));
  const RECT list = WindowRect(dlg->GetDlgItem(IDC_LIST_RECORDS)->m_hWnd);
  const int column = list.right - GetSystemMetrics(SM_CXVSCROLL) - 4;  // right of the row's text
  EXPECT_GE(Shot(dlg->m_hWnd).Run(column, list.top + 1, 0, 1), kRowHeight) << "a records row";

  // The Common page's first check box: its frame on the left and along the top.
  Tap(IDC_BUTTON_CANCEL);
  dlg->SwitchInterface(IM_SettingsMenu);
  dlg->SwitchInterface(IM_CommonSettings);
  StackedPageEntry* page = dlg->GetActivePage();
  ASSERT_TRUE(page && page->m_pDialog);
  HWND check = ::GetDlgItem(page->m_pDialog->m_hWnd, IDC_CHECK_AUTORECORD);
  ASSERT_NE(check, nullptr);
  const Shot shot(dlg->m_hWnd);
  const RECT r = WindowRect(check);
  const int middle = (r.top + r.bottom) / 2;
  int top = middle;
  while (top > r.top && shot.At(r.left, top - 1) == shot.At(r.left, middle)) --top;
  EXPECT_GE(shot.Run(r.left, top, 0, 1), kCheckBoxSide) << "the check box's height";
  EXPECT_GE(shot.Run(r.left, top, 1, 0), kCheckBoxSide) << "the check box's width";
}

}  // namespace
