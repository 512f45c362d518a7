// Export throughput: ConvertVideos of a 200 MB selection (four capture files of 50 MB) against `cp`
// of the same files into the same folder (BENCH_DIR, default the system's temporary folder), and
// against a plain read/write copy as the floor of copying through memory. Each iteration runs the
// three in a rotating order, so that all see the same page cache; the figures are medians. The capture files and every copy live in a folder of their own that is removed at
// the end.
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

// Wall and processor time of one run: the machine may be shared, and both sides are bound by the
// processor (the page cache), so processor time compares them more steadily than wall time.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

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

Timing TimeCp(const std::vector<std::string>& files, const fs::path& out) {
  std::vector<std::string> args = {"cp"};
  args.insert(args.end(), files.begin(), files.end());
  args.push_back(out.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point t = Clock::now();
  pid_t pid = 0;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) == 0)
    wait4(pid, &status, 0, &usage);
  Timing timing;
  timing.wall = Seconds(Clock::now() - t);
  timing.cpu = CpuSeconds(usage);
  if (status != 0) std::fprintf(stderr, "cp failed\n");
  return timing;
}

// The floor of any copy through the program's memory: the files read and written whole in
// blocks of 256 KiB, nothing looked at.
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

void BM_ExportVersusCp(benchmark::State& state) {
  const fs::path root = Root();
  const fs::path input = root / "in", avi = root / "avi", copy = root / "cp", plain = root / "rw";
  for (const fs::path& p : {input, avi, copy, plain}) fs::create_directories(p);
  size_t bytes = 0;
  const std::vector<std::string> files =
      MakeCaptureFiles(input, static_cast<size_t>(state.range(0)), bytes);
  std::string source;
  for (const std::string& f : files) source += (source.empty() ? "" : "\t") + f;

  std::vector<double> convert, cp, convertCpu, cpCpu, readWrite;
  int round = 0;
  for (auto _ : state) {
    Timing c, p, r;
    // The three in a rotating order.
    for (int k = 0; k < 3; ++k) {
      switch ((round + k) % 3) {
        case 0: c = TimeConvert(source, avi); break;
        case 1: p = TimeCp(files, copy); break;
        default: r = TimeReadWrite(files, plain); break;
      }
    }
    ++round;
    readWrite.push_back(r.wall);
    convert.push_back(c.wall);
    cp.push_back(p.wall);
    convertCpu.push_back(c.cpu);
    cpCpu.push_back(p.cpu);
    state.SetIterationTime(c.wall);
    Empty(avi);
    Empty(copy);
    Empty(plain);
  }
  fs::remove_all(root);

  const double c = Median(convert), p = Median(cp);
  const double mb = bytes / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["export_MBps"] = mb / c;
  state.counters["cp_MBps"] = mb / p;
  state.counters["ratio"] = p / c;
  state.counters["cpu_ratio"] = Median(cpCpu) / Median(convertCpu);
  state.counters["rw_ratio"] = p / Median(readWrite);
}

BENCHMARK(BM_ExportVersusCp)
    ->Arg(16 << 10)
    ->Arg(48 << 10)
    ->Arg(150 << 10)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No keep-awake: the benchmark measures the copy, not the power manager model.
  Config config("", "USR");
  (void)config.MountXml("USR", "<root><Application><Backlight lock=\"false\"/></Application></root>");
  std::printf("Folder: %s; argument = frame payload bytes; ratio = export throughput / cp "
              "throughput (median of 7; goal >= 0.80), cpu_ratio the same by processor time,\n"
              "rw_ratio = plain 256 KiB read/write copy throughput / cp throughput; time column = "
              "export\n",
              Root().parent_path().c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
