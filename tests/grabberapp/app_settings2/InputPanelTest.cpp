// A size typed into the Storage page by taps alone, as a driver without a keyboard does it: a tap
// on the size shows the soft input panel above the dialog with the size still in view, the
// panel's digit and backspace keys edit the size, its enter key reaches the edit as a key and puts
// the panel away, a tap beside the controls ends the editing and takes the panel away, and OK
// stores what was typed.
#include "PagesTestSupport.h"
#include "SettingsStorageDlg.h"

namespace pages_test {
namespace {

// The keys the edit is sent, seen by a procedure put in front of its own.
std::vector<UINT>& EditKeys() {
  static std::vector<UINT> keys;
  return keys;
}
WNDPROC& EditProc() {
  static WNDPROC proc = nullptr;
  return proc;
}
LRESULT CALLBACK SpyEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) EditKeys().push_back(static_cast<UINT>(wParam));
  return CallWindowProcW(EditProc(), hwnd, message, wParam, lParam);
}

using InputPanelTest = PagesTest;

POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
RECT WindowRectOf(HWND w) {
  RECT r{};
  ::GetWindowRect(w, &r);
  return r;
}

TEST_F(InputPanelTest, ASizeTypedIntoTheStoragePageByTapsAlone) {
  auto* page = Open<CSettingsStorageDlg>(IDD_SETTINGS_STORAGE);
  ASSERT_NE(page, nullptr);
  Enter(IM_StorageSettings);
  HWND edit = ::GetDlgItem(page->m_hWnd, IDC_STORAGE_EDIT_SIZE);
  HWND panel = ::FindWindowW(L"SipWndClass", nullptr);
  ASSERT_TRUE(edit && panel);
  EditKeys().clear();
  EditProc() = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyEditProc)));
  // Another control has the focus first, so that the tap is what gives it to the edit.
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  Pump(50);
  ASSERT_FALSE(::IsWindowVisible(panel));

  const POINT onEdit = Middle(WindowRectOf(edit));
  ce::desktop::Tap(onEdit.x, onEdit.y);
  Pump(200);
  ASSERT_EQ(::GetFocus(), edit);
  ASSERT_TRUE(::IsWindowVisible(panel)) << "the panel shows when the edit takes the focus";
  EXPECT_EQ(::WindowFromPoint(Middle(WindowRectOf(panel))), panel) << "above the full-screen dialog";
  const POINT editNow = Middle(WindowRectOf(edit));
  EXPECT_EQ(::WindowFromPoint(editNow), edit) << "the size stays in view above the panel";

  auto tapKey = [&](UINT key) {
    RECT r{};
    ASSERT_TRUE(ce::shell::GetInputPanelKeyRect(key, &r)) << key;
    const POINT p = Middle(r);
    EXPECT_EQ(::WindowFromPoint(p), panel);
    ce::desktop::Tap(p.x, p.y);
    Pump(50);
  };
  // The edit shows "0" with the caret at its end.
  ::SendMessageW(edit, EM_SETSEL, 1, 1);
  tapKey(VK_BACK);
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"");
  for (UINT key : {'5', '0', '7'}) tapKey(key);
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"507");
  tapKey(VK_BACK);
  tapKey('0');
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"500");
  tapKey(VK_RETURN);
  EXPECT_EQ(EditKeys(), (std::vector<UINT>{VK_BACK, '5', '0', '7', VK_BACK, '0', VK_RETURN}));
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_StorageSettings)) << "Enter leaves the page as it is";
  EXPECT_FALSE(::IsWindowVisible(panel)) << "Enter put the panel away";
  EXPECT_NE(::GetFocus(), edit);
  EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), L"500");

  // A tap on the size brings the panel back; a tap beside the controls ends the editing again, the
  // panel goes with the edit's focus and OK is free to tap.
  ce::desktop::Tap(onEdit.x, onEdit.y);
  Pump(200);
  ASSERT_EQ(::GetFocus(), edit);
  ASSERT_TRUE(::IsWindowVisible(panel));
  const RECT below = WindowRectOf(::GetDlgItem(page->m_hWnd, IDC_STORAGE_BUTTON_LOCATION));
  const POINT beside{(below.left + below.right) / 2, below.bottom + 20};
  ASSERT_EQ(::WindowFromPoint(beside), page->m_hWnd);
  ce::desktop::Tap(beside.x, beside.y);
  Pump(200);
  EXPECT_FALSE(::IsWindowVisible(panel)) << "gone with the edit's focus";
  const POINT ok = Middle(WindowRectOf(::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK)));
  EXPECT_EQ(::WindowFromPoint(ok), ::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK));
  ce::desktop::Tap(ok.x, ok.y);
  Pump(200);
  EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
  EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), "500");
}

// The page opens with the focus on its size, so the panel comes up over OK and Cancel at once. The
// panel's Enter, or its own key, puts it away with the typed size kept, and OK is tappable again.
TEST_F(InputPanelTest, ThePanelPutAwayOnTheStoragePageLeavesOkTappable) {
  auto* page = Open<CSettingsStorageDlg>(IDD_SETTINGS_STORAGE);
  ASSERT_NE(page, nullptr);
  HWND edit = ::GetDlgItem(page->m_hWnd, IDC_STORAGE_EDIT_SIZE);
  HWND panel = ::FindWindowW(L"SipWndClass", nullptr);
  HWND ok = ::GetDlgItem(dlg.m_hWnd, IDC_BUTTON_OK);
  ASSERT_TRUE(edit && panel && ok);
  auto tapKey = [&](UINT key) {
    RECT r{};
    ASSERT_TRUE(ce::shell::GetInputPanelKeyRect(key, &r)) << key;
    const POINT p = Middle(r);
    ce::desktop::Tap(p.x, p.y);
    Pump(50);
  };
  const struct {
    const char* label;
    UINT key;
    const char* stored;
  } rows[] = {{"the panel's Enter", VK_RETURN, "70"}, {"the panel's own key", ce::shell::kInputPanelHideKey, "80"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Enter(IM_StorageSettings);
    ASSERT_EQ(::GetFocus(), edit) << "the page opens on its size";
    ASSERT_TRUE(::IsWindowVisible(panel));
    const POINT okMiddle = Middle(WindowRectOf(ok));
    EXPECT_EQ(::WindowFromPoint(okMiddle), panel) << "the panel lies over OK";
    tapKey(row.stored[0]);  // replaces the selected size
    tapKey('0');
    tapKey(row.key);
    Pump(200);
    EXPECT_FALSE(::IsWindowVisible(panel)) << "put away";
    EXPECT_EQ(Text(page, IDC_STORAGE_EDIT_SIZE), Util::Utf8ToApiString(row.stored)) << "the typed size stays";
    EXPECT_EQ(WindowRectOf(dlg.m_hWnd).top, 0) << "the dialog is back in its place";
    ASSERT_EQ(::WindowFromPoint(Middle(WindowRectOf(ok))), ok);
    ce::desktop::Tap(okMiddle.x, okMiddle.y);
    Pump(200);
    EXPECT_EQ(dlg.currMode, static_cast<unsigned>(IM_SettingsMenu));
    EXPECT_EQ(SavedAttribute("Application/Output", "maxTotalSize"), row.stored);
  }
}

}  // namespace
}  // namespace pages_test
