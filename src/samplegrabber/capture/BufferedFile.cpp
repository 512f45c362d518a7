// Double-buffered capture-file writer and the storage cleaner.
#include "BufferedFile.h"

#include <ce/files.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CaptureFile.h"
#include "Config.h"
#include "Log.h"
#include "Profiler.h"
#include "Util.h"

namespace {
constexpr int kCleanStorageSection = 13;

// Creates of a file that another program takes for a left-over each time before it is locked.
constexpr int kCreateAttempts = 8;

// A buffer reaches the page cache in tens of microseconds, about as long as the writer takes to
// fill the other one, and waking a sleeping thread can cost as much again (more on a busy
// machine). So a waiting writer spins while the flush thread is at work, and the flush thread
// spins a little for the next hand-over before it sleeps. Either then sleeps in the events.
constexpr std::chrono::microseconds kWriterSpin(100);
constexpr std::chrono::microseconds kFlushSpin(50);

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// Spinning pays only while the other side answers within the spin, which it does not when the
// processors are busy with other work. After a spin in vain a side sleeps at once in its next
// waits and tries spinning again only every kSpinRetry waits.
constexpr unsigned int kSpinRetry = 16;

// Processors this process may run on (its affinity, not the machine's count).
unsigned int UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned int>(CPU_COUNT(&set));
  }
  return std::thread::hardware_concurrency();
}

// Spins while keepSpinning() until done() or the limit has passed; returns done(). With one
// processor the other side cannot run meanwhile, so it only looks once.
template <typename Done, typename KeepSpinning>
bool SpinUntil(Done done, KeepSpinning keepSpinning, std::chrono::microseconds limit) {
  static const bool manyProcessors = UsableProcessors() > 1;
  if (!manyProcessors || limit.count() <= 0) return done();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      if (!keepSpinning()) return false;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}
}  // namespace

namespace {
bool IsDeviceOrPipe(const std::wstring& name) {
  struct stat st;
  return stat(ce::ToPosixPath(name).c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

// The open file has no name left (its folder was removed): writes to it still succeed, into
// nothing.
bool IsUnlinked(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}
}  // namespace

bool BufferedFile::SpinPolicy::shouldSpin() {
  if (!lastInVain) return true;
  if (++skipped < kSpinRetry) return false;
  skipped = 0;
  return true;
}

void BufferedFile::Context::copyData(const void* data, DWORD size) {
  if (!CHECK(size + bufferedSize <= buffer.size())) return;
  if (size) std::memcpy(buffer.data() + bufferedSize, data, size);
  bufferedSize += size;
}

BufferedFile::BufferedFile(const std::wstring& name, unsigned int bufferSizeKB, int flag,
                           ULONGLONG reserve, LONGLONG quota)
    : name(name), reserve(reserve), quota(quota) {
  contextsCount = 2;
  activeContext = 0;
  total = 0;
  // Without a limit to keep the cleaner has nothing to do, and nothing waits for it.
  cleaned.store(reserve == 0 || quota == 0);

  InitializeCriticalSection(&cs);
  csReady = true;
  flushEndEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  if (!CHECK_API_MSG(flushEndEvent, "Failed to create flush end event")) return;
  flushStartEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!CHECK_API_MSG(flushStartEvent, "Failed to create flush start event")) return;
  flushStopEvent = CreateEvent(NULL, TRUE, FALSE, NULL);
  if (!CHECK_API_MSG(flushStopEvent, "Failed to create flush stop event")) return;

  if (!createLocked()) return;
  // The two buffers are the buffering: each buffer goes to the file in one write, and a failed
  // write reports exactly how many bytes reached the file.
  setvbuf(file, nullptr, _IONBF, 0);

  // Sized before the thread starts; the flush thread reaches them only through a hand-over.
  const size_t capacity = static_cast<size_t>(bufferSizeKB / 2) * 1024;
  for (Context& context : contexts) {
    context.buffer.assign(capacity, 0);
    context.bufferedSize = 0;
  }

  DWORD threadID = 0;
  flushThread = CreateThread(NULL, 0, &BufferedFile::flushThreadHelper, (LPVOID)this, 0, &threadID);
  LOGI("CreateThread(NULL, 0, &BufferedFile::flushThreadHelper, (LPVOID)this, 0, &threadID)");
  if (!CHECK_API_MSG(flushThread, "Failed to start flush thread")) {
    fclose(file);
    file = nullptr;
  }
}

bool BufferedFile::createLocked() {
  const std::string shown = Util::ApiStringToCp1251(name);
  for (int attempt = 1;; ++attempt) {
    // Exclusive: a file of that name (another file of the same second, a left-over) is never
    // truncated. A device or a pipe holds no file to lose and is written as it is.
    file = _wfopen(name.c_str(), L"wbx");
    if (!file && GetLastError() == ERROR_ALREADY_EXISTS) {
      if (!IsDeviceOrPipe(name)) {
        // The owner takes the next number.
        LOGV("File name taken: '%s'", shown);
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
      }
      file = _wfopen(name.c_str(), L"wb");
    }
    if (!CHECK_API_MSG(file, "Failed to open file: '%s'", shown)) return false;
    if (afterCreate) afterCreate(name);
    // Until the lock is taken the new file is empty and unlocked: another program's start-up
    // repair or storage cleaner may take it for a left-over and delete it, holding its lock while
    // it does. So the file is ours only once it is locked and its name still leads to it.
    const bool locked = fileLock.Take(file);
    const DWORD lockError = GetLastError();
    if (locked && ce::NamesStream(name, file)) return true;
    if (!locked && lockError != ERROR_LOCK_VIOLATION) {
      SetLastError(lockError);
      const std::string error = GetLastErrorText();
      LOGW("Failed to lock file: '%s' (%s)", shown, error);
      return true;
    }
    fileLock.Release();
    fclose(file);
    file = nullptr;
    if (attempt >= kCreateAttempts) {
      SetLastError(ERROR_SHARING_VIOLATION);
      CHECK_API_MSG(false, "Failed to open file: '%s'", shown);
      return false;
    }
    // Made again under the same name once it is gone; while it is still there the name counts as
    // taken and the owner takes the next number.
    LOGW("New file taken for a left-over by another program, creating it again: '%s'", shown);
  }
}

BufferedFile::~BufferedFile() {
  close();
  if (csReady) DeleteCriticalSection(&cs);
}

bool BufferedFile::isOpened() const {
  return file != nullptr && (contextsCount <= 1 || flushThread != NULL);
}

bool BufferedFile::healthy() const { return isOpened() && !failed.load(); }

void BufferedFile::lock() { EnterCriticalSection(&cs); }
void BufferedFile::unlock() { LeaveCriticalSection(&cs); }

void BufferedFile::write(const void* data, size_t size, size_t count) {
  if (!isOpened()) return;
  std::lock_guard<BufferedFile> guard(*this);
  // After a failure nothing more is written: the file keeps an unbroken run of records.
  if (failed.load()) return;
  const size_t n = size * count;
  Context* context = &contexts[activeContext];
  if (context->bufferedSize + n <= context->buffer.size()) {
    context->copyData(data, static_cast<DWORD>(n));
    return;
  }
  if (n <= context->buffer.size()) {
    flushActiveContext();
    contexts[activeContext].copyData(data, static_cast<DWORD>(n));
    return;
  }
  // Larger than a buffer: once the flush thread is idle, the active buffer's bytes and then the
  // block go straight to the file, in write order. Writing the few bytes of the active buffer
  // here spares a round trip to the flush thread that the caller would wait for anyway.
  waitForFlushEnd();
  if (context->bufferedSize > 0) {
    total += context->bufferedSize;
    writeToStream(context->buffer.data(), context->bufferedSize);
    context->bufferedSize = 0;
  }
  total += n;
  writeToStream(data, n);
}

ULONGLONG BufferedFile::size() {
  if (!isOpened()) return 0;
  std::lock_guard<BufferedFile> guard(*this);
  return total - lostBytes.load() + contexts[activeContext].bufferedSize;
}

void BufferedFile::flushAll() {
  if (!isOpened()) return;
  std::lock_guard<BufferedFile> guard(*this);
  while (contexts[activeContext].bufferedSize > 0) flushActiveContext();
  waitForFlushEnd();
}

void BufferedFile::close() {
  if (csReady) lock();
  const bool opened = isOpened();
  if (opened) {
    while (contexts[activeContext].bufferedSize > 0) flushActiveContext();
  }
  // The stop follows the last hand-over: the flush thread writes what it was given and then
  // ends, without being woken once more.
  if (flushThread) {
    stopping.store(true, std::memory_order_relaxed);
    CHECK(SetEvent(flushStopEvent));
  }
  if (opened) waitForFlushEnd();
  if (file) {
    if (fclose(file) != 0) reportFailure("close", errno);
    file = nullptr;
  }
  if (flushThread) {
    CHECK(WaitForSingleObject(flushThread, INFINITE) == WAIT_OBJECT_0);
    CHECK(CloseHandle(flushThread));
    flushThread = NULL;
  }
  for (HANDLE* event : {&flushEndEvent, &flushStartEvent, &flushStopEvent}) {
    if (*event) CHECK(CloseHandle(*event));
    *event = NULL;
  }
  if (csReady) unlock();
}

void BufferedFile::flushActiveContext() {
  if (!isOpened() || contexts[activeContext].bufferedSize == 0) return;
  total += contexts[activeContext].bufferedSize;
  const DWORD task = buffersReleased.load(std::memory_order_relaxed) + 1;
  releasedContext[(task - 1) % 2] = activeContext;
  contextTask[activeContext] = task;
  buffersReleased.store(task, std::memory_order_release);
  CHECK(SetEvent(flushStartEvent));
  activeContext = (activeContext + 1) % contextsCount;
  // The previous buffer of this context must be in the file before it can be filled again.
  waitForContext(activeContext);
}

bool BufferedFile::flushIdle() const {
  return cleaned.load(std::memory_order_acquire) &&
         buffersEnded.load(std::memory_order_acquire) ==
             buffersReleased.load(std::memory_order_relaxed);
}

bool BufferedFile::contextFree(DWORD index) const {
  return static_cast<LONG>(buffersEnded.load(std::memory_order_acquire) - contextTask[index]) >= 0;
}

void BufferedFile::waitForFlushEnd() {
  waitUntil([this] { return flushIdle(); });
}

void BufferedFile::waitForContext(DWORD index) {
  waitUntil([this, index] { return contextFree(index); });
}

template <typename Done>
void BufferedFile::waitUntil(Done done) {
  if (done()) return;
  const DWORD limit = GetConfigValue("USR/Application/Output.maxFlushTime", 3000u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  const auto spin =
      std::min<std::chrono::microseconds>(kWriterSpin, std::chrono::milliseconds(limit));
  const auto flushing = [this] { return flushAwake.load(std::memory_order_relaxed); };
  if (flushing() && writerSpin.shouldSpin()) {
    const bool answered = SpinUntil(done, flushing, spin);
    writerSpin.lastInVain = !answered;
    if (answered) return;
  }
  bool warned = false;
  for (;;) {
    // Cleared before the counts are looked at: a task that ends after that sets it again.
    CHECK(ResetEvent(flushEndEvent));
    if (done()) return;
    DWORD timeout = INFINITE;
    if (!warned) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      timeout = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    }
    if (WaitForSingleObject(flushEndEvent, timeout) == WAIT_TIMEOUT && !done()) {
      LOGE("Flushing took too long...");
      // Never touch a context that is still being written: wait for the end whatever it takes.
      warned = true;
    }
  }
}

DWORD WINAPI BufferedFile::flushThreadHelper(LPVOID param) {
  static_cast<BufferedFile*>(param)->flushThreadRoutine();
  return 0;
}

void BufferedFile::flushThreadRoutine() {
  const HANDLE wakeUp[2] = {flushStartEvent, flushStopEvent};
  flushAwake.store(true, std::memory_order_relaxed);
  if (!cleaned.load(std::memory_order_relaxed)) {
    deleteOldFilesToFreeSpace(name, reserve, quota);
    cleaned.store(true, std::memory_order_release);
    CHECK(SetEvent(flushEndEvent));
  }
  DWORD ended = 0;
  SpinPolicy flushSpin;
  for (;;) {
    // Every buffer handed over is written, in order, before the thread sleeps or ends.
    while (buffersReleased.load(std::memory_order_acquire) != ended) {
      doFlush(&contexts[releasedContext[ended % 2]]);
      buffersEnded.store(++ended, std::memory_order_release);
      CHECK(SetEvent(flushEndEvent));
    }
    if (flushSpin.shouldSpin()) {
      const bool handedOver = SpinUntil(
          [&] {
            return buffersReleased.load(std::memory_order_acquire) != ended ||
                   stopping.load(std::memory_order_relaxed);
          },
          [] { return true; }, kFlushSpin);
      flushSpin.lastInVain = !handedOver;
      if (handedOver && !stopping.load(std::memory_order_relaxed)) continue;
    }
    flushAwake.store(false, std::memory_order_relaxed);
    const DWORD woken = WaitForMultipleObjects(2, wakeUp, FALSE, INFINITE);
    flushAwake.store(true, std::memory_order_relaxed);
    if (woken == WAIT_OBJECT_0) continue;
    // Stopped: a hand-over that came before the stop is still written.
    if (buffersReleased.load(std::memory_order_acquire) == ended) break;
  }
}

void BufferedFile::doFlush(Context* flushingContext) {
  CHECK(flushingContext->bufferedSize > 0);
  writeToStream(flushingContext->buffer.data(), flushingContext->bufferedSize);
  flushingContext->bufferedSize = 0;
}

size_t BufferedFile::writeToStream(const void* data, size_t size) {
  if (size == 0) return 0;
  // After a failure nothing more reaches the file, so it never holds a gap.
  if (failed.load()) {
    lostBytes += size;
    return 0;
  }
  if (IsUnlinked(file)) {
    lostBytes += size;
    reportFailure("write", ENOENT);
    return 0;
  }
  errno = 0;
  const size_t written = fwrite(data, 1, size, file);
  if (written < size) {
    lostBytes += size - written;
    reportFailure("write", errno ? errno : EIO);
  }
  return written;
}

void BufferedFile::reportFailure(const char* operation, int error) {
  // Only the first failure is kept and logged.
  const DWORD code = Win32ErrorFromErrno(error != 0 ? error : EIO);
  DWORD none = 0;
  if (!failure.compare_exchange_strong(none, code)) return;
  failed.store(true);
  SetLastError(code);
  LOGE("Failed to %s file: '%s' (%s)", operation, Util::ApiStringToCp1251(name),
       GetLastErrorText());
}

void BufferedFile::deleteOldFilesToFreeSpace(const std::wstring& name, ULONGLONG reserve,
                                             LONGLONG quota) {
  if (reserve == 0 || quota == 0) return;
  LOGV("Cleaning file storage");
  Profiler::ScopeTimer timer(kCleanStorageSection);

  const std::string fileName = Util::ApiStringToUtf8(name);
  const size_t dotPos = fileName.rfind('.');
  CHECK_MSG(dotPos != std::string::npos, "Capture file name should has extension");
  const std::string extension = dotPos != std::string::npos ? fileName.substr(dotPos) : "";

  const std::list<std::string> found =
      Util::FindFiles("*" + extension, Util::ExtractFolder(fileName));
  // Names start with the start date and time: descending text order is newest first.
  std::vector<std::string> files(found.begin(), found.end());
  std::stable_sort(files.begin(), files.end());
  std::reverse(files.begin(), files.end());

  // Another program's writer may be recording into the same folder: its file stays. One it has
  // just made is empty: removed only under its lock, which the writer then finds gone.
  const auto remove = [](const std::string& listed, ULONGLONG length) {
    const std::wstring path = Util::Utf8ToApiString(listed);
    const std::string shown = Util::Utf8ToCp1251(listed);
    ce::FileLock hold;
    const CaptureFile::RemoverHold state = CaptureFile::HoldUnwritten(path, hold);
    if (state == CaptureFile::RemoverHold::Gone) {
      LOGV("   File gone since it was listed: '%s'", shown);
      return true;
    }
    if (state == CaptureFile::RemoverHold::Kept) {
      const std::string error = GetLastErrorText();
      LOGV("   Keeping file being written or that cannot be locked: '%s' (%s)", shown, error);
      return false;
    }
    if (hold.held() && !hold.IsNamedBy(path)) {
      LOGV("   Keeping file, its name leads to another one now: '%s'", shown);
      return false;
    }
    LOGV("   Removing file: '%s' (%llu bytes long)", shown, static_cast<unsigned long long>(length));
    return CaptureFile::RemoveUnwritten(path, shown);
  };

  // The sum never goes down when a file is deleted: from the first file that passes the quota
  // on, every older file goes too. It holds at the largest size.
  const ULONGLONG capacity = Util::GetMediumCapacity(Util::ExtractFolder(fileName));
  ULONGLONG sum = std::min(reserve, Util::kLargestSize);
  // What stays: the reserve and the files kept.
  ULONGLONG kept = sum;
  std::vector<std::pair<const std::string*, Util::StoredSize>> damaged;
  for (size_t fileIdx = 0; fileIdx < files.size(); ++fileIdx) {
    if (files[fileIdx] == fileName) continue;
    const Util::StoredSize size = Util::GetStoredSize(files[fileIdx], capacity);
    if (size.bytes == Util::kUnknownFileSize) continue;
    if (size.damaged) {
      damaged.emplace_back(&files[fileIdx], size);
      continue;
    }
    sum = Util::AddSizes(sum, size.bytes);
    if ((static_cast<LONGLONG>(sum) > quota || size.bytes == 0) && remove(files[fileIdx], size.length)) continue;
    kept = Util::AddSizes(kept, size.bytes);
  }
  // After every good recording: a damaged entry goes when its blocks do not fit beside what stays.
  for (const auto& [listed, size] : damaged) {
    const ULONGLONG with = Util::AddSizes(kept, size.bytes);
    if (static_cast<LONGLONG>(with) > quota && remove(*listed, size.length)) continue;
    kept = with;
  }
  LOGV("File storage cleaned");
}
