// Export throughput: ConvertVideos of a 200 MB selection (four capture files of 50 MB) against `cp`
// of the same files into the same folder (BENCH_DIR, default the system's temporary folder), and
// against a plain read/write copy as the floor of copying through the program's memory.
//
// The machine is shared and its load drifts, so one round runs the three back to back, in an order
// that goes through all six orders in turn, and every figure is a median over the rounds
// (BENCH_ROUNDS, default 31, after one warm-up round that is not counted): the ratio is the median
// of the rounds' own ratios, so that a round slowed by a neighbour slows both sides of its ratio,
// with its quartiles beside it. CPU is user + system time (cp's from wait4).
//
// BENCH_ONLY=export runs the conversions alone, for a profiler.
//
// The capture files and every copy live in a folder of their own that is removed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "Config.h"
#include "ConvertVideos.h"
#include "Util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 4;
constexpr size_t kBytesPerFile = 50u << 20;
constexpr DWORD kWidth = 640, kHeight = 480;
constexpr DWORD kFrameTime = 66666;  // 15 fps
constexpr ULONGLONG kStart = 129408066000000000ull;  // 2011-01-31 11:30:00 UTC

fs::path Root() {
  const char* dir = std::getenv("BENCH_DIR");
  return fs::path(dir && *dir ? dir : fs::temp_directory_path().string()) /
         ("bench_avi_" + std::to_string(getpid()));
}

int Rounds() {
  const char* rounds = std::getenv("BENCH_ROUNDS");
  const int n = rounds ? std::atoi(rounds) : 0;
  return n > 0 ? n : 31;
}

bool ExportOnly() {
  const char* only = std::getenv("BENCH_ONLY");
  return only && std::strcmp(only, "export") == 0;
}

// Four files of frame records of the given payload size, one after the other in time.
std::vector<std::string> MakeCaptureFiles(const fs::path& folder, size_t payload, size_t& bytes) {
  std::vector<BYTE> frame(payload);
  for (size_t i = 0; i < payload; ++i) frame[i] = static_cast<BYTE>(i * 13 + (i >> 9));
  const DWORD frameSize = static_cast<DWORD>(FrameRecord::PaddedSize(payload));
  frame.resize(frameSize, 0);
  const size_t count = kBytesPerFile / (frameSize + FrameRecord::kOverhead);
  std::vector<std::string> names;
  bytes = 0;
  ULONGLONG start = kStart;
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = (folder / ("rec" + std::to_string(f) + ".cpt")).string();
    CptHeader header = CptHeader::Make(false, kWidth, kHeight, kFrameTime, start);
    header.endTime = start + ULONGLONG{kFrameTime} * 10 * count;
    start = header.endTime;
    FILE* out = fopen(name.c_str(), "wb");
    fwrite(&header, sizeof header, 1, out);
    for (size_t i = 0; i < count; ++i) {
      fwrite(&frameSize, sizeof frameSize, 1, out);
      fwrite(frame.data(), frameSize, 1, out);
      fwrite(&frameSize, sizeof frameSize, 1, out);
    }
    fclose(out);
    bytes += fs::file_size(name);
    names.push_back(name);
  }
  return names;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// The value below which the given fraction of v lies.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}
double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

Timing TimeConvert(const std::string& source, const fs::path& out) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const Clock::time_point t = Clock::now();
  const bool ok = ConvertVideos(source, out.string(), [](DWORD_PTR, float) {}, 0);
  Timing timing;
  timing.wall = Seconds(Clock::now() - t);
  getrusage(RUSAGE_SELF, &after);
  timing.cpu = CpuSeconds(after) - CpuSeconds(before);
  if (!ok) std::fprintf(stderr, "conversion failed\n");
  return timing;
}

// Runs a program to its end; its processor time is added to cpu.
bool Spawn(std::vector<std::string> args, double* cpu) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, &usage);
  *cpu += CpuSeconds(usage);
  return status == 0;
}

// The export is done when its bytes are on the medium, so the copies are synced ("sync FILE...")
// before cp's time ends.
Timing TimeCp(const std::vector<std::string>& files, const fs::path& out) {
  std::vector<std::string> args = {"cp"};
  args.insert(args.end(), files.begin(), files.end());
  args.push_back(out.string());
  std::vector<std::string> sync = {"sync"};
  for (const std::string& f : files) sync.push_back((out / fs::path(f).filename()).string());
  Timing timing;
  const Clock::time_point t = Clock::now();
  const bool copied = Spawn(args, &timing.cpu) && Spawn(sync, &timing.cpu);
  timing.wall = Seconds(Clock::now() - t);
  if (!copied) std::fprintf(stderr, "cp failed\n");
  return timing;
}

// The floor of any copy through the program's memory: the files read and written whole in
// blocks of 256 KiB, nothing looked at, and synced as the export is.
Timing TimeReadWrite(const std::vector<std::string>& files, const fs::path& out) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const Clock::time_point t = Clock::now();
  std::vector<char> block(256 * 1024);
  FILE* o = fopen((out / "all.bin").c_str(), "wb");
  setvbuf(o, nullptr, _IONBF, 0);
  for (const std::string& f : files) {
    FILE* i = fopen(f.c_str(), "rb");
    setvbuf(i, nullptr, _IONBF, 0);
    for (size_t n; (n = fread(block.data(), 1, block.size(), i)) > 0;) fwrite(block.data(), 1, n, o);
    fclose(i);
  }
  fsync(fileno(o));
  fclose(o);
  Timing timing;
  timing.wall = Seconds(Clock::now() - t);
  getrusage(RUSAGE_SELF, &after);
  timing.cpu = CpuSeconds(after) - CpuSeconds(before);
  return timing;
}

void Empty(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
}

struct Summary {
  size_t payload;
  double exportMBps, cpMBps, ratio, ratioQ1, ratioQ3, cpuRatio, rwRatio;
};
std::vector<Summary>& Summaries() {
  static std::vector<Summary> all;
  return all;
}

void BM_ExportVersusCp(benchmark::State& state) {
  const fs::path root = Root();
  const fs::path input = root / "in", avi = root / "avi", copy = root / "cp", plain = root / "rw";
  for (const fs::path& p : {input, avi, copy, plain}) fs::create_directories(p);
  size_t bytes = 0;
  const std::vector<std::string> files =
      MakeCaptureFiles(input, static_cast<size_t>(state.range(0)), bytes);
  std::string source;
  for (const std::string& f : files) source += (source.empty() ? "" : "\t") + f;
  const bool exportOnly = ExportOnly();

  // The six orders of export (0), cp (1) and read/write (2).
  static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                    {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
  std::vector<double> convert, cp, ratios, cpuRatios, rwRatios;
  int round = -1;  // the warm-up round
  for (auto _ : state) {
    Timing c, p, r;
    for (const int k : kOrders[(round + 6) % 6]) {
      if (k == 0) c = TimeConvert(source, avi);
      if (exportOnly) continue;
      if (k == 1) p = TimeCp(files, copy);
      if (k == 2) r = TimeReadWrite(files, plain);
    }
    state.SetIterationTime(c.wall);
    Empty(avi);
    Empty(copy);
    Empty(plain);
    if (round++ < 0) continue;
    convert.push_back(c.wall);
    cp.push_back(p.wall);
    ratios.push_back(p.wall / c.wall);
    cpuRatios.push_back(p.cpu / c.cpu);
    rwRatios.push_back(p.wall / r.wall);
  }
  fs::remove_all(root);

  const double mb = bytes / 1e6;
  const Summary s{state.range(0) > 0 ? static_cast<size_t>(state.range(0)) : 0,
                  mb / Median(convert),
                  exportOnly ? 0 : mb / Median(cp),
                  Median(ratios),
                  Quantile(ratios, 0.25),
                  Quantile(ratios, 0.75),
                  Median(cpuRatios),
                  Median(rwRatios)};
  Summaries().push_back(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["export_MBps"] = s.exportMBps;
  state.counters["cp_MBps"] = s.cpMBps;
  state.counters["ratio"] = s.ratio;
  state.counters["cpu_ratio"] = s.cpuRatio;
  state.counters["rw_ratio"] = s.rwRatio;
}

void PrintSummary() {
  std::printf("\n%8s %11s %9s %6s %13s %9s %8s\n", "payload", "export_MBps", "cp_MBps", "ratio",
              "ratio_q1..q3", "cpu_ratio", "rw_ratio");
  for (const Summary& s : Summaries()) {
    std::printf("%7zuK %11.0f %9.0f %6.3f %6.3f..%-6.3f %9.3f %8.3f\n", s.payload >> 10,
                s.exportMBps, s.cpMBps, s.ratio, s.ratioQ1, s.ratioQ3, s.cpuRatio, s.rwRatio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // No keep-awake: the benchmark measures the copy, not the power manager model.
  Config config("", "USR");
  (void)config.MountXml("USR", "<root><Application><Backlight lock=\"false\"/></Application></root>");
  const int rounds = Rounds();
  std::printf("Folder: %s; argument = frame payload bytes; ratio = export throughput / cp "
              "throughput (median over %d rounds of each round's ratio, quartiles beside it; goal "
              ">= 0.80), cpu_ratio the same by processor time,\nrw_ratio = plain 256 KiB "
              "read/write copy throughput / cp throughput; time column = export\n",
              Root().parent_path().c_str(), rounds);
  benchmark::Initialize(&argc, argv);
  for (const int payload : {16 << 10, 48 << 10, 150 << 10}) {
    benchmark::RegisterBenchmark("BM_ExportVersusCp", BM_ExportVersusCp)
        ->Arg(payload)
        ->Iterations(rounds + 1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
