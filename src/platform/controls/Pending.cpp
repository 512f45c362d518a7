// Controls not built yet answer with the default window procedure.
#include "ControlSupport.h"

namespace ce::controls {
LRESULT CALLBACK TreeViewProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
}  // namespace ce::controls
