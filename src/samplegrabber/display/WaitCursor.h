// The system's wait cursor for one scope; the cursor shown before comes back on every way out
// (none while a routine runs or the dialog waits for input). UI thread only.
#pragma once

#include <ce/user.h>

class WaitCursor {
 public:
  WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(m_previous); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_previous;
};
