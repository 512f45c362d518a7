// Framework tests on the dialog tests' desktop: dialog templates of the tests' own, made of the
// standard controls, and a journal of what the objects under test were called with.
#pragma once

#include "../dialog/DialogTestSupport.h"

#include <ce/mfc.h>

#include <string>
#include <vector>

constexpr UINT kMainTemplate = 9101;   // a top-level dialog
constexpr UINT kChildTemplate = 9102;  // a child page (DS_CONTROL)
constexpr int kDrawButton = 1000;      // a push button the test's CButton class makes owner-drawn
constexpr int kGoButton = 1001;
constexpr int kPlaceholder = 1042;
constexpr int kPageEdit = 2000;

// What happened, in order: one line per call ("OnInitDialog", "OnSize 200x120", ...).
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}
inline void Note(std::string line) { Journal().push_back(std::move(line)); }

class MfcTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(ce::RegisterStandardControls());
    Journal().clear();
    ce::DialogTemplate main = Template({
        Item(WC_BUTTONW, kDrawButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0),
        Item(WC_BUTTONW, kGoButton, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 30),
        Item(WC_BUTTONW, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60),
        Item(WC_BUTTONW, IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 90),
        Item(WC_STATICW, kPlaceholder, WS_DISABLED, 120),
    });
    ce::RegisterDialogTemplate(kMainTemplate, main);
    ce::DialogTemplate page = Template({Item(WC_EDITW, kPageEdit, WS_VISIBLE | WS_TABSTOP, 0)},
                                       WS_CHILD | DS_CONTROL | WS_VISIBLE);
    page.x = 0;
    page.y = 120;
    page.cx = 200;
    page.cy = 60;
    ce::RegisterDialogTemplate(kChildTemplate, page);
  }
  void TearDown() override {
    ce::UnregisterDialogTemplate(kMainTemplate);
    ce::UnregisterDialogTemplate(kChildTemplate);
    CWnd::DeleteTempMap();
    CDC::DeleteTempMap();
    DialogTest::TearDown();
  }
};
