// Capture-file write throughput: BufferedFile against plain fwrite of the same frame records into
// the same folder (BENCH_DIR, default the system's temporary folder).
//
// The machine is shared, so one round is one file written each way back to back, the order turned
// round every round (ABBA...), and every figure is a median over the rounds (BENCH_ROUNDS,
// default 41): the ratio is the median of the rounds' own ratios, with its quartiles. A round also
// writes a third file in 256 KiB unbuffered writes, the flush thread's unit of work, as the
// yardstick for the caller's waits: "the caller never waits longer than one buffer flush". The
// waits are those of one record write (its four writes under the file's lock), the fwrite calls
// of one record likewise. The ratio times the records and the close (everything in the file);
// opening (fopen, or the writer's construction: stream, flush thread and its two fresh buffers)
// is timed apart and also shown added in. CPU is the process's user + system time, the flush
// thread included.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

int Rounds() {
  const char* rounds = std::getenv("BENCH_ROUNDS");
  const int n = rounds ? std::atoi(rounds) : 0;
  return n > 0 ? n : 41;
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

double CpuMicro() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

// The value below which the given fraction of v lies (v is reordered).
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}
double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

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

// One writing of a file: wall and CPU time, and the record writes' durations.
struct Run {
  double openUs = 0;
  double wallUs = 0;
  double cpuUs = 0;
  double maxCallUs = 0;
  double p99CallUs = 0;
};

// Times the opening, then each record write and the close; CPU time covers all three.
template <typename Open, typename WriteRecord, typename Close>
Run TimeFile(const Records& r, Open open, WriteRecord writeRecord, Close close) {
  std::vector<double> calls(r.count);
  Run run;
  const double cpu = CpuMicro();
  const Clock::time_point opening = Clock::now();
  open();
  const Clock::time_point start = Clock::now();
  run.openUs = Micro(start - opening);
  for (size_t i = 0; i < r.count; ++i) {
    const Clock::time_point t = Clock::now();
    writeRecord();
    calls[i] = Micro(Clock::now() - t);
  }
  close();
  run.wallUs = Micro(Clock::now() - start);
  run.cpuUs = CpuMicro() - cpu;
  run.maxCallUs = *std::max_element(calls.begin(), calls.end());
  run.p99CallUs = Quantile(std::move(calls), 0.99);
  return run;
}

// The four writes of a record with fwrite on a default-buffered stream.
Run WriteWithFwrite(const Records& r, const std::string& path) {
  static const BYTE zeros[4] = {};
  FILE* f = nullptr;
  return TimeFile(
      r, [&] { f = fopen(path.c_str(), "wb"); },
      [&] {
        fwrite(&r.frameSize, sizeof r.frameSize, 1, f);
        fwrite(r.payload.data(), r.n, 1, f);
        fwrite(zeros, FrameRecord::PaddingSize(static_cast<DWORD>(r.n)), 1, f);
        fwrite(&r.frameSize, sizeof r.frameSize, 1, f);
      },
      [&] { fclose(f); });
}

// The same records through BufferedFile: construction (flush thread, cleaner), writes, close.
Run WriteWithBufferedFile(const Records& r, const std::string& path) {
  const std::wstring name = Util::Utf8ToApiString(path);
  BufferedFile* file = nullptr;
  return TimeFile(
      r, [&] { file = new BufferedFile(name, kBufferSizeKB, 1, 0, 0); },
      [&] { CaptureFile::WriteFrameRecord(*file, r.payload.data(), static_cast<DWORD>(r.n)); },
      [&] { delete file; });
}

// The flush thread's unit of work: unbuffered 256 KiB writes. Typical and longest write of a file.
void TimeBufferWrites(const std::string& path, double& typical, double& longest) {
  const std::vector<BYTE> buffer = Payload(kFlushBytes);
  std::vector<double> writes;
  FILE* f = fopen(path.c_str(), "wb");
  setvbuf(f, nullptr, _IONBF, 0);
  for (size_t i = 0; i < kBytesPerFile / kFlushBytes; ++i) {
    const Clock::time_point t = Clock::now();
    fwrite(buffer.data(), buffer.size(), 1, f);
    writes.push_back(Micro(Clock::now() - t));
  }
  fclose(f);
  longest = *std::max_element(writes.begin(), writes.end());
  typical = Median(writes);
}

struct Summary {
  size_t recordBytes;
  double fwriteMs, bufferedMs, ratio, ratioQ1, ratioQ3, ratioWithOpen, cpuRatio;
  double waitMaxUs, waitWorstUs, waitP99Us, fwriteCallMaxUs, flushUs, flushMaxUs;
  double openUs, fopenUs;
};
std::vector<Summary>& Summaries() {
  static std::vector<Summary> all;
  return all;
}

void BM_CaptureRecords(benchmark::State& state) {
  const Records records(static_cast<size_t>(state.range(0)));
  const std::string plainPath = FilePath("fwrite");
  const std::string bufferedPath = FilePath("buffered");
  const std::string flushPath = FilePath("flush");
  std::vector<double> plain, buffered, ratios, ratiosWithOpen, cpuRatios, waitMax, waitP99,
      callMax, flush, flushMax, opens, fopens;
  size_t round = 0;
  for (auto _ : state) {
    Run b, p;
    // ABBA: each way goes first in half the rounds and follows itself in the others.
    if ((round + 1) / 2 % 2 == 1) {
      b = WriteWithBufferedFile(records, bufferedPath);
      p = WriteWithFwrite(records, plainPath);
    } else {
      p = WriteWithFwrite(records, plainPath);
      b = WriteWithBufferedFile(records, bufferedPath);
    }
    ++round;
    double flushTypical = 0, flushLongest = 0;
    TimeBufferWrites(flushPath, flushTypical, flushLongest);
    plain.push_back(p.wallUs);
    buffered.push_back(b.wallUs);
    ratios.push_back(b.wallUs / p.wallUs);
    ratiosWithOpen.push_back((b.openUs + b.wallUs) / (p.openUs + p.wallUs));
    opens.push_back(b.openUs);
    fopens.push_back(p.openUs);
    cpuRatios.push_back(b.cpuUs / p.cpuUs);
    waitMax.push_back(b.maxCallUs);
    waitP99.push_back(b.p99CallUs);
    callMax.push_back(p.maxCallUs);
    flush.push_back(flushTypical);
    flushMax.push_back(flushLongest);
    state.SetIterationTime(b.wallUs * 1e-6);
    fs::remove(plainPath);
    fs::remove(bufferedPath);
    fs::remove(flushPath);
  }
  const Summary s{records.n,
                  Median(plain) / 1000,
                  Median(buffered) / 1000,
                  Median(ratios),
                  Quantile(ratios, 0.25),
                  Quantile(ratios, 0.75),
                  Median(ratiosWithOpen),
                  Median(cpuRatios),
                  Median(waitMax),
                  *std::max_element(waitMax.begin(), waitMax.end()),
                  Median(waitP99),
                  Median(callMax),
                  Median(flush),
                  Median(flushMax),
                  Median(opens),
                  Median(fopens)};
  Summaries().push_back(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.bytes()));
  state.counters["fwrite_ms"] = s.fwriteMs;
  state.counters["buffered_ms"] = s.bufferedMs;
  state.counters["ratio"] = s.ratio;
  state.counters["ratio_with_open"] = s.ratioWithOpen;
  state.counters["cpu_ratio"] = s.cpuRatio;
  state.counters["max_wait_us"] = s.waitMaxUs;
  state.counters["flush_max_us"] = s.flushMaxUs;
}

void PrintSummary() {
  std::printf("\n%7s %9s %11s %6s %13s %9s %9s | %11s %8s %8s | %10s %9s | %7s %8s\n",
              "record", "fwrite_ms", "buffered_ms", "ratio", "ratio_q1..q3", "with_open",
              "cpu_ratio", "wait_max_us", "worst_us", "wait_p99", "fwrite_max", "flush_us",
              "open_us", "fopen_us");
  for (const Summary& s : Summaries()) {
    std::printf(
        "%6zuK %9.2f %11.2f %6.3f %6.3f..%-6.3f %9.3f %9.2f | %11.0f %8.0f %8.1f | %10.0f "
        "%4.0f/%-4.0f | %7.0f %8.0f\n",
        s.recordBytes >> 10, s.fwriteMs, s.bufferedMs, s.ratio, s.ratioQ1, s.ratioQ3,
        s.ratioWithOpen, s.cpuRatio, s.waitMaxUs, s.waitWorstUs, s.waitP99Us, s.fwriteCallMaxUs,
        s.flushUs, s.flushMaxUs, s.openUs, s.fopenUs);
  }
}

}  // namespace

BENCHMARK(BM_CaptureRecords)
    ->Arg(4 << 10)
    ->Arg(16 << 10)
    ->Arg(64 << 10)
    ->Arg(150 << 10)
    ->Arg(300 << 10)
    ->Iterations(Rounds())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The writer reads its flush limit from the settings at every wait, as in the program.
  Config config("", "USR");
  (void)config.MountXml("USR",
                        "<root><Application><Output maxFlushTime=\"3000\"/></Application></root>");
  std::printf(
      "Folder: %s, %d rounds of %zu MiB files, 256 KiB buffers.\n"
      "ratio = BufferedFile time / fwrite time for the records and the close, median of the\n"
      "rounds' ratios (goal <= 1.10), with its quartiles; with_open: the opening added in;\n"
      "cpu_ratio likewise for process CPU time. wait_max_us: longest record write of a file\n"
      "(median over the rounds), worst_us: of all rounds; wait_p99: 99th percentile of record\n"
      "writes; fwrite_max: longest fwrite record; flush_us: one 256 KiB unbuffered write, median\n"
      "/ longest of a file; open_us: the writer's construction, fopen_us: fopen (medians).\n",
      Folder().c_str(), Rounds(), kBytesPerFile >> 20);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
