// The owner-drawn button on a real dialog: the take-over of the control's style, the dialog codes
// and BM_SETSTYLE, drawing requests, hover tracking on a driven clock, and clicks in check-box
// mode.
#include "UiTestSupport.h"

#include "BitmapButton.h"
#include "ButtonTable.h"

namespace {

constexpr UINT kButtonsTemplate = 9601;
constexpr int kRecord = 1000;
constexpr int kOther = 1001;
constexpr int kOk = 1008;
constexpr int kCheck = 1020;
constexpr int kTop = 40;  // the dialog's top on the screen, below the task bar

// The button with its hidden state reachable, and what the take-over made of it (the dialog
// manager moves the default frame with the focus later).
class ProbeButton : public BitmapButton {
 public:
  UINT_PTR HoverTimer() const { return m_hoverTimer; }
  struct TakeOver {
    bool checkBox, isDefault;
    DWORD type, style;
  } takeOver{};

 protected:
  void PreSubclassWindow() override {
    BitmapButton::PreSubclassWindow();
    takeOver = TakeOver{m_checkBox, m_defaultButton, m_buttonType, GetStyle()};
  }
};

// A dialog whose buttons take over the template's controls by data exchange.
class ButtonsDlg : public CDialog {
 public:
  ButtonsDlg() : CDialog(kButtonsTemplate) {}
  ProbeButton record, other, ok, check;
  int clicks = 0;

  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, kRecord, record);
    DDX_Control(pDX, kOther, other);
    DDX_Control(pDX, kOk, ok);
    DDX_Control(pDX, kCheck, check);
  }

 protected:
  void OnCheckClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ButtonsDlg, CDialog)
  ON_BN_CLICKED(kCheck, &ButtonsDlg::OnCheckClicked)
END_MESSAGE_MAP()

class BitmapButtonTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ce::RegisterDialogTemplate(
        kButtonsTemplate,
        Template({Item(WC_BUTTONW, kRecord, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 0, 0, 240, 40,
                       L"Record"),
                  Item(WC_BUTTONW, kOther, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 40, 240, 40, L"Other"),
                  Item(WC_BUTTONW, kOk, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 200, 100, 30, L"OK"),
                  Item(WC_BUTTONW, kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 120, 200, 100, 30,
                       L"Check")},
                 WS_POPUP | WS_VISIBLE, 0, kTop, 240, 260));
  }
  void TearDown() override {
    ce::UnregisterDialogTemplate(kButtonsTemplate);
    UiTest::TearDown();
  }
};

}  // namespace

// The take-over: check-box bit, default flag, remembered type, and owner draw in place of the
// type bits with the other style bits kept. The same objects take over a second dialog's controls
// as the first's (static tables), after the focus made Record the default in the first.
TEST_F(BitmapButtonTest, TakesOverTheControlsStyle) {
  ButtonsDlg dlg;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(dlg.Create(kButtonsTemplate, nullptr));
    struct Case {
      const char* label;
      ProbeButton* button;
      bool checkBox, isDefault;
      DWORD type;
      DWORD keptBits;
    };
    const Case cases[] = {
        {"push button", &dlg.record, false, false, BS_PUSHBUTTON, WS_TABSTOP | BS_MULTILINE},
        {"default push button", &dlg.ok, false, true, BS_PUSHBUTTON, WS_TABSTOP},
        {"auto check box", &dlg.check, true, false, BS_AUTOCHECKBOX, WS_TABSTOP},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      const ProbeButton::TakeOver& t = c.button->takeOver;
      EXPECT_EQ(t.style & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
      EXPECT_EQ(t.style & c.keptBits, c.keptBits);
      EXPECT_EQ(t.checkBox, c.checkBox);
      EXPECT_EQ(t.isDefault, c.isDefault);
      EXPECT_EQ(t.type, c.type);
    }
    dlg.record.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    dlg.DestroyWindow();
  }
}

// WM_GETDLGCODE tells the dialog manager which button is the default; BM_SETSTYLE moves the
// default flag and keeps the button owner-drawn.
TEST_F(BitmapButtonTest, DefaultFlagAndDialogCodes) {
  ButtonsDlg dlg;
  ASSERT_TRUE(dlg.Create(kButtonsTemplate, nullptr));
  dlg.ok.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  dlg.record.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_EQ(dlg.ok.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON),
            static_cast<LRESULT>(DLGC_DEFPUSHBUTTON));
  EXPECT_EQ(dlg.record.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON),
            static_cast<LRESULT>(DLGC_UNDEFPUSHBUTTON));
  struct Step {
    const char* label;
    ProbeButton* button;
    UINT style;
    bool isDefault;
  };
  const Step steps[] = {
      {"OK loses the default frame", &dlg.ok, BS_PUSHBUTTON, false},
      {"Record becomes the default", &dlg.record, BS_DEFPUSHBUTTON, true},
      {"another type leaves the flag", &dlg.record, BS_CHECKBOX, true},
      {"Record gives it back", &dlg.record, BS_PUSHBUTTON, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    s.button->SendMessage(BM_SETSTYLE, s.style, TRUE);
    EXPECT_EQ(s.button->IsDefault(), s.isDefault);
    EXPECT_EQ(s.button->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(s.button->SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, s.isDefault ? DLGC_DEFPUSHBUTTON : 0);
  }
  EXPECT_EQ(dlg.SendMessage(WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(dlg.record.m_hWnd)),
            reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH)));
  dlg.DestroyWindow();
}

// The window's drawing requests reach the look: icon, separator line and frame on the screen, and
// the pushed state moves the icon.
TEST_F(BitmapButtonTest, DrawsOnTheScreenByItsState) {
  ButtonTableEntry entries[] = {
      {kRecord, static_cast<int>(kSmallIcon), static_cast<int>(kLargeIcon), 1, ButtonTable::kBottomLine, {}},
      {kOk, static_cast<int>(kSmallIcon), static_cast<int>(kLargeIcon), 0, ButtonTable::kNoLine, {}},
  };
  class TableDlg : public CDialog, public ButtonTable {
   public:
    explicit TableDlg(ButtonTableEntry* e) : CDialog(kButtonsTemplate), ButtonTable(e, 2) {}
    void DoDataExchange(CDataExchange* pDX) override {
      for (int i = 0; i < m_count; ++i) DDX_Control(pDX, m_entries[i].id, m_entries[i].button);
    }
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      Layout();
      return TRUE;
    }
  } dlg(entries);
  ASSERT_TRUE(dlg.Create(kButtonsTemplate, nullptr));
  Pump();
  const COLORREF blue = OnScreen(RGB(0, 0, 200));
  const COLORREF white = OnScreen(RGB(255, 255, 255));
  // The flat button: icon at left + 3, centred in 40 pixels, on white, line on the last row.
  EXPECT_EQ(ScreenPixel(3, kTop + 8), blue);
  EXPECT_EQ(ScreenPixel(26, kTop + 31), blue);
  EXPECT_EQ(ScreenPixel(2, kTop + 8), white);
  EXPECT_EQ(ScreenPixel(27, kTop + 8), white);
  EXPECT_EQ(ScreenPixel(120, kTop + 39), OnScreen(ButtonTable::SeparatorColor()));
  EXPECT_EQ(ScreenPixel(120, kTop + 38), white);
  // The default button: black frame, then the border.
  EXPECT_EQ(ScreenPixel(10, kTop + 200), OnScreen(RGB(0, 0, 0)));
  EXPECT_EQ(ScreenPixel(12, kTop + 202), white);

  entries[0].button.SetState(TRUE);
  Pump();
  EXPECT_EQ(ScreenPixel(3, kTop + 8), white);
  EXPECT_EQ(ScreenPixel(4, kTop + 9), blue);
  entries[0].button.SetState(FALSE);
  Pump();
  EXPECT_EQ(ScreenPixel(3, kTop + 8), blue);
  dlg.DestroyWindow();
}

// Hover: a move over the flat button highlights it and starts the 50 ms timer; once the pointer is
// outside, the next tick ends the highlight. Each of the cancelling messages ends it at once.
TEST_F(BitmapButtonTest, HoverComesAndGoesWithThePointer) {
  ButtonsDlg dlg;
  ASSERT_TRUE(dlg.Create(kButtonsTemplate, nullptr));
  ProbeButton& b = dlg.record;
  b.SetColor(BitmapButtonLook::kBackHot, RGB(255, 0, 0));
  b.SetColor(BitmapButtonLook::kBackNormal, RGB(255, 255, 255));
  b.SetColor(BitmapButtonLook::kBackFocus, RGB(255, 255, 255));
  const COLORREF red = OnScreen(RGB(255, 0, 0));
  const COLORREF white = OnScreen(RGB(255, 255, 255));
  auto hoverAt = [&](int x, int y, WPARAM keys) {
    ce::desktop::PointerMove(x, kTop + y);
    b.SendMessage(WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
    Pump();
  };

  hoverAt(200, 20, MK_LBUTTON);
  EXPECT_FALSE(b.IsMouseOver()) << "a move with the button down does not start hovering";
  hoverAt(200, 20, 0);
  EXPECT_TRUE(b.IsMouseOver());
  EXPECT_EQ(b.HoverTimer(), BitmapButton::kHoverTimerId);
  EXPECT_EQ(ScreenPixel(200, kTop + 5), red);

  Advance(BitmapButton::kHoverPeriod);
  Pump();
  EXPECT_TRUE(b.IsMouseOver()) << "still inside at the tick";
  ce::desktop::PointerMove(200, kTop + 60);
  Pump();
  EXPECT_TRUE(b.IsMouseOver()) << "nothing before the next tick";
  Advance(BitmapButton::kHoverPeriod);
  Pump();
  EXPECT_FALSE(b.IsMouseOver());
  EXPECT_EQ(b.HoverTimer(), 0u);
  EXPECT_EQ(ScreenPixel(200, kTop + 5), white);

  struct Case {
    const char* label;
    UINT message;
    WPARAM wParam;
    bool ends;
  };
  const Case cases[] = {
      {"mouse leave", WM_MOUSELEAVE, 0, true},
      {"cancel mode", WM_CANCELMODE, 0, true},
      {"focus lost", WM_KILLFOCUS, 0, true},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, true},
      {"activated", WM_ACTIVATE, WA_ACTIVE, false},
      {"enabled", WM_ENABLE, TRUE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hoverAt(200, 20, 0);
    ASSERT_TRUE(b.IsMouseOver());
    b.SendMessage(c.message, c.wParam, 0);
    EXPECT_EQ(b.IsMouseOver(), !c.ends);
    EXPECT_EQ(b.HoverTimer() == 0, c.ends);
    b.SendMessage(WM_MOUSELEAVE);
  }

  // Disabling ends the hover and hands the focus on to the next control.
  hoverAt(200, 20, 0);
  b.SetFocus();
  b.EnableWindow(FALSE);
  EXPECT_FALSE(b.IsMouseOver());
  EXPECT_EQ(GetFocus(), dlg.other.m_hWnd);
  dlg.DestroyWindow();
}

// In check-box mode a click toggles the checked state and still reaches the dialog; a checked
// button draws pressed without moving.
TEST_F(BitmapButtonTest, CheckBoxModeTogglesOnClick) {
  ButtonsDlg dlg;
  ASSERT_TRUE(dlg.Create(kButtonsTemplate, nullptr));
  for (bool expected : {true, false, true}) {
    dlg.check.SendMessage(BM_CLICK);
    Pump();
    EXPECT_EQ(dlg.check.IsChecked(), expected);
  }
  EXPECT_EQ(dlg.clicks, 3);
  // A double click counts as a press.
  dlg.record.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_NE(dlg.record.GetState() & BST_PUSHED, 0u);
  dlg.record.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  dlg.DestroyWindow();
}
