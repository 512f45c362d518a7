// Threads, events and waits: list-order ties, reset modes, time-outs, names, exit codes, and
// handles that are closed, stale or of the wrong kind.
#include <ce/kernel.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Three events of one reset mode, all created unsignalled, and closed together when the object
// leaves scope.
struct Events {
  HANDLE h[3] = {};
  explicit Events(BOOL manual) {
    for (HANDLE& e : h) e = CreateEvent(NULL, manual, FALSE, NULL);
  }
  ~Events() {
    for (HANDLE e : h) CloseHandle(e);
  }
};

// With wait-all off and a zero time-out, the wait only polls: it returns WAIT_OBJECT_0 plus the
// lowest index among the signalled events, or WAIT_TIMEOUT if none is set.
TEST(Wait, AnyReturnsLowestSignalledIndex) {
  struct Case {
    const char* name;
    bool set[3];
    DWORD expected;
  } cases[] = {
      {"none", {false, false, false}, WAIT_TIMEOUT},
      {"last only", {false, false, true}, WAIT_OBJECT_0 + 2},
      {"tie of 1 and 2", {false, true, true}, WAIT_OBJECT_0 + 1},
      {"all", {true, true, true}, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set per case, so no signal carries over; manual reset keeps the poll from consuming
    // the state it reports.
    Events ev(TRUE);
    for (int i = 0; i < 3; ++i) {
      if (c.set[i]) SetEvent(ev.h[i]);
    }
    EXPECT_EQ(WaitForMultipleObjects(3, ev.h, FALSE, 0), c.expected);
  }
}

TEST(Wait, WaitAllNeedsEveryObjectAndConsumesAutoResetOnlyThen) {
  // Auto-reset events: any successful wait clears the event it was satisfied by.
  Events ev(FALSE);
  SetEvent(ev.h[0]);
  SetEvent(ev.h[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev.h, TRUE, 0), (DWORD)WAIT_TIMEOUT);
  // The partial match consumed nothing.
  EXPECT_EQ(WaitForSingleObject(ev.h[0], 0), WAIT_OBJECT_0);
  // The single wait above consumed event 0, so it is set again; with all three set, the wait-all
  // succeeds and clears each of them.
  SetEvent(ev.h[0]);
  SetEvent(ev.h[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev.h, TRUE, 0), WAIT_OBJECT_0);
  // Every event was consumed by the one successful wait-all, not just the first.
  for (HANDLE e : ev.h) EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaitManualStaysSet) {
  HANDLE autoEv = CreateEvent(NULL, FALSE, TRUE, NULL);
  HANDLE manual = CreateEvent(NULL, TRUE, TRUE, NULL);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 5), (DWORD)WAIT_TIMEOUT);  // a real time-out also ends
  CloseHandle(autoEv);
  CloseHandle(manual);
}

// The ready event is auto-reset and the go event manual-reset; passed is atomic because the worker
// writes it and the test reads it.
struct Handshake {
  HANDLE ready;  // set by the worker once it runs
  HANDLE go;     // set by the test; the worker waits for it
  std::atomic<int> passed{0};
};

// Returns 7 only after go is seen; 1 if that wait fails, so the exit-code check below tells the
// two paths apart.
DWORD WINAPI WaitForGo(LPVOID p) {
  auto* h = static_cast<Handshake*>(p);
  SetEvent(h->ready);
  if (WaitForSingleObject(h->go, INFINITE) != WAIT_OBJECT_0) return 1;
  h->passed.fetch_add(1);
  return 7;
}

TEST(Thread, WaitIsReleasedByAnotherThreadAndExitCodeIsKept) {
  Handshake h;
  h.ready = CreateEvent(NULL, FALSE, FALSE, NULL);
  h.go = CreateEvent(NULL, TRUE, FALSE, NULL);
  DWORD id = 0;
  HANDLE t = CreateThread(NULL, 0, WaitForGo, &h, 0, &id);
  ASSERT_NE(t, (HANDLE)NULL);
  EXPECT_NE(id, GetCurrentThreadId());
  // Waiting for ready first ensures the worker is running; since only the test sets go, the worker
  // cannot have finished yet, so STILL_ACTIVE and the time-out below are certain.
  ASSERT_EQ(WaitForSingleObject(h.ready, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  // A thread handle becomes signalled only when the thread ends.
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(h.go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  // The handle stays valid after the thread ended, until it is closed.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(h.passed.load(), 1);
  EXPECT_TRUE(CloseHandle(t));
  CloseHandle(h.ready);
  CloseHandle(h.go);
}

// Writes its own id into the caller's DWORD, then leaves through ExitThread, so the exit code is
// 42 from that call.
DWORD WINAPI ReportId(LPVOID p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  ExitThread(42);
  return 0;
}

TEST(Thread, SuspendedThreadRunsAfterResumeAndExitThreadSetsCode) {
  DWORD seen = 0, id = 0;
  HANDLE t = CreateThread(NULL, 0, ReportId, &seen, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, (HANDLE)NULL);
  // Created suspended, the thread does not run during this 10 ms wait, so seen stays 0.
  EXPECT_EQ(WaitForSingleObject(t, 10), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(seen, 0u);
  // ResumeThread returns the previous suspend count: 1 for a thread created suspended, and this
  // call lets it run.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(seen, id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // Priority is still set and read through the handle of a thread that has already ended.
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
  CloseHandle(t);
}

TEST(Handle, ClosedStaleAndWrongKindHandlesFail) {
  HANDLE e = CreateEvent(NULL, TRUE, FALSE, NULL);
  ASSERT_TRUE(CloseHandle(e));
  HANDLE reused = CreateEvent(NULL, TRUE, TRUE, NULL);  // may take the same slot
  struct Case {
    const char* name;
    HANDLE h;
  } cases[] = {{"closed", e}, {"null", NULL}, {"invalid value", INVALID_HANDLE_VALUE},
               {"made up", (HANDLE)(uintptr_t)0x12345678}};
  // If the closed handle resolved to the reused event, the wait would return WAIT_OBJECT_0 and
  // CloseHandle would close it; the check after the loop sees that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first, so the error checked is the one this wait set.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(c.h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(c.h));
    EXPECT_FALSE(CloseHandle(c.h));
  }
  EXPECT_EQ(WaitForSingleObject(reused, 0), WAIT_OBJECT_0);  // the new event is untouched
  DWORD code;
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(reused, &code));  // an event is not a thread
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(reused);
}

TEST(Event, NamedEventLivesWhileAHandleIsOpen) {
  const wchar_t* name = L"Test/NamedEvent";
  SetLastError(0);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name), (HANDLE)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  HANDLE first = CreateEvent(NULL, TRUE, FALSE, name);
  ASSERT_NE(first, (HANDLE)NULL);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  // Same name, so the handle refers to the existing object and its reset argument has no effect:
  // the second wait below still finds the event set, showing it stayed manual-reset.
  HANDLE second = CreateEvent(NULL, FALSE, FALSE, name);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, name);
  ASSERT_NE(opened, (HANDLE)NULL);
  EXPECT_NE(first, second);

  SetEvent(opened);  // one object: the first handle sees it, and it stays manual-reset
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

  CloseHandle(first);
  CloseHandle(second);
  HANDLE again = OpenEvent(EVENT_ALL_ACCESS, FALSE, name);
  EXPECT_NE(again, (HANDLE)NULL) << "still open through 'opened'";
  CloseHandle(again);
  CloseHandle(opened);
  // Once the last handle is closed, the name no longer resolves.
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name), (HANDLE)NULL);
}

TEST(Event, NameIsGoneAfterLastClose) {
  const wchar_t* name = L"Test/Transient";
  HANDLE e = CreateEvent(NULL, TRUE, TRUE, name);
  CloseHandle(e);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name), (HANDLE)NULL);
  // Had the old object survived, this would report ERROR_ALREADY_EXISTS and the event would
  // already be signalled.
  HANDLE fresh = CreateEvent(NULL, TRUE, FALSE, name);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), (DWORD)WAIT_TIMEOUT) << "a new object, not the old signalled one";
  CloseHandle(fresh);
}

// The critical section guards counter and must be initialized before any thread uses it.
struct Shared {
  CRITICAL_SECTION cs;
  long counter = 0;
};

// Each thread adds 10000, so four threads give 40000 only if entries exclude each other; the
// second enter by the owner must not block, or the thread would wait on itself.
DWORD WINAPI Count(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(&s->cs);
    EnterCriticalSection(&s->cs);  // recursive entry by the owner
    ++s->counter;
    LeaveCriticalSection(&s->cs);
    LeaveCriticalSection(&s->cs);
  }
  return 0;
}

TEST(CriticalSection, RecursiveAndExclusive) {
  Shared s;
  InitializeCriticalSection(&s.cs);
  HANDLE t[4];
  for (HANDLE& h : t) h = CreateThread(NULL, 0, Count, &s, 0, NULL);
  // Wait-all with no time-out returns WAIT_OBJECT_0 once all four threads have ended.
  EXPECT_EQ(WaitForMultipleObjects(4, t, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(s.counter, 40000);
  for (HANDLE h : t) CloseHandle(h);

  EnterCriticalSection(&s.cs);
  // TryEnter succeeds for a thread that already owns the section; two leaves balance the two
  // entries before Delete.
  EXPECT_TRUE(TryEnterCriticalSection(&s.cs));
  LeaveCriticalSection(&s.cs);
  LeaveCriticalSection(&s.cs);
  DeleteCriticalSection(&s.cs);
}

// Increment and decrement return the new value; exchange-add, exchange and compare-exchange return
// the old one: 5→6→5, add 10 gives 5 (v=15), exchange gives 15 (v=1), comparand 2 fails, comparand
// 1 stores 9.
TEST(Interlocked, ReturnsTheDocumentedValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 15);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
}

}  // namespace
