// CCritSec and CAutoLock: a recursive lock and its scope guard.
#pragma once

#include <ce/kernel.h>

// Wraps a Win32 critical section, so the same thread may call Lock again without blocking and must
// call Unlock as many times; copying is deleted because a critical section cannot be copied.
class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_CritSec); }
  ~CCritSec() { DeleteCriticalSection(&m_CritSec); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { EnterCriticalSection(&m_CritSec); }
  void Unlock() { LeaveCriticalSection(&m_CritSec); }

 private:
  CRITICAL_SECTION m_CritSec;
};

class CAutoLock {
 public:
  // Locks in the constructor and unlocks in the destructor, so every return path from the scope
  // releases it; the CCritSec must outlive the guard.
  explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
  ~CAutoLock() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};
