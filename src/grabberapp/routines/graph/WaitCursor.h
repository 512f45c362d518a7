// The system's wait cursor for one scope; the cursor is taken away (none) on every way out.
#pragma once

#include <ce/user.h>

class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursor(NULL, IDC_WAIT)); }
  ~WaitCursor() { SetCursor(NULL); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
