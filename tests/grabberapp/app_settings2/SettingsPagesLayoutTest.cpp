// The re-layout of the Camera, Storage and GPS pages when a page gets wider: labels and the
// location button grow, lists move with the right edge, the size edit grows by half and takes its
// up-down control and unit label along, the source buttons and the zone label stay.
#include <ce/com.h>

#include "PagesTestSupport.h"
#include "SettingsCameraDlg.h"
#include "SettingsGpsDlg.h"
#include "SettingsStorageDlg.h"

namespace pages_test {
namespace {

// Fixture that makes a page 100 pixels wider and checks each listed control's horizontal shift and
// width change against the rule given for it.
class PagesLayoutTest : public PagesTest {
 protected:
  // Both corners are mapped from screen to page coordinates, so positions are measured from the
  // page and compare directly before and after the resize.
  static RECT Place(CWnd* page, int id) {
    RECT r{};
    HWND control = ::GetDlgItem(page->m_hWnd, id);
    EXPECT_NE(control, nullptr) << id;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, page->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Each rule is relative to the 100-pixel widening. A control that grows by half, next to one
  // that moves by half, keeps the gap between them: 50 more width pushes its neighbour 50 to the
  // right.
  enum Move { kStays, kGrows, kFollows, kGrowsHalf, kMovesHalf };
  struct Expect {
    int id;
    Move move;
  };
  void CheckWidening(CWnd* page, const std::vector<Expect>& expects) {
    std::vector<RECT> before;
    for (const Expect& e : expects) before.push_back(Place(page, e.id));
    RECT pageRect{};
    page->GetWindowRect(&pageRect);
    ::SetWindowPos(page->m_hWnd, nullptr, 0, 0, pageRect.right - pageRect.left + 100, pageRect.bottom - pageRect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Pumping lets the page handle the size change and move its controls before they are measured
    // again.
    Pump(50);
    for (size_t i = 0; i < expects.size(); ++i) {
      SCOPED_TRACE("control " + std::to_string(expects[i].id));
      const RECT& a = before[i];
      const RECT b = Place(page, expects[i].id);
      int dx = 0, dw = 0;
      switch (expects[i].move) {
        case kStays: break;
        case kGrows: dw = 100; break;
        case kFollows: dx = 100; break;
        case kGrowsHalf: dw = 50; break;
        case kMovesHalf: dx = 50; break;
      }
      EXPECT_EQ(b.left - a.left, dx);
      EXPECT_EQ((b.right - b.left) - (a.right - a.left), dw);
      // The top is checked for every control, so any vertical move fails whatever the horizontal
      // rule.
      EXPECT_EQ(b.top, a.top);
    }
  }
};

TEST_F(PagesLayoutTest, CameraPage) {
  // COM is initialized only around the camera page. A test camera count of 0 is set for the page
  // and put back to -1 before COM is released.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ce::SetTestCameraCount(0);
  auto* page = Open<CSettingsCameraDlg>(IDD_SETTINGS_CAMERA);
  ASSERT_NE(page, nullptr);
  Enter(IM_CameraSettings);
  std::vector<Expect> expects;
  for (int id : {1030, 1027, 1066, 1039, 1041, 1054}) expects.push_back({id, kGrows});
  for (int id : {1032, 1026, 1031, 1040, 1068, 1056}) expects.push_back({id, kFollows});
  CheckWidening(page, expects);
  ce::SetTestCameraCount(-1);
  CoUninitialize();
}

TEST_F(PagesLayoutTest, StoragePage) {
  auto* page = Open<CSettingsStorageDlg>(IDD_SETTINGS_STORAGE);
  ASSERT_NE(page, nullptr);
  Enter(IM_StorageSettings);
  CheckWidening(page, {{14001, kGrowsHalf}, {14002, kMovesHalf}, {1019, kMovesHalf}, {1067, kGrows},
                       {1015, kGrows}, {1020, kFollows}, {1064, kGrows}, {1016, kStays}, {1018, kStays}});
}

TEST_F(PagesLayoutTest, GpsPage) {
  auto* page = Open<CSettingsGPSDlg>(IDD_SETTINGS_GPS);
  ASSERT_NE(page, nullptr);
  Enter(IM_GpsSettings);
  CheckWidening(page, {{1062, kGrows}, {1076, kGrows}, {1058, kGrows}, {1060, kGrows}, {1079, kFollows},
                       {1059, kFollows}, {1061, kFollows}, {1085, kStays}, {1086, kStays}, {1080, kStays}});
}

}  // namespace
}  // namespace pages_test
