// Double-buffered writer of one capture file: the caller fills one memory buffer while the file's
// own flush thread writes the other; the same thread first trims the storage to its quota.
#pragma once

#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/types.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

class BufferedFile {
 public:
  // Creates the file (never over an existing one: a name that is taken leaves the object not
  // opened, with ERROR_ALREADY_EXISTS, for the owner to take the next number; a device or pipe is
  // written as it is), locks it (a new file that another program's start-up repair or storage
  // cleaner took for a left-over before the lock is made again), starts the flush
  // thread, whose first task is the storage cleaner, and sizes each of the two buffers to
  // (bufferSizeKB / 2) KiB. flag has no effect. The file is locked for as long as the object
  // lives (see fileLock); a file system without locks is logged and the file written all the same.
  // reserve: bytes to keep free for this file; quota: the store size in bytes (0: no limit).
  BufferedFile(const std::wstring& name, unsigned int bufferSizeKB, int flag, ULONGLONG reserve,
               LONGLONG quota);
  // close().
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // The file is open and its flush thread runs. Every operation is a no-op otherwise.
  [[nodiscard]] bool isOpened() const;
  // Opened and no write or flush of the stream has failed. After the first failure the file keeps
  // what reached it (a run of whole records, the last one possibly cut short) and every later
  // write is dropped: the owner should start a new file or stop.
  [[nodiscard]] bool healthy() const;
  // The Win32 error of the first failure (ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND for a file whose
  // folder was removed, ...); 0 while healthy.
  [[nodiscard]] DWORD failureError() const { return failure.load(); }

  // Appends size x count bytes, as fwrite would.
  void write(const void* data, size_t size, size_t count);
  // The file's length once everything is flushed: bytes handed to the file that the stream did
  // not refuse, plus the bytes waiting in the active buffer. 0 when not opened. 64-bit, as every
  // size here: a file without maximum size grows past 4 GiB.
  [[nodiscard]] ULONGLONG size();
  // Hands over the active buffer and waits for the flush: afterwards every byte written so far is
  // in the file (or known to be lost) and the flush thread is idle.
  void flushAll();
  // flushAll, close the stream, stop the flush thread, release the event. Idempotent. The lock on
  // the file stays until destruction, so that the owner names the file before anyone else may
  // take it.
  void close();

  // The stream, for rewriting header fields right after flushAll; null when not opened.
  [[nodiscard]] FILE* stream() const { return file; }
  const std::wstring& fileName() const { return name; }

  // The writer's lock (re-entrant): held around a header or a record so that no other write falls
  // between its parts. BasicLockable, so std::lock_guard<BufferedFile> works.
  void lock();
  void unlock();

  // Deletes the oldest files that share the folder and extension of name (newest first by name,
  // name itself skipped) until reserve plus the kept sizes fit into quota; empty files always go.
  // An entry whose size its medium cannot hold (a damaged one) counts by its blocks and ranks
  // below every good recording: it goes when what it takes no longer fits beside them, and never
  // takes one with it. Runs on the flush thread once per file; reserve or quota 0 keeps no limit.
  static void deleteOldFilesToFreeSpace(const std::wstring& name, ULONGLONG reserve, LONGLONG quota);

  // Tests: called with the name between the create of a file and its lock (null: none). Set while
  // no file is being made.
  static void SetAfterCreateHook(void (*hook)(const std::wstring& name)) { afterCreate = hook; }

 private:
  friend struct BufferedFileProbe;

  // Whether a side spins before it sleeps: not after a spin in vain (the processors are busy with
  // other work), except for a retry every few waits.
  struct SpinPolicy {
    bool lastInVain = false;
    unsigned int skipped = 0;
    bool shouldSpin();
  };

  struct Context {
    std::vector<BYTE> buffer;  // capacity fixed at construction
    DWORD bufferedSize = 0;    // bytes of buffer in use, from the start
    void copyData(const void* data, DWORD size);
  };

  // Creates and locks the file (constructor only); false when it is not opened.
  bool createLocked();
  static inline void (*afterCreate)(const std::wstring& name) = nullptr;

  static DWORD WINAPI flushThreadHelper(LPVOID param);
  void flushThreadRoutine();
  void doFlush(Context* flushingContext);
  // Hands the active context over and makes the other one active, once that one is free.
  void flushActiveContext();
  // Waits until the flush thread is idle: the cleaner has run and every buffer handed over is in
  // the file. Only then may the writer use the stream itself.
  void waitForFlushEnd();
  // Waits until the context's last hand-over is in the file, so that it can be filled again.
  void waitForContext(DWORD index);
  template <typename Done>
  void waitUntil(Done done);
  [[nodiscard]] bool flushIdle() const;
  [[nodiscard]] bool contextFree(DWORD index) const;
  // Writes straight to the stream (nothing once failed); counts the bytes that did not reach the
  // file in lostBytes and reports the first failure. Returns the bytes written.
  size_t writeToStream(const void* data, size_t size);
  void reportFailure(const char* operation, int error);

  DWORD contextsCount = 2;
  Context contexts[2];
  // Receives the writes; only the writer (under lock) changes it.
  DWORD activeContext = 0;
  // Guards the contexts the writer owns, activeContext, total, the hand-over notes below and
  // every write. The flush thread never takes it: it touches only the contexts handed over to it
  // and the stream, and the writer touches neither until the counts show the task ended.
  CRITICAL_SECTION cs;
  bool csReady = false;

  // The hand-over. The writer hands a full context over and at once makes the other one active,
  // waiting only while that one is still handed over: so the flush thread goes from one buffer
  // to the next without sleeping in between, and the caller waits for at most the buffer being
  // written. Both contexts may be handed over at once; the flush thread writes them in order.
  // buffersReleased: buffers handed over so far; raised by the writer (under lock) once it has
  // noted the context in releasedContext[(task - 1) % 2] and the task in contextTask.
  std::atomic<DWORD> buffersReleased{0};
  // buffersEnded: buffers written so far; raised by the flush thread once the context is empty
  // again. The writer refills context i only when buffersEnded has reached contextTask[i].
  std::atomic<DWORD> buffersEnded{0};
  DWORD releasedContext[2] = {0, 0};  // written by the writer before the release, read after
  DWORD contextTask[2] = {0, 0};      // writer only
  // Set by the flush thread once the storage cleaner, its first task, has run (from the start
  // when there is no limit to keep); nothing goes to the stream before.
  std::atomic<bool> cleaned{false};
  // Set by the flush thread while it is not asleep in its wait: only then may a waiting writer
  // spin, since a thread that still has to be woken may need the writer's own processor.
  std::atomic<bool> flushAwake{false};
  // Set by close() just before flushStopEvent, for a flush thread that spins rather than waits.
  std::atomic<bool> stopping{false};
  // Whether the writer's waits spin first (writer only, under lock).
  SpinPolicy writerSpin;
  // Manual reset, created clear. Set by the flush thread each time a task (the cleaner or a
  // buffer) has ended. A writer that has to wait clears it, looks at the counts again and only
  // then waits, so that no end is missed.
  HANDLE flushEndEvent = NULL;
  // Auto reset. Set by the writer after each hand-over to wake the flush thread. The counts, not
  // the wake-ups, say what there is to write: a release is never lost and none is served twice.
  HANDLE flushStartEvent = NULL;
  // Manual reset. Set by close() after the last hand-over; the flush thread ends once it has
  // written everything handed over before.
  HANDLE flushStopEvent = NULL;
  HANDLE flushThread = NULL;
  std::wstring name;
  FILE* file = nullptr;
  // An exclusive advisory lock on the file, taken when it is created and held until destruction:
  // another program recording into the same folder (its start-up repair, its storage cleaner)
  // leaves a locked file alone. Constructor and destructor only.
  ce::FileLock fileLock;
  // Bytes handed to the file so far (buffers handed over plus direct writes); under lock.
  ULONGLONG total = 0;
  // Of total, the bytes the stream refused. Added by the flush thread (before it counts the
  // buffer as ended) and by direct writes; read by size().
  std::atomic<ULONGLONG> lostBytes{0};
  // Set at the first failed write or flush; from then on nothing more goes to the stream.
  std::atomic<bool> failed{false};
  // Set with failed, before it: the Win32 error of that failure.
  std::atomic<DWORD> failure{0};
  ULONGLONG reserve = 0;
  LONGLONG quota = 0;
};
