// Interlocked operations: sequentially consistent atomics on plain 32-bit words and pointers.
#include <ce/kernel.h>

// Increment and decrement return the new value, while ExchangeAdd and Exchange return the value
// that was held before the call.
LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* p, LONG value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* p, LONG value) { return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into comparand, and on a match comparand
  // already equals it, so comparand is the old value in both cases. For example, with *p at 3 and
  // comparand 3 the new value is stored and 3 is returned; with *p at 5, *p stays 5 and 5 is
  // returned.
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
DWORD InterlockedIncrement(DWORD volatile* p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
DWORD InterlockedExchangeAdd(DWORD volatile* p, DWORD value) { return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST); }
DWORD InterlockedExchange(DWORD volatile* p, DWORD value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
