// Double-buffered writer of one capture file: the caller fills one memory buffer while the file's
// own flush thread writes the other; the same thread first trims the storage to its quota.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

class BufferedFile {
 public:
  // Opens (truncates) the file "wb", starts the flush thread, whose first task is the storage
  // cleaner, and sizes each of the two buffers to (bufferSizeKB / 2) KiB. flag has no effect.
  // reserve: bytes to keep free for this file; quota: the store size in bytes (0: no limit).
  BufferedFile(const std::wstring& name, unsigned int bufferSizeKB, int flag, DWORD reserve,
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

  // Appends size x count bytes, as fwrite would.
  void write(const void* data, size_t size, size_t count);
  // The file's length once everything is flushed: bytes handed to the file that the stream did
  // not refuse, plus the bytes waiting in the active buffer. 0 when not opened.
  [[nodiscard]] DWORD size();
  // Hands over the active buffer and waits for the flush: afterwards every byte written so far is
  // in the file (or known to be lost) and the flush thread is idle.
  void flushAll();
  // flushAll, close the stream, stop the flush thread, release the event. Idempotent.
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
  // Runs on the flush thread once per file; reserve or quota 0 keeps no limit.
  static void deleteOldFilesToFreeSpace(const std::wstring& name, DWORD reserve, LONGLONG quota);

 private:
  friend struct BufferedFileProbe;

  struct Context {
    std::vector<BYTE> buffer;  // capacity fixed at construction
    DWORD bufferedSize = 0;    // bytes of buffer in use, from the start
    void copyData(const void* data, DWORD size);
  };

  static DWORD WINAPI flushThreadHelper(LPVOID param);
  void flushThreadRoutine();
  void doFlush();
  void flushActiveContext();
  void waitForFlushEnd();
  // Writes straight to the stream (nothing once failed); counts the bytes that did not reach the
  // file in lostBytes and reports the first failure. Returns the bytes written.
  size_t writeToStream(const void* data, size_t size);
  void reportFailure(const char* operation, int error);

  DWORD contextsCount = 2;
  Context contexts[2];
  // Receives the writes; only the writer (under lock) changes it.
  DWORD activeContext = 0;
  // Guards the contexts, activeContext, total and every write. The flush thread never takes it:
  // it touches only the context handed over last and the stream, until it sets flushEndEvent.
  CRITICAL_SECTION cs;
  bool csReady = false;
  // Manual reset, created clear. Reset by the writer when it hands a task over; set by the flush
  // thread when the task (cleaning or one buffer) has ended. The writer touches neither the handed
  // over context nor the stream while it is clear.
  HANDLE flushEndEvent = NULL;
  // Auto reset. Set by the writer to release the flush thread for exactly one task; a release
  // that comes before the thread waits stays set, so none is lost.
  HANDLE flushStartEvent = NULL;
  // Manual reset. Set by close() after the last task has ended; the flush thread ends when it
  // sees it (a pending release is served first: the start event is waited for first).
  HANDLE flushStopEvent = NULL;
  HANDLE flushThread = NULL;
  std::wstring name;
  FILE* file = nullptr;
  // Flush thread only (the cleaner runs once, as its first task).
  bool cleaned = false;
  // Bytes handed to the file so far (buffers handed over plus direct writes); under lock.
  DWORD total = 0;
  // Of total, the bytes the stream refused. Added by the flush thread (before it sets
  // flushEndEvent) and by direct writes; read by size().
  std::atomic<DWORD> lostBytes{0};
  // Set at the first failed write or flush; from then on nothing more goes to the stream.
  std::atomic<bool> failed{false};
  DWORD reserve = 0;
  LONGLONG quota = 0;
};
