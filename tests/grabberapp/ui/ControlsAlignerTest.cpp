// The re-layout on a real dialog: controls move in the owner's coordinates by the change against
// the recorded size, nothing moves at the recorded size, the storage size edit takes its up-down
// control and unit label along, and missing controls are reported and skipped.
#include "UiTestSupport.h"

#include "ControlsAligner.h"

namespace {

constexpr UINT kAlignTemplate = 9603;
constexpr int kLabel = 1100;
constexpr int kWide = 1101;
constexpr int kMissing = 4242;

class AlignDlg : public CDialog, public ControlsAligner {
 public:
  AlignDlg() : CDialog(kAlignTemplate), ControlsAligner(this) {}
  std::function<void(AlignDlg&)> layout;
  void alignControls() override {
    if (layout) layout(*this);
  }
  // Records the current size, as the dialogs' WM_SIZE handlers do.
  void Record() {
    CRect r;
    GetWindowRect(&r);
    m_recordedWidth = r.Width();
    m_recordedHeight = r.Height();
  }
  // Resizes the dialog, lays it out against the recorded size and records the new one.
  void ResizeAndAlign(int width, int height) {
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    alignControls();
    Record();
  }
  // A control's place in the dialog's coordinates.
  ControlsAligner::Place PlaceOf(int id) const {
    CRect owner, r;
    GetWindowRect(&owner);
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &r);
    return {r.left - owner.left, r.top - owner.top, r.Width(), r.Height()};
  }
};

::testing::AssertionResult IsPlace(const ControlsAligner::Place& p, int x, int y, int w, int h) {
  if (p.x == x && p.y == y && p.w == w && p.h == h) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << p.x << "," << p.y << " " << p.w << "x" << p.h;
}

class ControlsAlignerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Away from the screen's corner, so that screen and dialog coordinates differ.
    ce::RegisterDialogTemplate(
        kAlignTemplate,
        Template({Item(WC_STATICW, kLabel, WS_VISIBLE, 10, 10, 50, 20, L"label"),
                  Item(WC_STATICW, kWide, WS_VISIBLE, 10, 100, 200, 30, L"wide"),
                  Item(WC_EDITW, ControlsAligner::kStorageSizeEdit, WS_VISIBLE, 10, 50, 60, 20),
                  Item(WC_STATICW, ControlsAligner::kStorageSizeSpin, WS_VISIBLE, 0, 0, 10, 10),
                  Item(WC_STATICW, ControlsAligner::kStorageSizeUnit, WS_VISIBLE, 0, 0, 25, 15, L"MB")},
                 WS_POPUP | WS_VISIBLE, 5, 30, 220, 280));
  }
  void TearDown() override {
    ce::UnregisterDialogTemplate(kAlignTemplate);
    UiTest::TearDown();
  }
};

}  // namespace

TEST_F(ControlsAlignerTest, MovesControlsByTheSizeChange) {
  AlignDlg dlg;
  ASSERT_TRUE(dlg.Create(kAlignTemplate, nullptr));
  dlg.Record();
  dlg.layout = [](AlignDlg& d) {
    d.relayout(kLabel, ControlsAligner::kHalfGrow | ControlsAligner::kHalfDown);
    d.relayout(kWide, ControlsAligner::kGrow | ControlsAligner::kFollowRight);
  };
  dlg.ResizeAndAlign(220 + 101, 280 - 3);
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kLabel), 10, 9, 100, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kWide), 10, 100, 301, 30)) << "stretched, left edge kept";

  // The next change is measured from the size recorded after the first.
  dlg.ResizeAndAlign(221, 281);
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kLabel), 10, 11, 50, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kWide), 10, 100, 201, 30));

  // At the recorded size, or without flags, nothing moves.
  dlg.layout = [](AlignDlg& d) {
    d.relayout(kLabel, ControlsAligner::kDown);
    d.relayoutVertical(kWide, 0.5f, 0.25f);
  };
  dlg.alignControls();
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kLabel), 10, 11, 50, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kWide), 10, 100, 201, 30));
  dlg.layout = [](AlignDlg& d) { d.relayout(kLabel, 0); };
  dlg.ResizeAndAlign(300, 300);
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kLabel), 10, 11, 50, 20));
  EXPECT_TRUE(Asserts().empty());
  dlg.DestroyWindow();
}

// Fractions of the owner's height; left edge and width stay.
TEST_F(ControlsAlignerTest, VerticalPlacementByFractions) {
  AlignDlg dlg;
  ASSERT_TRUE(dlg.Create(kAlignTemplate, nullptr));
  dlg.Record();
  dlg.layout = [](AlignDlg& d) { d.relayoutVertical(kWide, 0.25f, 0.1f); };
  dlg.ResizeAndAlign(220, 320);
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kWide), 10, 80, 200, 32));
  dlg.DestroyWindow();
}

// The storage size edit takes the up-down control (30 wide) and the unit label (its own width,
// 2 pixels lower) along to its right.
TEST_F(ControlsAlignerTest, StorageSizeEditTakesItsNeighbours) {
  AlignDlg dlg;
  ASSERT_TRUE(dlg.Create(kAlignTemplate, nullptr));
  dlg.Record();
  dlg.layout = [](AlignDlg& d) { d.relayout(ControlsAligner::kStorageSizeEdit, ControlsAligner::kHalfGrow); };
  dlg.ResizeAndAlign(260, 280);
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(ControlsAligner::kStorageSizeEdit), 10, 50, 80, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(ControlsAligner::kStorageSizeSpin), 90, 50, 30, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(ControlsAligner::kStorageSizeUnit), 120, 52, 25, 20));
  dlg.DestroyWindow();
}

// Missing controls are reported by name and skipped; the others are still laid out.
TEST_F(ControlsAlignerTest, MissingControlsAreReportedAndSkipped) {
  AlignDlg dlg;
  ASSERT_TRUE(dlg.Create(kAlignTemplate, nullptr));
  ::DestroyWindow(::GetDlgItem(dlg.m_hWnd, ControlsAligner::kStorageSizeSpin));
  ::DestroyWindow(::GetDlgItem(dlg.m_hWnd, ControlsAligner::kStorageSizeUnit));
  dlg.Record();
  dlg.layout = [](AlignDlg& d) {
    d.relayout(kMissing, ControlsAligner::kGrow);
    d.relayoutVertical(kMissing, 0.1f, 0.1f);
    d.relayout(ControlsAligner::kStorageSizeEdit, ControlsAligner::kGrow);
    d.relayout(kLabel, ControlsAligner::kGrow);
  };
  dlg.ResizeAndAlign(240, 280);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"Assert failed. Condition: wnd", "Assert failed. Condition: wnd",
                                                 "Assert failed. Condition: wndSpin",
                                                 "Assert failed. Condition: wndStatic"}));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(ControlsAligner::kStorageSizeEdit), 10, 50, 80, 20));
  EXPECT_TRUE(IsPlace(dlg.PlaceOf(kLabel), 10, 10, 70, 20));
  dlg.DestroyWindow();
}
