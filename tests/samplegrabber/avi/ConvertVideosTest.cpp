// ConvertVideos: selection windows, names, progress, damaged records, failures, H.263.
#include "ConvertVideos.h"

#include <ce/device.h>
#include <ce/files.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AviTestSupport.h"
#include "AviWriter.h"
#include "BuiltinSettings.h"
#include "Config.h"
#include "videolib.h"

namespace {

using namespace avi_test;
using capture_test::FileTimeOf;
using capture_test::kSecond;
using capture_test::LogCapture;
using capture_test::TempFolder;
namespace fs = std::filesystem;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr DWORD kFrameTime = 100000;  // 10 frames per second of recording
constexpr int kFramesPerFile = 10;
// 11:30:00 UTC; the local clock of these tests is one hour ahead.
const ULONGLONG kT0 = FileTimeOf(2011, 1, 31, 11, 30, 0);

class ConvertVideosTest : public ::testing::Test {
 protected:
  ConvertVideosTest() : log(dir), clock(60), config("", "USR") {
    EXPECT_TRUE(config.MountXml("SYS", BuiltinSettings));
    SetUser("");
    ce::SetRegistryFile(dir.prefix() + "registry.txt");
    ce::ResetPowerRecord();
  }

  // The user branch with the given children of "Application" and, unless they say otherwise,
  // the lock off.
  void SetUser(const std::string& application) {
    config.Unmount("USR");
    const bool hasBacklight = application.find("<Backlight") != std::string::npos;
    EXPECT_TRUE(config.MountXml(
        "USR", "<root><Application>" + application +
                   (hasBacklight ? "" : "<Backlight lock=\"false\"/>") + "</Application></root>"));
  }

  std::string Ce(const fs::path& p) const { return Util::ApiStringToUtf8(ce::ToCePath(p.string())); }
  std::string Folder() const { return Ce(dir.path()); }
  std::string PathOf(size_t i) const { return dir.prefix() + "rec" + std::to_string(i) + ".cpt"; }

  // n recordings of ten frames that follow each other without gap from kT0; written to disk.
  void MakeRecordings(size_t n) {
    recordings.clear();
    for (size_t i = 0; i < n; ++i) {
      recordings.push_back(JpegRecording(kWidth, kHeight, kFramesPerFile, kFrameTime,
                                         kT0 + i * kSecond, static_cast<int>(i) * kFramesPerFile));
    }
    WriteAll();
  }
  void WriteAll() {
    for (size_t i = 0; i < recordings.size(); ++i) WriteRecording(PathOf(i), recordings[i]);
  }
  std::string Source() const {
    std::string s;
    for (size_t i = 0; i < recordings.size(); ++i) s += (i ? "\t" : "") + Ce(PathOf(i));
    return s;
  }

  bool Convert(double start = 0, double end = 0) { return Convert(Source(), Folder(), start, end); }
  bool Convert(const std::string& source, const std::string& folder, double start, double end) {
    fractions.clear();
    return ConvertVideos(source, folder, &ConvertVideosTest::OnProgress,
                         reinterpret_cast<DWORD_PTR>(this), start, end);
  }

  std::vector<fs::path> AviFiles() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().extension() == ".avi") found.push_back(e.path());
    return found;
  }
  // What the folder holds besides the recordings, the log and the registry, sorted.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() != ".cpt" && name != "log.txt" && name != "registry.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The one AVI file of the folder.
  fs::path TheAvi() const {
    const std::vector<fs::path> files = AviFiles();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? fs::path() : files[0];
  }

  // The AVI's chunks are exactly these frame records' bytes, in order.
  void ExpectFrames(const Bytes& avi, const std::vector<std::pair<int, int>>& frames) {
    const AviContents contents = ReadAvi(avi);
    ASSERT_EQ(contents.chunks.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      const auto [r, f] = frames[k];
      EXPECT_EQ(contents.chunks[k].data, recordings[r].Padded(f))
          << "chunk " << k << " is not recording " << r << " frame " << f;
    }
    EXPECT_EQ(U32(avi, 48), frames.size()) << "total frames";
  }

  static void OnProgress(DWORD_PTR context, float fraction) {
    auto* self = reinterpret_cast<ConvertVideosTest*>(context);
    self->fractions.push_back(fraction);
    if (self->onProgress) self->onProgress();
  }

  TempFolder dir;
  LogCapture log;
  capture_test::DrivenClock clock;
  Config config;
  std::vector<Recording> recordings;
  std::vector<float> fractions;
  std::function<void()> onProgress;
};

std::vector<std::pair<int, int>> Frames(int recording, int from, int to) {
  std::vector<std::pair<int, int>> v;
  for (int f = from; f <= to; ++f) v.emplace_back(recording, f);
  return v;
}
std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first pass counts records by their end time, the second writes them by their start time;
// the name and the frame time follow the window, or the recordings without one.
TEST_F(ConvertVideosTest, SelectionWindows) {
  struct Case {
    const char* label;
    double start, end;
    std::vector<std::pair<int, int>> frames;
    const char* name;
    DWORD usPerFrame;
  } cases[] = {
      {"no window", 0, 0, Frames(0, 0, 9) + Frames(1, 0, 9),
       "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-02.avi", 100000},
      {"start equal to end", 1.5, 1.5, Frames(0, 0, 9) + Frames(1, 0, 9),
       "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-02.avi", 100000},
      {"window in the first file", 0.25, 0.75, Frames(0, 3, 7),
       "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-00.avi", 100000},
      {"window starting in the second file", 1.25, 1.75, Frames(1, 3, 7),
       "capture 2011.01.31 12-30-01 - 2011.01.31 12-30-01.avi", 100000},
      {"window across both files", 0.75, 1.35, Frames(0, 8, 9) + Frames(1, 0, 3),
       "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi", 100000},
  };
  MakeRecordings(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Convert(c.start, c.end));
    const fs::path avi = TheAvi();
    EXPECT_EQ(avi.filename().string(), c.name);
    const Bytes bytes = ReadAll(avi);
    ExpectFrames(bytes, c.frames);
    EXPECT_EQ(U32(bytes, 32), c.usPerFrame);
    EXPECT_EQ(Tag(bytes, 112), "MJPG");
    EXPECT_EQ(U32(bytes, 64), DWORD{kWidth});
    EXPECT_EQ(U32(bytes, 68), DWORD{kHeight});
    ExpectPlayable(avi.string(), "mjpeg", kWidth, kHeight, static_cast<int>(c.frames.size()));
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0f);
    fs::remove(avi);
  }
  EXPECT_EQ(log.count("Conversion complete"), std::size(cases));
}

// A gap between recordings is part of the span, so it lengthens the frame time.
TEST_F(ConvertVideosTest, GapLengthensFrameTime) {
  recordings = {JpegRecording(kWidth, kHeight, 10, kFrameTime, kT0),
                JpegRecording(kWidth, kHeight, 10, kFrameTime, kT0 + 3 * kSecond, 10)};
  WriteAll();
  ASSERT_TRUE(Convert());
  const Bytes bytes = ReadAll(TheAvi());
  // 4 s over 20 frames.
  EXPECT_EQ(U32(bytes, 32), 200000u);
  EXPECT_EQ(TheAvi().filename().string(), "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-04.avi");
}

// Whatever stops the first pass stops the conversion before any AVI file exists.
TEST_F(ConvertVideosTest, FirstPassFailuresCreateNoFile) {
  struct Case {
    const char* label;
    std::function<void(std::vector<Recording>&)> damage;
    std::string expected;  // a fragment of the log
  } cases[] = {
      {"picture sizes differ",
       [](std::vector<Recording>& r) { r[1] = JpegRecording(32, 24, 10, kFrameTime, kT0 + kSecond); },
       "Video files images sizes dosn't match: '" + Ce(PathOf(0)) + "' vs '" + Ce(PathOf(1)) + "'"},
      {"codecs differ", [](std::vector<Recording>& r) { std::memcpy(r[1].header.header, "VEH2", 4); },
       "Condition: fileIdx == 0 || (cptHeader.imageWidth == imageWidth && cptHeader.imageHeight == "
       "imageHeight && useH263 == _useH263)"},
      {"unknown magic", [](std::vector<Recording>& r) { std::memcpy(r[1].header.header, "RIFF", 4); },
       "Incorrect file header: '"},
      {"no frames in the selection",
       [](std::vector<Recording>& r) {
         r[0].frames.clear();
         r[1].frames.clear();
       },
       "Assert failed. Condition: !filesList.empty() && totalFramesSize && totalFramesCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MakeRecordings(2);
    c.damage(recordings);
    WriteAll();
    const size_t before = log.count(c.expected);
    EXPECT_FALSE(Convert());
    EXPECT_EQ(Others(), std::vector<std::string>{});
    EXPECT_EQ(log.count(c.expected), before + 1) << log.text();
    EXPECT_TRUE(fractions.empty());
  }

  const std::string missing = Folder() + "\\missing.cpt";
  EXPECT_FALSE(Convert(Source() + "\t" + missing, Folder(), 0, 0));
  EXPECT_EQ(log.count("Error opening file for reading: '" + missing + "'. Condition: infile"), 1u);
  WriteBytes(PathOf(1), Bytes(20, 0));
  EXPECT_FALSE(Convert());
  EXPECT_EQ(log.count("Error reading file '" + Ce(PathOf(1)) +
                      "' header. Condition: fread(&cptHeader, sizeof cptHeader, 1, infile) == 1"),
            1u);
  EXPECT_TRUE(AviFiles().empty());
}

TEST_F(ConvertVideosTest, ArgumentsAreChecked) {
  MakeRecordings(1);
  EXPECT_FALSE(Convert("", Folder(), 0, 0));
  EXPECT_FALSE(Convert(Source(), "", 0, 0));
  EXPECT_FALSE(ConvertVideos(Source(), Folder(), nullptr, 0));
  EXPECT_EQ(log.count("Assert failed. Condition: !source.empty() && !outputFolder.empty() && callback"),
            3u);
  EXPECT_TRUE(AviFiles().empty());
}

// Callbacks come just before the 1st, (1 + period)th ... record is written, then 1.0; the one
// before the last record would be 1.0 too, and is left to the end.
TEST_F(ConvertVideosTest, ProgressFractions) {
  struct Case {
    const char* label;
    const char* setting;  // "USR/Application/Preview.period"; null: none
    std::vector<int> before;  // 1-based records preceded by a callback
  } cases[] = {
      {"period 5", "5", {1, 6, 11, 16, 21, 26}},
      {"no setting: 20", nullptr, {1, 21}},
      {"period 50 is held to 20", "50", {1, 21}},
      {"period 0 is taken as 1", "0", {}},
  };
  MakeRecordings(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUser(c.setting ? std::string("<Preview period=\"") + c.setting + "\"/>" : "");
    std::vector<int> before = c.before;
    if (before.empty())
      for (int i = 1; i < 30; ++i) before.push_back(i);
    std::vector<float> expected;
    for (int i : before) expected.push_back(static_cast<float>(i) / 30.0f);
    expected.push_back(1.0f);
    ASSERT_TRUE(Convert());
    EXPECT_EQ(fractions, expected);
    fs::remove(TheAvi());
  }
}

// 1.0 comes once, at the end, also when the last record written is one a callback comes before
// (a selection of 1, 21, 41 ... records with the period of 20).
TEST_F(ConvertVideosTest, FullProgressComesOnceAtTheEnd) {
  struct Case {
    const char* label;
    double start, end;  // records of 0.1 s from 0; each selected by its start
    size_t frames;
  } cases[] = {
      {"one record", 0.25, 0.35, 1},
      {"21 records", 0.05, 2.15, 21},
      {"41 records", 0.05, 4.15, 41},
  };
  MakeRecordings(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(Convert(c.start, c.end));
    const fs::path avi = TheAvi();
    EXPECT_EQ(ReadAvi(ReadAll(avi)).chunks.size(), c.frames);
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0f), 1) << "fractions: " << fractions.size();
    EXPECT_TRUE(std::all_of(fractions.begin(), fractions.end() - 1, [](float f) { return f < 1.0f; }));
    EXPECT_EQ(fractions.back(), 1.0f);
    fs::remove(avi);
  }
}

// A last recording whose header end is not after its start (left while written, or damaged) ends
// after its records at its header's frame time: the AVI's frame time is never 0, nor shortened.
TEST_F(ConvertVideosTest, HeaderEndNotAfterStartGivesTheHeadersFrameTime) {
  struct Case {
    const char* label;
    size_t recordings;      // of ten records each, the last one's header damaged
    LONGLONG endFromStart;  // 100 ns units
  } cases[] = {
      {"end equal to the start", 1, 0},
      {"end before the start", 1, -static_cast<LONGLONG>(kSecond)},
      {"the second of two, end equal to its start", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MakeRecordings(c.recordings);
    recordings.back().header.endTime = recordings.back().header.startTime + c.endFromStart;
    WriteAll();
    ASSERT_TRUE(Convert());
    const fs::path avi = TheAvi();
    const Bytes bytes = ReadAll(avi);
    ExpectFrames(bytes, c.recordings == 1 ? Frames(0, 0, 9) : Frames(0, 0, 9) + Frames(1, 0, 9));
    EXPECT_EQ(U32(bytes, 32), kFrameTime);
    EXPECT_EQ(U32(bytes, 128), kFrameTime) << "the stream's scale";
    fs::remove(avi);
  }
}

// A last recording of one frame over a long span (a camera that stalled): the frame time is the
// span over the frames, however low the rate, up to the most the headers hold.
TEST_F(ConvertVideosTest, StalledFrameKeepsItsSpanAsTheFrameTime) {
  struct Case {
    const char* label;
    size_t recordings;  // of ten frames over 1 s each, before the stalled one
    ULONGLONG span;     // of the stalled recording's one frame, 100 ns units
    double start, end;  // the selection, none when equal
    DWORD usPerFrame;
  } cases[] = {
      {"1000 s", 0, 1000 * kSecond, 0, 0, 1000000000},
      {"1500 s", 0, 1500 * kSecond, 0, 0, 1500000000},
      {"1500 s selected", 0, 1500 * kSecond, 0, 1500, 1500000000},
      {"after a recording, 2199 s", 1, 2199 * kSecond, 0, 0, 200000000},  // 2200 s over 11 frames
      {"more than the headers hold", 0, 5000 * kSecond, 0, 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MakeRecordings(c.recordings);
    const ULONGLONG at = kT0 + c.recordings * kSecond;
    recordings.push_back(JpegRecording(kWidth, kHeight, 1, kFrameTime, at, 99));
    recordings.back().header.endTime = at + c.span;
    WriteAll();
    ASSERT_TRUE(Convert(c.start, c.end));
    const fs::path avi = TheAvi();
    const Bytes bytes = ReadAll(avi);
    EXPECT_EQ(ReadAvi(bytes).chunks.size(), c.recordings * kFramesPerFile + 1);
    EXPECT_EQ(U32(bytes, 32), c.usPerFrame);
    EXPECT_EQ(U32(bytes, 128), c.usPerFrame) << "the stream's scale";
    fs::remove(avi);
    for (size_t i = 0; i < recordings.size(); ++i) fs::remove(PathOf(i));
  }
}

TEST_F(ConvertVideosTest, OutputFolderWithOrWithoutSeparator) {
  MakeRecordings(1);
  const std::string expected = "Opening output file: '" + Folder() +
                               "\\capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi'";
  for (const std::string& folder : {Folder(), Folder() + "\\"}) {
    SCOPED_TRACE(folder);
    const size_t before = log.count(expected);
    ASSERT_TRUE(Convert(Source(), folder, 0, 0));
    EXPECT_EQ(log.count(expected), before + 1) << log.text();
    fs::remove(TheAvi());
  }
}

// A damaged record ends its recording's part (or is skipped by resynchronisation); the next
// recording is still converted and the conversion succeeds. The first pass counts what the second
// writes: the frame time spreads the recordings' two seconds over the frames written, and the
// progress stays below 1.0 until the end.
TEST_F(ConvertVideosTest, DamagedRecords) {
  const DWORD tooLarge = DWORD{kWidth} * kHeight * 4 + 4;
  SetUser("<Preview period=\"5\"/>");
  struct Case {
    const char* label;
    // What follows the first two records of recording 0, given the records of its frames 2 to 9.
    std::function<Bytes(const Bytes& rest)> damage;
    std::vector<std::pair<int, int>> frames;
    std::string logged;  // %08X: the offset of the damaged size word
    DWORD usPerFrame;    // 2 s over the frames written
  } cases[] = {
      {"oversized size word, resynchronised",
       [](const Bytes& rest) {
         // 0x780001, then three zero bytes at offset 5: the next record starts 7 bytes later.
         Bytes t = {0x01, 0x00, 0x78, 0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0xBB, 0xBB, 0xBB, 0xBB};
         Append(t, rest);
         return t;
       },
       Frames(0, 0, 9) + Frames(1, 0, 9), "ConvertVideo: frameSize to big 7864321\n", 100000},
      {"empty record",
       [](const Bytes& rest) {
         Bytes t(8, 0);
         Append(t, rest);
         return t;
       },
       Frames(0, 0, 1) + Frames(1, 0, 9), "Empty frame at 0x%08X. Condition: frameSize\n", 166666},
      {"size above four bytes a pixel",
       [tooLarge](const Bytes& rest) {
         Bytes t(4);
         std::memcpy(t.data(), &tooLarge, 4);
         t.resize(4 + tooLarge + 4, 0);
         Append(t, rest);
         return t;
       },
       Frames(0, 0, 1) + Frames(1, 0, 9),
       "Wrong frame size: " + std::to_string(tooLarge) +
           " bytes at 0x%08X. Condition: frameSize <= imageWidth * imageHeight * 4",
       166666},
      {"record cut short",
       [](const Bytes& rest) { return Bytes(rest.begin(), rest.begin() + 40); },
       Frames(0, 0, 1) + Frames(1, 0, 9),
       "Condition: fread(&frameData[0], frameSize, 1, infile) == 1 && fseek(infile, sizeof "
       "size_t, SEEK_CUR) == 0",
       166666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MakeRecordings(2);
    const Recording& r = recordings[0];
    Bytes file(sizeof r.header);
    std::memcpy(file.data(), &r.header, sizeof r.header);
    Append(file, Record(r.frames[0]));
    Append(file, Record(r.frames[1]));
    const DWORD at = static_cast<DWORD>(file.size());
    Bytes rest;
    for (int f = 2; f < kFramesPerFile; ++f) Append(rest, Record(r.frames[f]));
    Append(file, c.damage(rest));
    WriteBytes(PathOf(0), file);

    char offset[16];
    snprintf(offset, sizeof offset, "%08X", at);
    std::string logged = c.logged;
    if (const size_t p = logged.find("%08X"); p != std::string::npos) logged.replace(p, 4, offset);
    const size_t before = log.count(logged);
    ASSERT_TRUE(Convert());
    const fs::path avi = TheAvi();
    const Bytes bytes = ReadAll(avi);
    ExpectFrames(bytes, c.frames);
    EXPECT_EQ(U32(bytes, 32), c.usPerFrame);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(std::count_if(fractions.begin(), fractions.end(), [](float f) { return f >= 1.0f; }), 1);
    EXPECT_EQ(fractions.back(), 1.0f);
    EXPECT_EQ(log.count(logged), before + 1) << log.text();
    ExpectPlayable(avi.string(), "mjpeg", kWidth, kHeight, static_cast<int>(c.frames.size()));
    fs::remove(avi);
  }
}

// Every failure after the AVI file was opened leaves no partial file and no final callback.
TEST_F(ConvertVideosTest, FailuresAfterOpeningRemoveThePartialFile) {
  // Frames of 76000 bytes (JPEGs padded with zeros; the most a 160 x 120 record may hold is
  // 76800): more than one block of the writer's output.
  recordings = {JpegRecording(160, 120, 20, kFrameTime, kT0),
                JpegRecording(160, 120, 20, kFrameTime, kT0 + 2 * kSecond, 20)};
  DWORD chunks = 0;
  for (Recording& r : recordings) {
    for (Bytes& f : r.frames) {
      f.resize(76000, 0);
      chunks += 8 + 76000;
    }
  }
  ASSERT_GT(chunks, AviWriter::kBlockSize);

  struct Case {
    const char* label;
    rlim_t fileSizeLimit;  // 0: none
    bool truncateSecond;   // cut the second recording once the first frame is out
    std::string logged;
  } cases[] = {
      {"device full while frames are written", 2048 + chunks / 4, false,
       "(AVI error 4). Condition: AviWriter::WriteFrame(pAviHandle, frameData.data(), frameSize) == 0"},
      {"no room for the index", 2048 + chunks, false,
       "(AVI error 5). Condition: AviWriter::Close(closing) == 0"},
      {"header unreadable in the second pass", 0, true,
       "Assert failed. Condition: fread(&cptHeader, sizeof cptHeader, 1, infile) == 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteAll();
    FileSizeLimit limit;
    onProgress = [&] {
      if (c.truncateSecond) truncate(PathOf(1).c_str(), 10);
    };
    if (c.fileSizeLimit) limit.Set(c.fileSizeLimit);
    EXPECT_FALSE(Convert());
    limit.Lift();
    onProgress = nullptr;
    EXPECT_EQ(Others(), std::vector<std::string>{}) << "not even a temporary";
    EXPECT_FALSE(fractions.empty());
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0f), 0);
    EXPECT_EQ(log.count(c.logged), 1u) << log.text();
  }
  EXPECT_EQ(log.count("Deleting incomplete output file: '"), std::size(cases));
  EXPECT_EQ(log.count("Conversion complete"), 0u);
}

// A medium without room for the header: opening fails on the header room.
TEST_F(ConvertVideosTest, OutputOnAFullDevice) {
  MakeRecordings(1);
  const fs::path name = dir.path() / "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi";
  FileSizeLimit limit;
  limit.Set(1024);
  EXPECT_FALSE(Convert());
  limit.Lift();
  EXPECT_EQ(log.count("Error opening file for writing: '" + Ce(name) +
                      "'. Condition: 0 != pAviHandle"),
            1u)
      << log.text();
  EXPECT_TRUE(fractions.empty());
  EXPECT_EQ(Others(), std::vector<std::string>{});
}

// The AVI file is written under a temporary name beside it (its name and ".part") and gets its
// name only when it is whole, replacing an earlier export of the same name.
TEST_F(ConvertVideosTest, TheOutputHasItsNameOnlyWhenWhole) {
  SetUser("<Preview period=\"5\"/>");
  MakeRecordings(2);
  const std::string name = "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-02.avi";
  const Bytes earlier(100, 7);
  WriteBytes(dir.prefix() + name, earlier);
  std::vector<std::vector<std::string>> during;
  std::vector<Bytes> named;
  onProgress = [&] {
    during.push_back(Others());
    named.push_back(ReadAll(dir.path() / name));
  };
  ASSERT_TRUE(Convert());
  ASSERT_EQ(during.size(), 5u) << "four steps and the end";
  for (size_t i = 0; i + 1 < during.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(during[i], (std::vector<std::string>{name, name + ".part"}));
    EXPECT_EQ(named[i], earlier);
  }
  EXPECT_EQ(during.back(), std::vector<std::string>{name}) << "named before the end is reported";
  const Bytes avi = ReadAll(dir.path() / name);
  EXPECT_EQ(named.back(), avi);
  ExpectFrames(avi, Frames(0, 0, 9) + Frames(1, 0, 9));
  ExpectPlayable((dir.path() / name).string(), "mjpeg", kWidth, kHeight, 20);
}

// The name outlives a power cut: the output's folder is synced once the file has it.
TEST_F(ConvertVideosTest, TheNameIsOnTheMediumBeforeTheEnd) {
  MakeRecordings(1);
  const std::string name = "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi";
  std::vector<std::vector<std::string>> atSync;
  ce::SetFolderSyncForTests([&](const std::string& folder, int fd) {
    EXPECT_TRUE(fs::equivalent(folder, dir.path()));
    atSync.push_back(Others());
    EXPECT_TRUE(fractions.empty() || fractions.back() < 1.0f) << "synced after the end was reported";
    return fsync(fd);
  });
  const bool converted = Convert();
  ce::SetFolderSyncForTests(nullptr);
  ASSERT_TRUE(converted);
  EXPECT_EQ(atSync, std::vector<std::vector<std::string>>{{name}});
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(fractions.back(), 1.0f);
}

// Once the output has its name the export is done, though the folder sync after the rename fails
// (an I/O error on the medium): it is reported whole, the failed sync is logged and nothing is
// removed. A rename that fails is a failed export that leaves no temporary.
TEST_F(ConvertVideosTest, AnOutputThatHasItsNameIsDoneThoughItsFolderCannotBeSynced) {
  MakeRecordings(1);
  const std::string name = "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi";
  const fs::path output = dir.path() / name;
  struct Case {
    const char* label;
    bool nameIsAFolder;  // the rename fails
    int syncError;       // errno of every folder sync; 0: they succeed
    ConvertFailure failure;
    const char* logged;
  } cases[] = {
      {"the folder sync fails after the rename", false, EIO, ConvertFailure::None,
       "Output file named, but its folder not synced: '"},
      {"the rename fails", true, 0, ConvertFailure::Write, "Error naming output file: '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& other : Others()) fs::remove_all(dir.path() / other);
    if (c.nameIsAFolder) {
      fs::create_directory(output);
    } else {
      WriteBytes(output.string(), Bytes(100, 7));  // an earlier export of the name
    }
    ce::SetFolderSyncForTests([&](const std::string&, int fd) {
      if (c.syncError == 0) return fsync(fd);
      errno = c.syncError;
      return -1;
    });
    const size_t logged = log.count(c.logged);
    ConvertFailure failure = ConvertFailure::Source;
    fractions.clear();
    const bool converted = ConvertVideos(Source(), Folder(), &ConvertVideosTest::OnProgress,
                                         reinterpret_cast<DWORD_PTR>(this), 0, 0, &failure);
    ce::SetFolderSyncForTests(nullptr);
    EXPECT_EQ(converted, c.failure == ConvertFailure::None);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(Others(), std::vector<std::string>{name}) << "no temporary left";
    EXPECT_EQ(log.count(c.logged), logged + 1) << log.text();
    if (converted) {
      ExpectPlayable(output.string(), "mjpeg", kWidth, kHeight, kFramesPerFile);
      EXPECT_EQ(log.count("Deleting incomplete output file"), 0u) << log.text();
      EXPECT_EQ(log.count("DeleteFileW("), 0u) << log.text();
      EXPECT_EQ(log.count("Error naming output file"), 0u) << log.text();
      ASSERT_FALSE(fractions.empty());
      EXPECT_EQ(fractions.back(), 1.0f);
    } else {
      EXPECT_TRUE(fs::is_directory(output));
      EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0f), 0);
    }
  }
  EXPECT_EQ(log.count("Deleting incomplete output file: '"), 1u) << "the failed rename's";
}

// A temporary left by a kill or a power cut is removed by the next export into its folder; one
// another program's export is writing (it holds its lock) stays, as does a file of another form
// and a link under a temporary's name (no file of the folder's own, its target gone).
TEST_F(ConvertVideosTest, LeftOverTemporariesGoWithTheNextExport) {
  const std::string name = "capture 2011.01.31 12-30-00 - 2011.01.31 12-30-01.avi";
  struct Case {
    const char* label;
    std::string left;
    bool held;
    bool stays;
    bool link = false;
  } cases[] = {
      {"left by a kill", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part", false, false},
      {"left under this export's temporary name", name + ".part", false, false},
      {"being written by another program", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part",
       true, true},
      {"of another form", "notes.avi.part", false, true},
      {"a capture file's name", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.cpt.part", false, true},
      {"a dangling link", "capture 2011.01.31 09-00-00 - 2011.01.31 09-10-00.avi.part", false, true, true},
  };
  MakeRecordings(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path left = dir.path() / c.left;
    if (c.link) {
      fs::create_symlink(dir.path() / "gone", left);
    } else {
      WriteBytes(left.string(), Bytes(2048, 0));
    }
    FILE* writer = c.held ? fopen(left.c_str(), "ab") : nullptr;
    ce::FileLock lock;
    if (writer) {
      ASSERT_TRUE(lock.Take(writer));
    }
    ASSERT_TRUE(Convert());
    EXPECT_EQ(fs::exists(fs::symlink_status(left)), c.stays);
    EXPECT_TRUE(fs::exists(dir.path() / name));
    lock.Release();
    if (writer) fclose(writer);
    for (const std::string& other : Others()) fs::remove(dir.path() / other);
  }
  EXPECT_EQ(log.count("Removing left-over output file: '"), 2u);
}

// With the lock on, the device stays awake at each progress step and everything is given back
// at the end, also of a failed conversion.
TEST_F(ConvertVideosTest, KeepsTheDeviceAwake) {
  SetUser(R"(<Backlight lock="true" devices="BKL1"/><Preview period="5"/>)");
  MakeRecordings(3);
  std::vector<size_t> held;
  onProgress = [&] { held.push_back(ce::GetPowerManagerState().requirements.size()); };
  ASSERT_TRUE(Convert());
  EXPECT_EQ(held, std::vector<size_t>(7, 1)) << "six steps and the end";
  ce::PowerManagerState s = ce::GetPowerManagerState();
  EXPECT_TRUE(s.requirements.empty());
  EXPECT_EQ(s.idleTimerResets, 6u);
  ASSERT_EQ(s.keyEvents.size(), 6u);
  EXPECT_EQ(s.keyEvents[0].vk, 0x87);
  EXPECT_EQ(s.keyEvents[0].flags, DWORD{KEYEVENTF_KEYUP | KEYEVENTF_SILENT});
  EXPECT_EQ(s.battUserIdle, 60u) << "time-outs restored";

  // A conversion that stops in the first pass.
  recordings[1] = JpegRecording(32, 24, 10, kFrameTime, kT0 + kSecond);
  WriteAll();
  EXPECT_FALSE(Convert());
  s = ce::GetPowerManagerState();
  EXPECT_TRUE(s.requirements.empty());
  EXPECT_EQ(s.battUserIdle, 60u);
  EXPECT_EQ(log.count("Killing suspend"), 2u);
  EXPECT_EQ(log.count("Restoring suspend"), 2u);
}

// H.263 recordings go under "H263" and play as such.
TEST_F(ConvertVideosTest, H263Recording) {
  VideoAPI api;
  HMODULE module = NULL;
  ASSERT_TRUE(GetVideoAPI(&api, &module));
  const int w = 176, h = 144;
  VideoAPI::Handle encoder = api.Encoder.New(w, h, kFrameTime, 1, 256 * 1024, 0, "AUTO", "AUTO");
  ASSERT_STREQ(api.Encoder.GetState(encoder), "");
  Recording rec;
  rec.header = CptHeader::Make(true, w, h, kFrameTime, kT0);
  rec.header.endTime = kT0 + 12 * ULONGLONG{kFrameTime} * 10;
  std::vector<unsigned char> picture(w * h * 3 / 2);
  for (int i = 0; i < 12; ++i) {
    for (size_t p = 0; p < picture.size(); ++p) picture[p] = static_cast<unsigned char>(p + i * 9);
    const int n = api.Encoder.Encode(encoder, picture.data(), picture.data() + w * h,
                                     picture.data() + w * h * 5 / 4);
    ASSERT_GT(n, 0);
    rec.frames.emplace_back(api.Encoder.GetData(encoder), api.Encoder.GetData(encoder) + n);
  }
  api.Encoder.Release(encoder);
  FreeLibrary(module);
  recordings = {rec};
  WriteAll();

  ASSERT_TRUE(Convert());
  const fs::path avi = TheAvi();
  const Bytes bytes = ReadAll(avi);
  EXPECT_EQ(Tag(bytes, 112), "H263");
  EXPECT_EQ(Tag(bytes, 196), "H263");
  ExpectFrames(bytes, Frames(0, 0, 11));
  ExpectPlayable(avi.string(), "h263", w, h, 12);
}

}  // namespace
