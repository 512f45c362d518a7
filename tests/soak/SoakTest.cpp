// The recorder program (headless, test camera) killed at random moments with SIGKILL, as a power cut
// ends it, and started again. After each kill every closed capture file is whole and each of its
// pictures decodes, the store stays within its size, config.xml and the registry read back; the file
// the kill cut off is repaired by the next start and plays through the playback reader.
// The measure: frames lost at the tail with the default buffer and 16 MiB files, and the time a
// SIGTERM takes to close and name the file.
// TROVENA_SOAK_FORM "long" (150 kills; 40 kills and 20 SIGTERM ends for the measure) or the short
// form of a few; TROVENA_SOAK_KILLS and TROVENA_SOAK_TERMS set the counts themselves,
// TROVENA_SOAK_SEED (the random moments; default from the clock, printed), TROVENA_SOAK_REPORT (a
// file the measures are appended to).
#include <CFileReader.h>
#include <CFileReaderStream.h>
#include <ce/files.h>
#include <signal.h>
#include <time.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "BuiltinSettings.h"
#include "CaptureFile.h"
#include "CaptureRepair.h"
#include "Config.h"
#include "FilterHarness.h"
#include "ProgramTestSupport.h"
#include "RegistryStore.h"
#include "Util.h"

namespace {

using namespace program_test;
using Clock = std::chrono::steady_clock;

unsigned EnvNumber(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// The count for the form the test runs in: the long soak's or the short one's.
unsigned Count(const char* name, unsigned longForm, unsigned shortForm) {
  const char* form = std::getenv("TROVENA_SOAK_FORM");
  return EnvNumber(name, form && std::string(form) == "long" ? longForm : shortForm);
}

// The wall clock as a UTC file time, as the recorder's headers hold it.
ULONGLONG WallFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return 116444736000000000ULL + ULONGLONG(ts.tv_sec) * 10000000 + ULONGLONG(ts.tv_nsec) / 100;
}

bool IsPending(const fs::path& path) {
  return CaptureFile::IsPendingName(CaptureFile::kDefaultOutputMask, path.filename().wstring());
}

struct Header {
  bool read = false;
  CptHeader header{};
  CaptureFile::RecordRun run;
  ULONGLONG length = 0;
};

Header ReadCapture(const fs::path& path) {
  Header h;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return h;
  h.length = fs::file_size(path);
  h.read = CaptureFile::ReadHeader(f, h.header);
  if (h.read) h.run = CaptureFile::WholeRecords(f, h.length);
  std::fclose(f);
  return h;
}

// Every record of a closed file decodes as a JPEG picture of the header's size (at 1/8 scale,
// which runs the whole entropy decode). The records decoded, or a failure.
::testing::AssertionResult DecodesWhole(const fs::path& path, DWORD* records) {
  const Header h = ReadCapture(path);
  if (!h.read || !h.header.IsJpeg()) return ::testing::AssertionFailure() << "no JPEG capture header";
  if (h.run.end != h.length)
    return ::testing::AssertionFailure() << "bytes after the last whole record: " << h.run.end << " of " << h.length;
  if (h.run.records == 0) return ::testing::AssertionFailure() << "no record";
  if (h.header.frameTime == 0 || h.header.endTime < h.header.startTime)
    return ::testing::AssertionFailure() << "header times: frame " << h.header.frameTime;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ::testing::AssertionFailure() << "cannot open";
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> payload;
  std::vector<unsigned char> picture;
  ULONGLONG at = FrameRecord::kHeaderOffset;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (DWORD i = 0; i < h.run.records; ++i) {
    DWORD size = 0;
    payload.resize(0);
    if (ce::ReadFileAt(f, at, &size, 4) != 4) {
      result = ::testing::AssertionFailure() << "record " << i << " unreadable";
      break;
    }
    payload.resize(size);
    if (ce::ReadFileAt(f, at + 4, payload.data(), size) != size) {
      result = ::testing::AssertionFailure() << "record " << i << " unreadable";
      break;
    }
    at += FrameRecord::kOverhead + size;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, payload.data(), size, &width, &height, &subsampling, &colorspace) != 0 ||
        DWORD(width) != h.header.imageWidth || DWORD(height) != h.header.imageHeight) {
      result = ::testing::AssertionFailure() << "record " << i << ": no picture of the header's size";
      break;
    }
    const int w = (width + 7) / 8, hh = (height + 7) / 8;
    picture.resize(size_t(w) * hh * 3);
    if (tjDecompress2(tj, payload.data(), size, picture.data(), w, 0, hh, TJPF_RGB, 0) != 0) {
      result = ::testing::AssertionFailure() << "record " << i << ": " << tjGetErrorStr2(tj);
      break;
    }
  }
  tjDestroy(tj);
  std::fclose(f);
  if (result) *records = h.run.records;
  return result;
}

// The file plays through the playback reader: one sample for each record, at its time.
::testing::AssertionResult Plays(const fs::path& path, DWORD records) {
  CFileReader* reader = CreateFileReader();
  if (!reader) return ::testing::AssertionFailure() << "no reader";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  const std::wstring name = ce::ToCePath(path.string());
  if (reader->SetFileName(name.c_str(), nullptr) != S_OK) {
    result = ::testing::AssertionFailure() << "the reader refuses it";
  } else {
    auto harness = std::make_unique<harness::FilterHarness>(static_cast<IBaseFilter*>(reader));
    CMediaType pattern(&MEDIATYPE_Video);
    pattern.SetSubtype(&MEDIASUBTYPE_RGB565);
    if (harness->ConnectOutput({pattern}) != S_OK) {
      result = ::testing::AssertionFailure() << "no connection";
    } else {
      auto* stream = static_cast<CFileReaderStream*>(reader->GetPin(0));
      const size_t size = static_cast<size_t>(harness::ImageSize(harness->OutputType()));
      std::vector<BYTE> data(size);
      REFERENCE_TIME last = -1;
      for (DWORD i = 0; i < records && result; ++i) {
        HRESULT hr = S_OK;
        CMediaSample sample(L"soak sample", nullptr, &hr, data.data(), static_cast<LONG>(size));
        REFERENCE_TIME start = 0, stop = 0;
        if (stream->FillBuffer(&sample) != S_OK || sample.GetTime(&start, &stop) != S_OK || start <= last) {
          result = ::testing::AssertionFailure() << "sample " << i << " of " << records;
        }
        last = start;
        reader->SetPlaying(true);
      }
    }
    harness.reset();
  }
  reader->Release();
  return result;
}

// The registry file reads back as it was written (a kill never leaves half a file).
::testing::AssertionResult RegistryReadsBack(const fs::path& path) {
  if (!fs::exists(path)) return ::testing::AssertionSuccess();
  const std::string text = ReadText(path);
  ce::registry::Store store;
  store.Parse(text);
  if (store.Serialize() != text) return ::testing::AssertionFailure() << "registry:\n" << text;
  if (text.find("BattUserIdle") == std::string::npos) return ::testing::AssertionFailure() << "no time-outs";
  return ::testing::AssertionSuccess();
}

std::string Distribution(std::vector<long> values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  std::map<long, int> counts;
  double sum = 0;
  for (long v : values) {
    ++counts[v];
    sum += double(v);
  }
  std::string text = Util::StringUtil::format("min %ld, median %ld, mean %.1f, max %ld; counts:", values.front(),
                                              values[values.size() / 2], sum / double(values.size()), values.back());
  for (const auto& [value, count] : counts) text += Util::StringUtil::format(" %ld:%d", value, count);
  return text;
}

class SoakTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The reader's decoders take their settings from the built-in branch, as in the program.
    ASSERT_TRUE(config.MountXml("SYS", BuiltinSettings));
    seed = EnvNumber("TROVENA_SOAK_SEED", static_cast<unsigned>(time(nullptr)));
    random.seed(seed);
    std::printf("soak seed %u (TROVENA_SOAK_SEED)\n", seed);
  }
  void TearDown() override {
    CoUninitialize();
    ProgramFixture::TearDown();
  }

  // Starts the program with the script, without the log of the run before (so that a wait for a
  // line sees this run's).
  pid_t Run(const std::string& script) {
    fs::remove(root / "log.txt");
    return Start(script);
  }
  // Starts the program with a script that starts a recording at once.
  pid_t StartRecording() { return Run("wait 800\nkey enter\nwait 3600000\n"); }
  bool WaitForLog(const std::string& fragment, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 5) {
      if (ReadText(root / "log.txt").find(fragment) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int RandomMs(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

  void Report(const std::string& text) {
    std::printf("%s\n", text.c_str());
    if (const char* path = std::getenv("TROVENA_SOAK_REPORT")) {
      if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
      }
    }
  }

  Config config{"", "USR"};
  unsigned seed = 0;
  std::mt19937 random;
};

TEST_F(SoakTest, KilledAtRandomMoments) {
  const unsigned kills = Count("TROVENA_SOAK_KILLS", 150, 4);
  // Small files in a small store: a file holds a few records and switches several times a second
  // at an unpaced rate, buffers of 16 KiB reach it often, and the cleaner works at every open.
  constexpr ULONGLONG kQuota = 1048576;
  const std::string settings =
      R"(<config><Application><Output maxFileSize="64" maxTotalSize="1" bufferSize="32"/></Application>)"
      R"(<Encoder><Mpeg maxFps="30"/></Encoder></config>)";
  std::ofstream(root / "config.xml") << settings;

  std::map<std::string, fs::file_time_type> checked;  // closed files decoded, as they were then
  std::set<std::string> seen;
  size_t records = 0, repairedPlayed = 0, repairedEmpty = 0, cutBeforeAHeader = 0, beforeAFile = 0;
  // The file the last kill cut off: its header start (0 when none) and its whole records then.
  ULONGLONG pendingStart = 0;
  DWORD pendingRecords = 0;
  for (unsigned kill = 0; kill <= kills; ++kill) {
    SCOPED_TRACE(Util::StringUtil::format("kill %u (seed %u)", kill, seed));
    const bool last = kill == kills;
    const pid_t pid = last ? Run("quit\n") : StartRecording();
    ASSERT_GT(pid, 0);
    // The start-up repair comes before the recording; the store turns over soon after.
    if (last) {
      EXPECT_EQ(WaitWithin(pid, 30000), 0);
    } else {
      ASSERT_TRUE(WaitForLog("Starting capture filter", 20000)) << ReadText(root / "log.txt");
    }

    // The file the kill before cut off: repaired by this start (and it plays), or deleted empty.
    if (pendingStart != 0) {
      bool found = false;
      for (const fs::path& file : Captures()) {
        const Header h = ReadCapture(file);
        if (IsPending(file) || !h.read || h.header.startTime != pendingStart) continue;
        found = true;
        DWORD n = 0;
        EXPECT_TRUE(DecodesWhole(file, &n)) << file;
        EXPECT_EQ(n, pendingRecords) << "every whole record kept: " << file;
        EXPECT_EQ(h.header.endTime, CaptureFile::EndOfRecords(h.header.startTime, n, h.header.frameTime))
            << "a repaired file ends after its records: " << file;
        EXPECT_TRUE(Plays(file, n)) << file;
        ++repairedPlayed;
      }
      if (!found) ++repairedEmpty;
      EXPECT_TRUE(found || pendingRecords == 0) << "a cut file with records is repaired, not lost";
    }
    if (!last) {
      // A random moment of the recording (sometimes before its first frame).
      std::this_thread::sleep_for(std::chrono::milliseconds(RandomMs(0, 4000)));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      EXPECT_EQ(Wait(pid), -1);
    }

    pendingStart = 0;
    size_t pending = 0;
    ULONGLONG total = 0;
    for (const fs::path& file : Captures()) {
      total += fs::file_size(file);
      seen.insert(file.filename().string());
      if (IsPending(file)) {
        ++pending;
        const Header h = ReadCapture(file);
        if (h.read) {
          pendingStart = h.header.startTime;
          pendingRecords = h.run.records;
        } else {
          ++cutBeforeAHeader;  // no buffer had reached it: the next start deletes it
        }
        continue;
      }
      const auto stamp = fs::last_write_time(file);
      const auto before = checked.find(file.string());
      if (before != checked.end()) {
        EXPECT_EQ(before->second, stamp) << "a closed file changed: " << file;
        continue;
      }
      DWORD n = 0;
      EXPECT_TRUE(DecodesWhole(file, &n)) << file;
      records += n;
      checked[file.string()] = stamp;
    }
    EXPECT_LE(pending, last ? 0u : 1u) << "only the file being written when the kill came";
    if (!last && pending == 0) ++beforeAFile;
    EXPECT_LE(total, kQuota) << "the store within its size";
    EXPECT_TRUE(config.MountFile("SOAK", (root / "config.xml").string())) << ReadText(root / "config.xml");
    config.Unmount("SOAK");
    EXPECT_TRUE(RegistryReadsBack(root / "registry.txt"));
    // Forget what the cleaner deleted.
    for (auto it = checked.begin(); it != checked.end();) it = fs::exists(it->first) ? std::next(it) : checked.erase(it);
  }
  Report(Util::StringUtil::format(
      "soak: %u kills (%zu before the recording's file was made), %zu files, %zu records decoded; the files the "
      "kills cut off: %zu repaired and played, %zu without a whole record deleted (%zu without a header)",
      kills, beforeAFile, seen.size(), records, repairedPlayed, repairedEmpty + cutBeforeAHeader, cutBeforeAHeader));
}

// Frames lost at the tail by a kill with the default buffer (512 KiB) and 16 MiB files: the records
// the recorder had written by the kill (one at its open and one each 100 ms, the test camera's 30
// frames a second paced to 10) less the whole records the file keeps. And how long a SIGTERM takes
// to close and name the file, and to end the program.
TEST_F(SoakTest, TailLossAndSigtermClose) {
  const unsigned kills = Count("TROVENA_SOAK_KILLS", 40, 3);
  const unsigned terms = Count("TROVENA_SOAK_TERMS", 20, 3);
  std::ofstream(root / "config.xml")
      << R"(<config><Application><Output maxFileSize="16384" maxTotalSize="200"/></Application></config>)";
  std::vector<long> lostKill, lostTerm, closeMs, endMs;
  for (unsigned round = 0; round < kills + terms; ++round) {
    const bool term = round >= kills;
    SCOPED_TRACE(Util::StringUtil::format("%s %u (seed %u)", term ? "SIGTERM" : "SIGKILL", round, seed));
    const pid_t pid = StartRecording();
    ASSERT_GT(pid, 0);
    // The first sample writes the header, right after the file's open, where the pacing counts from.
    ASSERT_TRUE(WaitForLog("writeHeader( width", 20000));
    const auto opened = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(RandomMs(1000, 12000)));
    fs::path file;
    for (const fs::path& f : Captures())
      if (IsPending(f)) file = f;
    ASSERT_FALSE(file.empty());
    const auto sent = Clock::now();
    const ULONGLONG sentWall = WallFileTime();
    ASSERT_EQ(::kill(pid, term ? SIGTERM : SIGKILL), 0);
    if (term) {
      // Until the file has its final name, then until the program has ended.
      bool named = false;
      for (int i = 0; i < 40000 && !named; ++i) {
        named = !fs::exists(file);
        if (!named) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      ASSERT_TRUE(named);
      closeMs.push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
      EXPECT_EQ(WaitWithin(pid, 20000), 0);
      endMs.push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
    } else {
      EXPECT_EQ(Wait(pid), -1);
      // The next start repairs it (or deletes it when no buffer had reached it).
      const pid_t next = Run("quit\n");
      EXPECT_EQ(WaitWithin(next, 30000), 0);
    }
    const std::vector<fs::path> left = Captures();
    ASSERT_LE(left.size(), 1u);
    DWORD kept = 0;
    // Records are counted from the file's open, its header's start; without a header, from the
    // moment the log showed it.
    long elapsedMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(sent - opened).count());
    if (!left.empty()) {
      EXPECT_FALSE(IsPending(left[0]));
      EXPECT_TRUE(DecodesWhole(left[0], &kept)) << left[0];
      const Header h = ReadCapture(left[0]);
      if (h.read && sentWall > h.header.startTime) elapsedMs = long((sentWall - h.header.startTime) / 10000);
    }
    const long written = elapsedMs / 100 + 1;
    (term ? lostTerm : lostKill).push_back(std::max(0L, written - long(kept)));
    for (const fs::path& f : left) fs::remove(f);
  }
  Report(Util::StringUtil::format("tail: %u SIGKILL: frames lost %s", kills, Distribution(lostKill).c_str()));
  Report(Util::StringUtil::format("tail: %u SIGTERM: frames lost %s", terms, Distribution(lostTerm).c_str()));
  Report(Util::StringUtil::format("SIGTERM to the file named (ms): %s", Distribution(closeMs).c_str()));
  Report(Util::StringUtil::format("SIGTERM to the program ended (ms): %s", Distribution(endMs).c_str()));
}

}  // namespace
