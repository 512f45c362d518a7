// The main dialog's settings pages: built in OnInitDialog, owned by the stacked framework from
// AddPage on, and given OK and Cancel while they are shown.
#include "GrabberAppDlg.h"

#include "Log.h"

void CGrabberAppDlg::BuildSettingsPages() {}

TStackedPage* CGrabberAppDlg::CreatePage(UINT id) {
  TStackedPage* page = nullptr;
  (void)id;
  CHECK(page);
  return page;
}

bool CGrabberAppDlg::ActivePageOk() { return false; }

bool CGrabberAppDlg::ActivePageCancel() { return false; }
