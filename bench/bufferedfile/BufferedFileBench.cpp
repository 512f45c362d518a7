// Capture-file write throughput: BufferedFile against plain fwrite of the same frame records into
// the same folder (BENCH_DIR, default the system's temporary folder). Each iteration writes one
// 64 MiB file each way, in alternating order, so that both see the same state of the page cache
// and of the machine; the figures are medians over the iterations. Also reported: the longest time
// a caller waits in one BufferedFile record write, and what one buffer flush (a 256 KiB write into
// the same folder) takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BufferedFile.h"
#include "CaptureFile.h"
#include "Config.h"
#include "Util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBytesPerFile = 64u << 20;
constexpr unsigned int kBufferSizeKB = 512;  // the setting's default: two buffers of 256 KiB
constexpr size_t kFlushBytes = kBufferSizeKB / 2 * 1024;

std::string Folder() {
  const char* dir = std::getenv("BENCH_DIR");
  return dir && *dir ? dir : fs::temp_directory_path().string();
}

std::string FilePath(const char* tag) {
  return Folder() + "/bench_bufferedfile_" + std::to_string(getpid()) + "_" + tag + ".cpt";
}

std::vector<BYTE> Payload(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + (i >> 8));
  return bytes;
}

double Micro(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Records {
  explicit Records(size_t n)
      : n(n), payload(Payload(n)), frameSize(static_cast<DWORD>(FrameRecord::PaddedSize(n))),
        count(kBytesPerFile / (frameSize + FrameRecord::kOverhead)) {}
  size_t bytes() const { return count * (frameSize + FrameRecord::kOverhead); }
  size_t n;
  std::vector<BYTE> payload;
  DWORD frameSize;
  size_t count;
};

// One file of frame records with fwrite: the same four writes per record. Returns microseconds.
double WriteWithFwrite(const Records& r, const std::string& path, double& maxCall) {
  const BYTE zeros[4] = {};
  const Clock::time_point start = Clock::now();
  FILE* f = fopen(path.c_str(), "wb");
  for (size_t i = 0; i < r.count; ++i) {
    const Clock::time_point t = Clock::now();
    fwrite(&r.frameSize, sizeof r.frameSize, 1, f);
    fwrite(r.payload.data(), r.n, 1, f);
    fwrite(zeros, FrameRecord::PaddingSize(static_cast<DWORD>(r.n)), 1, f);
    fwrite(&r.frameSize, sizeof r.frameSize, 1, f);
    maxCall = std::max(maxCall, Micro(Clock::now() - t));
  }
  fclose(f);
  return Micro(Clock::now() - start);
}

// The same records through BufferedFile: construction (flush thread, cleaner), writes, close.
double WriteWithBufferedFile(const Records& r, const std::string& path, double& maxWait) {
  const std::wstring name = Util::Utf8ToApiString(path);
  const Clock::time_point start = Clock::now();
  {
    BufferedFile file(name, kBufferSizeKB, 1, 0, 0);
    for (size_t i = 0; i < r.count; ++i) {
      const Clock::time_point t = Clock::now();
      CaptureFile::WriteFrameRecord(file, r.payload.data(), static_cast<DWORD>(r.n));
      maxWait = std::max(maxWait, Micro(Clock::now() - t));
    }
  }
  return Micro(Clock::now() - start);
}

// What the flush thread does per buffer: one unbuffered 256 KiB write. Longest single write.
double LongestBufferWrite(const std::string& path) {
  const std::vector<BYTE> buffer = Payload(kFlushBytes);
  double longest = 0;
  FILE* f = fopen(path.c_str(), "wb");
  setvbuf(f, nullptr, _IONBF, 0);
  for (size_t i = 0; i < kBytesPerFile / kFlushBytes; ++i) {
    const Clock::time_point t = Clock::now();
    fwrite(buffer.data(), buffer.size(), 1, f);
    longest = std::max(longest, Micro(Clock::now() - t));
  }
  fclose(f);
  return longest;
}

void BM_CaptureRecords(benchmark::State& state) {
  const Records records(static_cast<size_t>(state.range(0)));
  const std::string plainPath = FilePath("fwrite");
  const std::string bufferedPath = FilePath("buffered");
  const std::string flushPath = FilePath("flush");
  std::vector<double> plain, buffered, flushes;
  double maxCall = 0, maxWait = 0;
  bool bufferedFirst = false;
  for (auto _ : state) {
    double b = 0, p = 0;
    if (bufferedFirst) {
      b = WriteWithBufferedFile(records, bufferedPath, maxWait);
      p = WriteWithFwrite(records, plainPath, maxCall);
    } else {
      p = WriteWithFwrite(records, plainPath, maxCall);
      b = WriteWithBufferedFile(records, bufferedPath, maxWait);
    }
    bufferedFirst = !bufferedFirst;
    flushes.push_back(LongestBufferWrite(flushPath));
    plain.push_back(p);
    buffered.push_back(b);
    state.SetIterationTime(b * 1e-6);
    fs::remove(plainPath);
    fs::remove(bufferedPath);
    fs::remove(flushPath);
  }
  const double p = Median(plain), b = Median(buffered);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.bytes()));
  state.counters["fwrite_ms"] = p / 1000;
  state.counters["buffered_ms"] = b / 1000;
  state.counters["ratio"] = b / p;
  state.counters["max_wait_us"] = maxWait;
  state.counters["max_fwrite_call_us"] = maxCall;
  state.counters["buffer_flush_us"] = Median(flushes);
}

BENCHMARK(BM_CaptureRecords)
    ->Arg(4 << 10)
    ->Arg(16 << 10)
    ->Arg(64 << 10)
    ->Arg(150 << 10)
    ->Arg(300 << 10)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The writer reads its flush limit from the settings at every wait, as in the program.
  Config config("", "USR");
  (void)config.MountXml("USR",
                        "<root><Application><Output maxFlushTime=\"3000\"/></Application></root>");
  std::printf("Folder: %s; ratio = BufferedFile time / fwrite time (median of 15; goal <= 1.10);\n"
              "buffer_flush_us = longest 256 KiB write per file (median); time column = BufferedFile\n",
              Folder().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
