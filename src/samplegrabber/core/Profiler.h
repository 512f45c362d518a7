// The section profiler: a fixed table of timed sections, counted lock-free, and the tick clock.
#pragma once

#include <ce/types.h>

#include <atomic>
#include <cstdint>

class Profiler {
 public:
  static constexpr int kSectionCount = 25;

  // Section names, 18 characters each; the leading blanks show the nesting in the log.
  static const char* const sectionNames[kSectionCount];
  // Microseconds spent in each section. 64-bit: a 32-bit total wraps after about 72 minutes, and
  // section 0 times a whole routine. Updated atomically by the timed threads.
  static std::atomic<uint64_t> totals[kSectionCount];
  // Scope entries of each section, updated atomically.
  static std::atomic<uint32_t> counts[kSectionCount];
  // The performance counter's frequency, read once during static initialisation.
  static LONGLONG frequency;

  // Times one scope: counts the entry at Start and adds the elapsed time at Stop. It stops in its
  // destructor too, so a scope left by an exception still adds its time. Allocates nothing.
  class ScopeTimer {
   public:
    explicit ScopeTimer(int section) { Start(section); }
    ~ScopeTimer() { Stop(); }
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

    void Start(int section);
    // Does nothing when the timer is not running.
    void Stop();

   private:
    int m_section = 0;
    bool m_running = false;
    LONGLONG m_start = 0;
  };

  // Logs the table at LL_Info: "Profiler stats:", then one line per section.
  static void DumpStats();
  // Sets the totals and then the counts to zero. Only while nothing is timed (after a routine's
  // graph has stopped), like DumpStats.
  static void Clear();
};

// Milliseconds since the program started.
LONGLONG GetTickMs();
