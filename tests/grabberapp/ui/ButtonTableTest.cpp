// Button tables: small or large icons by the screen's smaller side, and the look each entry's
// button gets from Layout.
#include "../../platform/gdi/GdiProbe.h"
#include "UiTestSupport.h"

#include "ButtonTable.h"

namespace {

constexpr UINT kTableTemplate = 9602;

// The dialog doubles as its own button table. DoDataExchange subclasses each entry's button onto
// the control with the entry's id. Layout runs after CDialog::OnInitDialog because that is where
// MFC runs the data exchange, so the buttons are attached before Layout gives them their look.
class TableDlg : public CDialog, public ButtonTable {
 public:
  TableDlg(ButtonTableEntry* entries, int count) : CDialog(kTableTemplate), ButtonTable(entries, count) {}
  void DoDataExchange(CDataExchange* pDX) override {
    for (int i = 0; i < m_count; ++i) DDX_Control(pDX, m_entries[i].id, m_entries[i].button);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    Layout();
    return TRUE;
  }
};

class ButtonTableTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Two full-width push buttons stacked at the top and a default push button below them, in a
    // popup 40 pixels down the screen. The test's entries reuse the ids 1000, 1001 and 1008.
    ce::RegisterDialogTemplate(
        kTableTemplate,
        Template({Item(WC_BUTTONW, 1000, WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 200, 50, L"Menu"),
                  Item(WC_BUTTONW, 1001, WS_VISIBLE | BS_PUSHBUTTON, 0, 50, 200, 50, L"Menu"),
                  Item(WC_BUTTONW, 1008, WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 100, 100, 30, L"OK")},
                 WS_POPUP | WS_VISIBLE, 0, 40, 200, 200));
  }
  void TearDown() override {
    ce::UnregisterDialogTemplate(kTableTemplate);
    UiTest::TearDown();
  }
};

}  // namespace

// The smaller side decides, with 480 as the first large value. 480x479 is small because its
// smaller side is 479, while 640x480 and 800x480 are large because theirs is 480.
TEST_F(ButtonTableTest, LargeScreenByTheSmallerSide) {
  struct Case {
    int width, height;
    bool large;
  };
  const Case cases[] = {{480, 640, true}, {480, 479, false}, {640, 480, true}, {479, 800, false},
                        {240, 320, false}, {800, 480, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ce::screen::SetNaturalSize(c.width, c.height);
    EXPECT_EQ(ButtonTable::IsLargeScreen(), c.large);
    // The field is already set right after construction, even with no entries.
    EXPECT_EQ(ButtonTable(nullptr, 0).m_largeScreen, c.large);
  }
}

// Flat entries: white backgrounds, flat, margin 10, left-aligned text; the others white and
// framed with the default text placement. Icons by screen size; lines by the entry's line kind in
// the mean of the highlight and shadow colours.
TEST_F(ButtonTableTest, LayoutGivesEachButtonItsLook) {
  EXPECT_EQ(ButtonTable::SeparatorColor(), RGB(191, 191, 191)) << "255 and 128 halve to 191";
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large screen" : "small screen");
    // The screen size is set before the dialog and its table are built, since the table takes its
    // screen size when constructed.
    ce::screen::SetNaturalSize(large ? 480 : 240, large ? 640 : 320);
    ButtonTableEntry entries[] = {
        {1000, static_cast<int>(kSmallIcon), static_cast<int>(kLargeIcon), 1, ButtonTable::kBottomLine, {}},
        {1001, static_cast<int>(kSmallIcon), static_cast<int>(kLargeIcon), 1, ButtonTable::kTopLine, {}},
        {1008, static_cast<int>(kSmallIcon), static_cast<int>(kLargeIcon), 0, ButtonTable::kNoLine, {}},
    };
    TableDlg dlg(entries, 3);
    ASSERT_TRUE(dlg.Create(kTableTemplate, nullptr));
    // Icon edge in pixels: 48 on a large screen, 24 on a small one.
    const DWORD size = large ? 48 : 24;
    for (const ButtonTableEntry& e : entries) {
      SCOPED_TRACE(e.id);
      const BitmapButton& b = e.button;
      // flat 1 marks the two menu entries. The OK entry has 0 and keeps the frame and centred
      // word-wrapped text.
      const bool flat = e.flat == 1;
      EXPECT_EQ(b.IsFlat(), flat);
      EXPECT_EQ(b.GetTextMargin(), flat ? 10 : 0);
      EXPECT_EQ(b.GetTextFormat(), flat ? 0u : static_cast<UINT>(DT_CENTER | DT_WORDBREAK));
      for (auto i : {BitmapButtonLook::kBackHot, BitmapButtonLook::kBackNormal, BitmapButtonLook::kBackFocus})
        EXPECT_EQ(b.GetColor(i), RGB(255, 255, 255));
      for (auto i : {BitmapButtonLook::kTextHot, BitmapButtonLook::kTextNormal, BitmapButtonLook::kTextFocus})
        EXPECT_EQ(b.GetColor(i), GetSysColor(COLOR_BTNTEXT));
      const auto& icon = b.GetIconSlot(BitmapButtonLook::kIconNormal);
      ASSERT_NE(icon.icon, nullptr);
      EXPECT_EQ(icon.width, size);
      EXPECT_EQ(icon.height, size);
      // DrawIconEx with zero width and height, and without DI_DEFAULTSIZE, draws the icon at its
      // own size. On a 60x60 white probe, an opaque 48x48 icon changes exactly 2304 pixels.
      ProbeDc probe(60, 60);
      probe.Fill(RGB(255, 255, 255));
      DrawIconEx(probe.dc(), 0, 0, icon.icon, 0, 0, 0, nullptr, DI_NORMAL);
      EXPECT_EQ(probe.CountNot(RGB(255, 255, 255)), static_cast<int>(size * size)) << "loaded at its own size";
      EXPECT_EQ(b.GetIconSlot(BitmapButtonLook::kIconOut).icon, nullptr);
      EXPECT_EQ(b.GetIconSlot(BitmapButtonLook::kIconDisabled).icon, nullptr);
      // Only kTopLine gets a top pen and only kBottomLine a bottom pen. kNoLine gets neither.
      EXPECT_EQ(b.GetLinePen(true) != nullptr, e.line == ButtonTable::kTopLine);
      EXPECT_EQ(b.GetLinePen(false) != nullptr, e.line == ButtonTable::kBottomLine);
    }
    dlg.DestroyWindow();
  }
}
