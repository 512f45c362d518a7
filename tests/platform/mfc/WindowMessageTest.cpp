// The ON_WM_xxx entries: each window message reaches its handler with its parameters unpacked
// (signed coordinates, window objects for handles) and the handler's answer goes back.
#include "MfcTestSupport.h"

namespace {

// Separates three cases: a null pointer, an object with no handle ("empty"), and an object
// wrapping a handle ("wnd").
std::string Name(CWnd* wnd) { return wnd ? (wnd->m_hWnd ? "wnd" : "empty") : "null"; }

// Subclassed over an existing plain top-level window. Each handler notes the arguments as the map
// unpacked them.
class AllMessages : public CWnd {
 protected:
  afx_msg int OnCreate(LPCREATESTRUCT) { return 0; }
  afx_msg void OnClose() { Note("OnClose"); }
  afx_msg void OnMove(int x, int y) { Note("OnMove " + std::to_string(x) + "," + std::to_string(y)); }
  afx_msg void OnSize(UINT type, int cx, int cy) {
    Note("OnSize " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  // Default hands WM_PAINT on to the window's own procedure, which the message log then records
  // after the note.
  afx_msg void OnPaint() {
    Note("OnPaint");
    Default();
  }
  // Returns 5 rather than TRUE to show that a BOOL handler's value reaches the sender unchanged.
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    Note(std::string("OnEraseBkgnd") + (dc ? " dc" : ""));
    return 5;
  }
  afx_msg void OnShowWindow(BOOL show, UINT status) {
    Note("OnShowWindow " + std::to_string(show) + " " + std::to_string(status));
  }
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized) {
    Note("OnActivate " + std::to_string(state) + " " + Name(other) + " " + std::to_string(minimized));
  }
  afx_msg void OnEnable(BOOL enable) { Note("OnEnable " + std::to_string(enable)); }
  afx_msg void OnCancelMode() { Note("OnCancelMode"); }
  afx_msg void OnSetFocus(CWnd* old) { Note("OnSetFocus " + Name(old)); }
  afx_msg void OnKillFocus(CWnd* next) { Note("OnKillFocus " + Name(next)); }
  // Notes nothing, so its case is checked only by its result.
  afx_msg UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    Note("OnSetCursor " + Name(wnd) + " " + std::to_string(hit) + " " + std::to_string(message));
    return TRUE;
  }
  afx_msg void OnMouseMove(UINT flags, CPoint p) { Mouse("OnMouseMove", flags, p); }
  afx_msg void OnLButtonDown(UINT flags, CPoint p) { Mouse("OnLButtonDown", flags, p); }
  afx_msg void OnLButtonUp(UINT flags, CPoint p) { Mouse("OnLButtonUp", flags, p); }
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p) { Mouse("OnLButtonDblClk", flags, p); }
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags) { Key("OnKeyDown", key, repeat, flags); }
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags) { Key("OnKeyUp", key, repeat, flags); }
  afx_msg void OnChar(UINT key, UINT repeat, UINT flags) { Key("OnChar", key, repeat, flags); }
  afx_msg void OnDestroy() { Note("OnDestroy"); }

  // The point is unpacked as signed values: MAKELPARAM(-3, 7) is noted as "-3,7", not as 65533,7.
  void Mouse(const char* name, UINT flags, CPoint p) {
    Note(std::string(name) + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  // The repeat count comes from the low word of lParam and the flags from the high word. For
  // example, MAKELPARAM(2, 0x4B) gives repeat 2 and flags 75, and 0xC03B gives 49211.
  void Key(const char* name, UINT key, UINT repeat, UINT flags) {
    Note(std::string(name) + " " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(AllMessages, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_MOVE()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SHOWWINDOW()
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_WM_CANCELMODE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_GETDLGCODE()
  ON_WM_SETCURSOR()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_CHAR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

using WindowMessageTest = MfcTest;

TEST_F(WindowMessageTest, EachEntryUnpacksItsMessageAndAnswers) {
  HWND window = TopLevel(0, 0, 100, 100);
  // Its handle is passed as wParam or lParam so that the handlers receive a window object for it,
  // noted as "wnd"; a zero handle is noted as "null".
  HWND other = TopLevel(0, 0, 10, 10);
  AllMessages wnd;
  ASSERT_TRUE(wnd.SubclassWindow(window));
  const LPARAM at = MAKELPARAM(-3, 7);
  const WPARAM otherW = reinterpret_cast<WPARAM>(other);
  HDC dc = GetDC(window);
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    // An empty string means the case expects no journal line at all.
    const char* journal;  // "" = nothing noted
  };
  const Case cases[] = {
      {WM_CLOSE, 0, 0, 0, "OnClose"},
      {WM_MOVE, 0, MAKELPARAM(-20, 30), 0, "OnMove -20,30"},
      {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(240, 320), 0, "OnSize 1 240x320"},
      {WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 5, "OnEraseBkgnd dc"},
      {WM_SHOWWINDOW, TRUE, 0, 0, "OnShowWindow 1 0"},
      {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), static_cast<LPARAM>(otherW), 0, "OnActivate 2 wnd 1"},
      {WM_ACTIVATE, WA_INACTIVE, 0, 0, "OnActivate 0 null 0"},
      {WM_ENABLE, FALSE, 0, 0, "OnEnable 0"},
      {WM_CANCELMODE, 0, 0, 0, "OnCancelMode"},
      {WM_SETFOCUS, otherW, 0, 0, "OnSetFocus wnd"},
      {WM_KILLFOCUS, 0, 0, 0, "OnKillFocus null"},
      {WM_GETDLGCODE, 0, 0, DLGC_WANTALLKEYS, ""},
      {WM_SETCURSOR, otherW, MAKELPARAM(1, WM_MOUSEMOVE), TRUE, "OnSetCursor wnd 1 512"},
      {WM_MOUSEMOVE, 0, at, 0, "OnMouseMove 0 -3,7"},
      {WM_LBUTTONDOWN, MK_LBUTTON, at, 0, "OnLButtonDown 1 -3,7"},
      {WM_LBUTTONUP, 0, at, 0, "OnLButtonUp 0 -3,7"},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, at, 0, "OnLButtonDblClk 1 -3,7"},
      {WM_KEYDOWN, VK_LEFT, MAKELPARAM(2, 0x4B), 0, "OnKeyDown 37 2 75"},
      {WM_KEYUP, VK_F1, MAKELPARAM(1, 0xC03B), 0, "OnKeyUp 112 1 49211"},
      {WM_CHAR, L'x', 1, 0, "OnChar 120 1 0"},
  };
  for (const Case& c : cases) {
    // The one case with an empty journal gets a fixed label instead.
    SCOPED_TRACE(c.journal[0] ? c.journal : "WM_GETDLGCODE");
    Journal().clear();
    EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam), c.result);
    std::vector<std::string> expected;
    if (c.journal[0]) expected.push_back(c.journal);
    EXPECT_EQ(Journal(), expected);
  }
  ReleaseDC(window, dc);
  // The paint handler's Default hands the message on to the window's own procedure.
  Journal().clear();
  // Clearing the log first makes the check below count only the WM_PAINT caused by this update.
  MessageLog::Get().Clear();
  InvalidateRect(window, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT straight to the procedure, so the journal is filled by the time it
  // returns.
  UpdateWindow(window);
  ASSERT_FALSE(Journal().empty());
  EXPECT_EQ(Journal().front(), "OnPaint");
  EXPECT_EQ(MessageLog::Get().Messages(window, {WM_PAINT}), std::vector<UINT>{WM_PAINT});

  Journal().clear();
  // Destroying through the object runs OnDestroy and leaves m_hWnd null.
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(Journal(), (std::vector<std::string>{"OnDestroy"}));
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  // `other` never had an object, so it is destroyed through the plain API.
  DestroyWindow(other);
}

}  // namespace
