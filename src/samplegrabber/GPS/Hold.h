// Holds a critical section for one scope (the GPS sources' dataLock and the parser lock).
#pragma once

#include <ce/kernel.h>

class Hold {
 public:
  explicit Hold(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~Hold() { LeaveCriticalSection(cs_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};
