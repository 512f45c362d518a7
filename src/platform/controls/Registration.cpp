// Registration of the control classes, and the common-control initialisation entry points.
#include "ControlSupport.h"

#include <ce/kernel.h>

#include <mutex>

namespace {

struct ControlClass {
  LPCWSTR name;
  WNDPROC proc;
  UINT style;
  HBRUSH background;
};

// Controls paint their whole client area in WM_PAINT, so no class brush erases under them.
const ControlClass kClasses[] = {
    {WC_BUTTONW, ce::controls::ButtonProc, CS_DBLCLKS | CS_PARENTDC, nullptr},
    {WC_STATICW, ce::controls::StaticProc, CS_PARENTDC, nullptr},
    {WC_EDITW, ce::controls::EditProc, CS_DBLCLKS | CS_PARENTDC, nullptr},
    {WC_LISTBOXW, ce::controls::ListBoxProc, CS_DBLCLKS | CS_PARENTDC, nullptr},
    {WC_COMBOBOXW, ce::controls::ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, nullptr},
    {WC_COMBOLBOXW, ce::controls::ComboListProc, CS_DBLCLKS, nullptr},
    {WC_TREEVIEWW, ce::controls::TreeViewProc, CS_DBLCLKS, nullptr},
    {PROGRESS_CLASSW, ce::controls::ProgressProc, 0, nullptr},
    {UPDOWN_CLASSW, ce::controls::UpDownProc, 0, nullptr},
};

}  // namespace

namespace ce {

BOOL RegisterStandardControls() {
  // Serialises the check-then-register of the classes; the window system's own lock guards each
  // registration, this one keeps two callers from racing to ERROR_CLASS_ALREADY_EXISTS.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  BOOL ok = TRUE;
  for (const ControlClass& c : kClasses) {
    WNDCLASSW wc{};
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = ce::controls::kStateBytes;
    wc.hbrBackground = c.background;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = c.name;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) ok = FALSE;
  }
  return ok;
}

}  // namespace ce

void InitCommonControls() { (void)ce::RegisterStandardControls(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ce::RegisterStandardControls();
}
