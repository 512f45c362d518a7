// The section profiler's table, its timers and dump, and the tick clock.
#include "Profiler.h"

#include <ce/kernel.h>

#include "Log.h"

namespace {

LONGLONG ReadCounter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

LONGLONG ReadFrequency() {
  LARGE_INTEGER value;
  if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0) return 1000000;
  return value.QuadPart;
}

// The counter at program start, read during static initialisation with the frequency.
LONGLONG g_tickStart = 0;

}  // namespace

const char* const Profiler::sectionNames[kSectionCount] = {
    "Common            ",  // 0: a whole recording or playback routine
    "  MsgLoop         ",  // 1
    "  Paint           ",  // 2
    "  Preview         ",  // 3
    "SampleGrabber     ",  // 4
    "  Transform       ",  // 5
    "    Rotate        ",  // 6
    "    Flip          ",  // 7
    "    FixAspect     ",  // 8
    "    Convert       ",  // 9
    "Capturer          ",  // 10: heads the capture writer's sections, never timed itself
    "  Switch file     ",  // 11
    "  Open file       ",  // 12
    "    Clean storage ",  // 13
    "    Header & Init ",  // 14
    "  Close file      ",  // 15
    "    Header        ",  // 16
    "    Rename file   ",  // 17
    "  Write file      ",  // 18
    "    Wait for sync ",  // 19
    "    Encode        ",  // 20
    "    Watermark gen ",  // 21
    "    Watermark set ",  // 22
    "    HDD sync      ",  // 23
    "  HDD async       ",  // 24
};

std::atomic<uint64_t> Profiler::totals[kSectionCount] = {};
std::atomic<uint32_t> Profiler::counts[kSectionCount] = {};
// Constant-initialised to the platform's rate, so that a timer or GetTickMs used by another
// static initialiser before the reading below never divides by zero.
LONGLONG Profiler::frequency = 1000000;

namespace {
const bool g_clocksRead = [] {
  Profiler::frequency = ReadFrequency();
  g_tickStart = ReadCounter();
  return true;
}();
}  // namespace

void Profiler::ScopeTimer::Start(int section) {
  m_section = section;
  m_running = false;
  counts[section].fetch_add(1, std::memory_order_relaxed);
  if (!m_running) {
    m_start = ReadCounter();
    m_running = true;
  }
}

void Profiler::ScopeTimer::Stop() {
  if (!m_running) return;
  const LONGLONG elapsed = (ReadCounter() - m_start) * 1000000 / frequency;
  totals[m_section].fetch_add(static_cast<uint64_t>(elapsed), std::memory_order_relaxed);
  m_running = false;
}

void Profiler::DumpStats() {
  LOGI("Profiler stats:");
  const double routineSeconds = static_cast<double>(totals[0].load()) * 0.000001;
  for (int i = 0; i < kSectionCount; ++i) {
    const uint32_t count = counts[i].load();
    if (count == 0) {
      LOGI("  %s", sectionNames[i]);
      continue;
    }
    const double seconds = static_cast<double>(totals[i].load()) * 0.000001;
    const double average = seconds / count;
    // Section 0 always runs around the others; without it there is no whole to share.
    const double share = routineSeconds > 0 ? seconds / routineSeconds * 100 : 0.0;
    LOGI("  %s %9.4f avg, %5d times, %7.3f / %3.0f%% total", sectionNames[i], average,
         static_cast<int>(count), seconds, share);
  }
}

void Profiler::Clear() {
  for (auto& total : totals) total.store(0);
  for (auto& count : counts) count.store(0);
}

LONGLONG GetTickMs() { return (ReadCounter() - g_tickStart) * 1000 / Profiler::frequency; }
