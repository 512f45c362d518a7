// Fixtures of the recording renderer tests: settings, clocks the test drives, the codec library
// behind a spy that can pad, fail or hold its calls, the capturer in the filter harness, synthetic
// frames, and capture files read back and decoded.
#pragma once

#include <CFileCapturer.h>
#include <CFileCapturerInputPin.h>
#include <CaptureFile.h>
#include <Config.h>
#include <Log.h>
#include <Util.h>
#include <ce/dshow_base.h>
#include <ce/kernel.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <videolib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaptureTestSupport.h"
#include "FilterHarness.h"

namespace rec_test {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;
using capture_test::kSecond;

// 12:00:00 on 1 June 2023, UTC (and local: the tests run with no zone offset).
inline const ULONGLONG kT0 = capture_test::FileTimeOf(2023, 6, 1, 12, 0, 0);
constexpr REFERENCE_TIME k40ms = 400000;

// ---- Clocks --------------------------------------------------------------------------------------

// The tick clock (QueryPerformanceCounter, GetTickMs) and the wall clock, both set by the test.
class Clocks {
 public:
  Clocks() {
    LARGE_INTEGER real;
    QueryPerformanceCounter(&real);
    // Well past the program's start, so that the tick clock never runs backwards.
    tickUs() = real.QuadPart + 1000000;
    utc() = static_cast<int64_t>(kT0);
    ce::ClockHooks hooks;
    hooks.monotonicMicroseconds = [] { return tickUs().load(); };
    running() = false;
    realWall() = false;
    // A running wall clock moves on a second at every reading: names and times never repeat.
    // The real one is the machine's clock, seen through the hook (no zone offset).
    hooks.utcFileTime = []() -> int64_t {
      if (realWall()) {
        const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
        return kUnixEpoch + std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
      }
      const int64_t second = static_cast<int64_t>(kSecond);
      return running() ? utc().fetch_add(second) + second : utc().load();
    };
    hooks.localOffsetMinutes = 0;
    ce::SetClockHooks(&hooks);
  }
  ~Clocks() { ce::SetClockHooks(nullptr); }
  Clocks(const Clocks&) = delete;
  Clocks& operator=(const Clocks&) = delete;

  void AdvanceMs(int64_t ms) { tickUs() += ms * 1000; }
  // Time passes: both clocks move on (100 ns units).
  void Advance(ULONGLONG units) {
    tickUs() += static_cast<int64_t>(units) / 10;
    utc() += static_cast<int64_t>(units);
  }
  // The wall clock is set: it alone moves, back or ahead.
  void StepWall(int64_t units) { utc() += units; }
  ULONGLONG Wall() const { return static_cast<ULONGLONG>(utc().load()); }
  void SetWallRunning(bool on) { running() = on; }
  void SetWallReal(bool on) { realWall() = on; }
  void SetWall(ULONGLONG utcFileTime) { utc() = static_cast<int64_t>(utcFileTime); }

 private:
  static constexpr int64_t kUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601
  static std::atomic<bool>& running() {
    static std::atomic<bool> value{false};
    return value;
  }
  static std::atomic<bool>& realWall() {
    static std::atomic<bool> value{false};
    return value;
  }
  static std::atomic<int64_t>& tickUs() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static std::atomic<int64_t>& utc() {
    static std::atomic<int64_t> value{0};
    return value;
  }
};

// ---- Settings ------------------------------------------------------------------------------------

// What the recorder tests change; everything else takes the code defaults.
struct Options {
  unsigned maxFileSizeKB = 0;
  unsigned maxTotalSizeMB = 0;
  unsigned bufferSizeKB = 64;
  // Above 1000 there is no pacing.
  unsigned maxFps = 5000;
  bool helperThread = true;
  std::string codec = "MJPEG";
  bool yuy2Allowed = false;
  bool dateStamp = true;
};

inline std::string UserXml(const Options& o) {
  std::ostringstream s;
  s << "<root><Application><Output maxFileSize=\"" << o.maxFileSizeKB << "\" maxTotalSize=\""
    << o.maxTotalSizeMB << "\" bufferSize=\"" << o.bufferSizeKB << "\"/>"
    << "<Stamp dateTime=\"" << (o.dateStamp ? "true" : "false") << "\"/></Application>"
    << "<Encoder><Mpeg maxFps=\"" << o.maxFps << "\" bitrate=\"150\"/></Encoder></root>";
  return s.str();
}

inline std::string SystemXml(const Options& o) {
  std::ostringstream s;
  s << "<root><Encoder><Mpeg useHelperThread=\"" << (o.helperThread ? "true" : "false")
    << "\" codec=\"" << o.codec << "\" dct=\"AUTO\" idct=\"AUTO\"/><AllowedFormats>"
    << "<YV12>True</YV12><UYVY>False</UYVY><YVYU>False</YVYU><YUY2>"
    << (o.yuy2Allowed ? "True" : "False") << "</YUY2><RGB565>True</RGB565><RGB555>True</RGB555>"
    << "</AllowedFormats></Encoder></root>";
  return s.str();
}

// The settings tree with the user and built-in branches for the options.
class Settings {
 public:
  explicit Settings(const Options& o) : m_config("", "USR") { Mount(o); }
  // The settings of the options in place of the current ones.
  void Apply(const Options& o) {
    m_config.Unmount("USR");
    m_config.Unmount("SYS");
    Mount(o);
  }

 private:
  void Mount(const Options& o) {
    EXPECT_TRUE(m_config.MountXml("USR", UserXml(o)));
    EXPECT_TRUE(m_config.MountXml("SYS", SystemXml(o)));
  }

  Config m_config;
};

// ---- The codec library behind a spy -------------------------------------------------------------

// A call that, when armed, waits inside until the test releases it.
class Hold {
 public:
  void Arm() {
    std::lock_guard<std::mutex> g(m);
    armed = true;
    entered = false;
    released = false;
  }
  // Called by the held thread.
  void Pass() {
    std::unique_lock<std::mutex> g(m);
    if (!armed) return;
    armed = false;
    entered = true;
    changed.notify_all();
    changed.wait(g, [this] { return released; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> g(m);
    return changed.wait_for(g, std::chrono::seconds(10), [this] { return entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(m);
    released = true;
    changed.notify_all();
  }

 private:
  std::mutex m;
  std::condition_variable changed;
  bool armed = false;
  bool entered = false;
  bool released = true;
};

// One encoder call's input planes.
struct Planes {
  Bytes y, cb, cr;
  int width = 0, height = 0;
};

struct EncoderNew {
  int width, height, frameTime, codec, bitrate, options;
};

// Shared by the spy's entry points (plain functions, as the library's are).
struct CodecSpy {
  VideoAPI real{};
  // Encoder.New call (0, 1, ...) whose encoder reports a bad state and encodes nothing; -1 none.
  std::atomic<int> brokenNew{-1};
  // Encode call (0, 1, ...) that produces nothing; -1 none.
  std::atomic<int> emptyEncode{-1};
  // Outputs are padded with zero bytes to this length (0: as the library made them).
  std::atomic<size_t> padTo{0};
  std::atomic<bool> keepPlanes{false};
  Hold encodeHold;   // inside Encode: the streaming thread
  Hold getDataHold;  // inside GetData: the thread that writes the record

  std::mutex lock;
  std::vector<EncoderNew> news;
  std::vector<Planes> planes;
  std::atomic<int> newCalls{0};
  std::atomic<int> encodeCalls{0};

  void Reset() {
    brokenNew = -1;
    emptyEncode = -1;
    padTo = 0;
    keepPlanes = false;
    std::lock_guard<std::mutex> g(lock);
    news.clear();
    planes.clear();
    newCalls = 0;
    encodeCalls = 0;
  }
};

CodecSpy& Spy();
// Installs the spy as the capturer's codec library; false when the library is missing.
bool SpyLoader(VideoAPI* api, HMODULE* handle);
// A codec library that cannot be found.
bool MissingLoader(VideoAPI* api, HMODULE* handle);

// ---- Pictures ------------------------------------------------------------------------------------

// A YV12 picture (Y, then V, then U) with flat planes.
inline Bytes Yv12(int w, int h, BYTE y, BYTE cb, BYTE cr) {
  const size_t wh = size_t(w) * h;
  Bytes p(wh * 3 / 2, y);
  std::fill(p.begin() + wh, p.begin() + wh + wh / 4, cr);
  std::fill(p.begin() + wh + wh / 4, p.end(), cb);
  return p;
}

// ---- Capture files read back --------------------------------------------------------------------

struct Recording {
  fs::path path;
  CptHeader header{};
  std::vector<Bytes> frames;  // payloads with their padding
  bool cutShort = false;      // bytes after the last whole record
};

inline Recording ReadRecording(const fs::path& path) {
  Recording r;
  r.path = path;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return r;
  if (CaptureFile::ReadHeader(f, r.header)) {
    for (;;) {
      DWORD size = 0;
      if (!CaptureFile::ReadFrameSize(f, size)) break;
      Bytes payload(size);
      DWORD trailing = 0;
      if (size > FrameRecord::kMaxFrameSize || std::fread(payload.data(), 1, size, f) != size ||
          std::fread(&trailing, 4, 1, f) != 1 || trailing != size) {
        r.cutShort = true;
        break;
      }
      r.frames.push_back(std::move(payload));
    }
  }
  std::fclose(f);
  return r;
}

// Every capture file of the folder, in the order of their start times.
inline std::vector<Recording> ReadRecordings(const fs::path& folder) {
  std::vector<Recording> all;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".cpt") all.push_back(ReadRecording(entry.path()));
  }
  std::sort(all.begin(), all.end(), [](const Recording& a, const Recording& b) {
    return a.header.startTime < b.header.startTime;
  });
  return all;
}

// The luma of each frame as its decoder gives it: full range for JPEG pictures (decoded with the
// JPEG library), the codec's own range for H.263 frames. A frame that fails to decode fails the
// test and gives an empty picture.
std::vector<Bytes> DecodeLuma(const Recording& r);

// The full-range luma the JPEG of a limited-range luma value decodes to.
inline int JpegLuma(int y) { return std::clamp((y - 16) * 255 / 219, 0, 255); }

// ---- The capturer in the harness ----------------------------------------------------------------

inline std::string Text(const std::wstring& s) { return Util::ApiStringToUtf8(s); }

// COM, clocks, a log in a folder of its own, a folder for the capture files, and the spy.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    Spy().Reset();
    SetFileCapturerVideoLibLoader(&SpyLoader);
    // Frames come straight from the harness or the camera: nothing rotates them.
    SetFileCapturerTransposedQuery(&NotTransposed);
  }
  static bool NotTransposed() { return false; }
  void TearDown() override {
    harness.reset();
    capturer.Reset();
    SetFileCapturerVideoLibLoader(nullptr);
    SetFileCapturerTransposedQuery(nullptr);
    CoUninitialize();
  }

  // The default mask in the folder.
  std::wstring Mask() const {
    return folder.wide("capture %04d.%02d.%02d %02d-%02d-%02d - %04d.%02d.%02d %02d-%02d-%02d.cpt");
  }

  // Settings, a capturer with the default mask, and the harness connected with the type.
  void Make(const Options& options, const CMediaType& type) {
    // One settings tree at a time: the old one goes first.
    settings.reset();
    settings = std::make_unique<Settings>(options);
    // The test file closes at T0: the first file of the recording starts there.
    clocks.SetWall(kT0);
    HRESULT hr = E_UNEXPECTED;
    capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
    ASSERT_TRUE(capturer);
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, capturer->SetFileName(Mask().c_str(), nullptr));
    auto filter = capturer.As<IBaseFilter>(IID_IBaseFilter);
    ASSERT_TRUE(filter);
    harness = std::make_unique<harness::FilterHarness>(filter.Get(), L"Output");
    ASSERT_EQ(S_OK, harness->ConnectInput({type}));
  }

  void Push(const Bytes& frame) { ASSERT_EQ(S_OK, harness->Push(frame, 0, k40ms)); }

  capture_test::TempFolder folder;
  capture_test::TempFolder logFolder;
  capture_test::LogCapture log{logFolder};
  Clocks clocks;
  std::unique_ptr<Settings> settings;
  ce::ComPtr<CFileCapturer> capturer;
  std::unique_ptr<harness::FilterHarness> harness;
};

// Waits (polling) until the log holds the fragment; false after ten seconds.
inline bool WaitForLog(const capture_test::LogCapture& log, const std::string& fragment,
                       size_t count = 1) {
  for (int i = 0; i < 10000; ++i) {
    if (log.count(fragment) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace rec_test
