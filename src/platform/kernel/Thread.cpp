// Threads: CreateThread on pthreads, waitable until they end, exit codes, suspended start.
#include <ce/handles.h>
#include <ce/kernel.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Pseudo-handle for the calling thread. It is not in the handle table, so the functions below
// compare against it before calling ThreadOf.
#define PSEUDO_CURRENT_THREAD ((HANDLE)(LONG_PTR)-2)

// Ids step by 4 from 0x1000. CreateThread threads and threads that first ask for their own id draw
// from this one atomic counter.
std::atomic<DWORD> g_nextThreadId{0x1000};

class Thread;

// What the calling thread knows about itself; threads not made by CreateThread get an id on
// first use.
struct CurrentThread {
  DWORD id = 0;
  Thread* object = nullptr;  // set while a CreateThread thread runs
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD exitCode = 0;        // given to ExitThread
};
thread_local CurrentThread t_current;

DWORD CurrentId() {
  // A thread not made by CreateThread takes the next id on its first call and keeps it from then
  // on.
  if (t_current.id == 0) t_current.id = g_nextThreadId.fetch_add(4);
  return t_current.id;
}

int NiceFor(int priority) {
  // priority is used directly as an index, so it must lie in 0..7; index 3, for example, gives
  // nice 0. SetThreadPriority rejects values outside TIME_CRITICAL..IDLE before this is called.
  static const int nice[] = {-10, -5, -2, 0, 2, 5, 10, 19};
  return nice[priority];
}

class Thread : public ce::KernelObject {
 public:
  Thread(LPTHREAD_START_ROUTINE start, LPVOID param, bool suspended)
      : KernelObject(ce::ObjectKind::Thread), id_(g_nextThreadId.fetch_add(4)), start_(start),
        param_(param), suspendCount_(suspended ? 1 : 0) {}

  DWORD Id() const { return id_; }

  bool IsWaitable() const override { return true; }
  bool IsSignaled() const override { return finished_; }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(ce::WaitLock());
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }

  // The creator releases a suspended thread here; the new thread waits for it in Run.
  DWORD Resume() {
    std::lock_guard<std::mutex> lock(gateLock_);
    DWORD previous = suspendCount_;
    // A count already at 0 stays 0, and the gate opens only on the step from 1 to 0. The count
    // before the call is returned, for example 1 for a thread created suspended.
    if (suspendCount_ > 0 && --suspendCount_ == 0) gate_.notify_all();
    return previous;
  }
  // Only a thread that has not yet started its routine can be held.
  DWORD Suspend() {
    std::lock_guard<std::mutex> lock(gateLock_);
    // Once Run has passed the gate the routine is running and cannot be held, so the call fails
    // with -1.
    if (started_) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return DWORD(-1);
    }
    return suspendCount_++;
  }

  int Priority() const { return priority_.load(); }
  void SetPriority(int priority) {
    priority_.store(priority);
    pid_t tid = tid_.load();
    // Until Run stores tid_, only priority_ is updated; Run applies the stored value after the
    // gate.
    if (tid != 0) setpriority(PRIO_PROCESS, id_t(tid), NiceFor(priority));  // best effort
  }

  static void* Run(void* arg) {
    // Takes over the heap shared_ptr that CreateThread allocated, so self keeps the object alive
    // for the whole run even if every handle is closed.
    std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
    delete static_cast<std::shared_ptr<Thread>*>(arg);
    t_current.id = self->id_;
    t_current.object = self.get();
    // Stored before the gate, so SetPriority can reach a thread that is still suspended.
    self->tid_.store(gettid());
    {
      std::unique_lock<std::mutex> lock(self->gateLock_);
      self->gate_.wait(lock, [&] { return self->suspendCount_ == 0; });
      self->started_ = true;
    }
    // Applies a priority that was set before tid_ was stored, while SetPriority could only record
    // it.
    if (self->priority_.load() != THREAD_PRIORITY_NORMAL) self->SetPriority(self->priority_.load());

    // Runs on return and on ExitThread (pthread_exit unwinds through here).
    struct Finish {
      Thread& thread;
      DWORD code = 0;
      // finish is declared before onUnwind, so it is destroyed after it and sees the code onUnwind
      // copied in. It then marks the thread signalled and wakes waiters under WaitLock.
      ~Finish() {
        t_current.object = nullptr;
        std::lock_guard<std::mutex> lock(ce::WaitLock());
        thread.exitCode_ = code;
        thread.finished_ = true;
        thread.WakeWaiters();
      }
    } finish{*self};
    t_current.exitCode = 0;
    struct ExitCodeOnUnwind {
      Finish& finish;
      bool returned = false;
      ~ExitCodeOnUnwind() {
        // During an ExitThread unwind the routine never returned, so the code that ExitThread
        // saved in t_current.exitCode is used instead.
        if (!returned) finish.code = t_current.exitCode;
      }
    } onUnwind{finish};
    finish.code = self->start_(self->param_);
    onUnwind.returned = true;
    return nullptr;
  }

 private:
  const DWORD id_;
  const LPTHREAD_START_ROUTINE start_;
  const LPVOID param_;
  std::atomic<pid_t> tid_{0};
  std::atomic<int> priority_{THREAD_PRIORITY_NORMAL};

  std::mutex gateLock_;  // guards suspendCount_ and started_
  std::condition_variable gate_;  // signalled by Resume when the count reaches 0; Run waits
  DWORD suspendCount_;
  bool started_ = false;

  bool finished_ = false;  // guarded by WaitLock()
  DWORD exitCode_ = 0;     // guarded by WaitLock()
};

std::shared_ptr<Thread> ThreadOf(HANDLE h) {
  return ce::ReferenceHandleAs<Thread>(h, ce::ObjectKind::Thread);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
  // The stack size is a hint the device ignores too; every thread gets the default stack.
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>(start, param, (flags & CREATE_SUSPENDED) != 0);
  HANDLE h = ce::InsertHandle(thread);
  // Ownership of this heap shared_ptr passes to Run, which deletes it; it is deleted here only
  // when pthread_create fails.
  auto* arg = new std::shared_ptr<Thread>(thread);
  pthread_t pt;
  int rc = pthread_create(&pt, nullptr, &Thread::Run, arg);
  if (rc != 0) {
    delete arg;
    ce::RemoveHandle(h, ce::ObjectKind::Thread);
    // EAGAIN, which reports a lack of resources, maps to ERROR_NOT_ENOUGH_MEMORY rather than the
    // ERROR_BUSY that Win32ErrorFromErrno would give.
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(rc));
    return nullptr;
  }
  pthread_detach(pt);
  if (threadId) *threadId = thread->Id();
  return h;
}

DWORD ResumeThread(HANDLE h) {
  auto t = ThreadOf(h);
  if (!t) return DWORD(-1);
  return t->Resume();
}

DWORD SuspendThread(HANDLE h) {
  auto t = ThreadOf(h);
  if (!t) return DWORD(-1);
  return t->Suspend();
}

BOOL SetThreadPriority(HANDLE h, int priority) {
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (h == PSEUDO_CURRENT_THREAD) {
    // Kept for threads not made by CreateThread; for a CreateThread thread, GetThreadPriority
    // reads the object's value instead.
    t_current.priority = priority;
    if (t_current.object) {
      t_current.object->SetPriority(priority);
    } else {
      setpriority(PRIO_PROCESS, id_t(gettid()), NiceFor(priority));  // best effort
    }
    return TRUE;
  }
  auto t = ThreadOf(h);
  if (!t) return FALSE;
  t->SetPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  if (h == PSEUDO_CURRENT_THREAD) {
    return t_current.object ? t_current.object->Priority() : t_current.priority;
  }
  auto t = ThreadOf(h);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  return t->Priority();
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The calling thread is still running while it asks, so its code is always STILL_ACTIVE.
  if (h == PSEUDO_CURRENT_THREAD) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto t = ThreadOf(h);
  if (!t) return FALSE;
  *exitCode = t->ExitCode();
  return TRUE;
}

void ExitThread(DWORD exitCode) {
  t_current.exitCode = exitCode;
  // pthread_exit unwinds the stack of a CreateThread thread through Run, whose destructors publish
  // the code stored just above.
  pthread_exit(nullptr);
}

HANDLE GetCurrentThread() { return PSEUDO_CURRENT_THREAD; }
DWORD GetCurrentThreadId() { return CurrentId(); }
HANDLE GetCurrentProcess() { return (HANDLE)(LONG_PTR)-1; }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // INFINITE never returns: pause comes back only after a signal handler has run, and the loop
    // waits again.
    for (;;) pause();
  }
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  // nanosleep writes the remaining time into ts, so after a signal only the rest is slept; for
  // example, 1500 ms starts as {1, 500000000}.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
