// The capture files a recording produces: header, records and names for each codec and writer
// mode, the switch at the maximum file size, the size settings, files across a pause, and the
// file being written left alone by another program's start-up repair.
#include <CaptureRepair.h>
#include <ce/files.h>

#include "RecorderTestSupport.h"

namespace rec_test {
namespace {

using capture_test::kSecond;

class CFileCapturerFilesTest : public RecorderTest {
 protected:
  // The harness and the capturer go; the files stay.
  void Drop() {
    harness.reset();
    capturer.Reset();
  }
  void Clear() {
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
  }
  static std::vector<size_t> RecordsPerFile(const std::vector<Recording>& files) {
    std::vector<size_t> counts;
    for (const Recording& r : files) counts.push_back(r.frames.size());
    return counts;
  }
};

bool Transposed() { return true; }

TEST_F(CFileCapturerFilesTest, RecordingGivesOneDecodableFile) {
  struct Row {
    const char* label;
    std::string codec;
    bool helperThread;
    bool transposed;
    const char* magic;
  };
  const Row rows[] = {
      {"JPEG, writer thread", "MJPEG", true, false, "VEMJ"},
      {"JPEG, streaming thread writes", "MJPEG", false, false, "VEMJ"},
      {"H.263", "H263", true, false, "VEH2"},
      {"h263 is not H.263", "h263", true, false, "VEMJ"},
      {"transposed frames", "MJPEG", true, true, "VEMJ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SetFileCapturerTransposedQuery(row.transposed ? &Transposed : &NotTransposed);
    Spy().Reset();
    Options options;
    options.codec = row.codec;
    options.helperThread = row.helperThread;
    // The test file closes at T0: the recording's first file starts there.
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    const int w = row.transposed ? 240 : 320, h = row.transposed ? 320 : 240;
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 5; ++i) {
      clocks.Advance(kSecond);
      Push(Yv12(w, h, BYTE(40 + 30 * i), 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();

    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    const Recording& r = files[0];
    EXPECT_EQ("capture 2023.06.01 12-00-00 - 2023.06.01 12-00-05.cpt", r.path.filename().string());
    EXPECT_EQ(row.magic, std::string(r.header.header, 4));
    EXPECT_EQ(DWORD(w), r.header.imageWidth);
    EXPECT_EQ(DWORD(h), r.header.imageHeight);
    EXPECT_EQ(kT0, r.header.startTime);
    EXPECT_EQ(kT0 + 5 * kSecond, r.header.endTime);
    EXPECT_EQ(1000000u, r.header.frameTime) << "5 s over 5 frames";
    EXPECT_FALSE(r.cutShort);
    ASSERT_EQ(5u, r.frames.size());
    const std::vector<Bytes> luma = DecodeLuma(r);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(0u, r.frames[i].size() % 4);
      if (luma[i].empty()) continue;
      const int expected = r.header.IsJpeg() ? JpegLuma(40 + 30 * i) : 40 + 30 * i;
      EXPECT_NEAR(expected, luma[i][size_t(h / 2) * w + w / 2], 4);
    }
    // Two encoders of the first header's size, at the setting's rate for 320 x 240.
    ASSERT_EQ(2u, Spy().news.size());
    for (const EncoderNew& e : Spy().news) {
      EXPECT_EQ(w, e.width);
      EXPECT_EQ(h, e.height);
      EXPECT_EQ(1000000, e.frameTime);
      EXPECT_EQ(row.codec == "H263" ? 1 : 0, e.codec);
      EXPECT_EQ(150 * 1024, e.bitrate);
    }
    Clear();
  }
}

// While a file is written its header carries the frame time its records come at (the camera's,
// or the pacing period when that is longer): a file a power cut leaves is repaired with it.
TEST_F(CFileCapturerFilesTest, HeaderWhileWrittenCarriesTheRateOfTheRecords) {
  struct Row {
    const char* label;
    unsigned maxFps;
    REFERENCE_TIME avgTimePerFrame;
    DWORD frameTime;
  };
  const Row rows[] = {
      {"no pacing: the camera's", 5000, 400000, 40000},
      {"paced below the camera's rate", 10, 400000, 100000},
      {"a camera slower than the pacing", 10, 2000000, 200000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().padTo = 20000;  // a record larger than a buffer goes straight to the file, header first
    Options options;
    options.maxFps = row.maxFps;
    options.bufferSizeKB = 16;
    options.helperThread = false;  // the record is written within Push
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12, row.avgTimePerFrame));
    ASSERT_EQ(S_OK, harness->Run());
    Push(Yv12(320, 240, 100, 128, 128));
    // What a power cut would leave now.
    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::string::npos, files[0].path.filename().string().find("7777"));
    EXPECT_EQ(row.frameTime, files[0].header.frameTime);
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    Clear();
  }
}

// A wall clock that is set while recording (back or ahead) changes neither the file's duration
// nor its frame time nor its name's end: they come from the monotonic clock.
TEST_F(CFileCapturerFilesTest, WallClockStepWhileRecording) {
  for (const capture_test::WallClockStep& row : capture_test::kWallClockSteps) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Make(Options{}, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 5; ++i) {
      clocks.Advance(kSecond);
      if (i == 2) clocks.StepWall(row.step);
      Push(Yv12(320, 240, 100, 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("capture 2023.06.01 12-00-00 - 2023.06.01 12-00-05.cpt", files[0].path.filename().string());
    EXPECT_EQ(kT0, files[0].header.startTime);
    EXPECT_EQ(kT0 + 5 * kSecond, files[0].header.endTime);
    EXPECT_EQ(1000000u, files[0].header.frameTime);
    Clear();
  }
}

// Names have one-second resolution: files that start (and end) in one second, and a file left
// over under the placeholder name of that second, all keep their records under names of their
// own, which sort in the order they were written (the storage cleaner's order). Each frame here
// fills a file of its own; the wall clock does not move between them (frozen), or is the real one.
TEST_F(CFileCapturerFilesTest, FilesOfOneSecondKeepEveryRecord) {
  struct Row {
    const char* label;
    bool realClock;
    bool leftOver;
  };
  const Row rows[] = {
      {"frozen wall clock", false, false},
      {"real wall clock", true, false},
      {"a left-over file of the start second", false, true},
  };
  const std::string leftOverName = "capture 2023.06.01 12-00-00 - 7777.77.77 77-77-77.cpt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().padTo = 32745;
    Options options;
    options.maxFileSizeKB = 64;
    options.maxTotalSizeMB = 100;
    if (row.leftOver) std::ofstream(folder.path() / leftOverName) << "left over";
    clocks.SetWallReal(row.realClock);
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    constexpr int kFrames = 6;
    for (int i = 0; i < kFrames; ++i) Push(Yv12(320, 240, BYTE(40 + 30 * i), 128, 128));
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    clocks.SetWallReal(false);

    if (row.leftOver) {
      EXPECT_EQ(std::string("left over"), [&] {
        const Bytes bytes = capture_test::ReadAll(folder.path() / leftOverName);
        return std::string(bytes.begin(), bytes.end());
      }());
      fs::remove(folder.path() / leftOverName);
    }
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(size_t(kFrames), names.size());
    std::vector<int> luma;
    for (const fs::path& name : names) {
      SCOPED_TRACE(name.filename().string());
      EXPECT_EQ(std::string::npos, name.filename().string().find("7777"));
      const Recording r = ReadRecording(name);
      EXPECT_EQ(1u, r.frames.size());
      EXPECT_GT(r.header.frameTime, 0u) << "a file closed within its clock's resolution still plays";
      for (const Bytes& y : DecodeLuma(r)) {
        if (!y.empty()) luma.push_back(y[size_t(120) * 320 + 160]);
      }
    }
    ASSERT_EQ(size_t(kFrames), luma.size());
    EXPECT_TRUE(std::is_sorted(luma.begin(), luma.end())) << "names sort in the order of writing";
    EXPECT_EQ(0u, log.count("Failed to rename file"));
    Clear();
  }
}

// A record that brings the file exactly to the maximum size stays in it; one byte more starts a
// new file first.
TEST_F(CFileCapturerFilesTest, SwitchBoundary) {
  struct Row {
    const char* label;
    size_t payload;
    std::vector<size_t> records;
    DWORD frameSize;
  };
  // 64 KiB = 32 header bytes + 2 records of 8 + 32744 bytes.
  const Row rows[] = {
      {"exact fit", 32744, {2, 1}, 32744},
      {"one byte more", 32745, {1, 1, 1}, 32748},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().padTo = row.payload;
    Options options;
    options.maxFileSizeKB = 64;
    options.maxTotalSizeMB = 100;
    const size_t switches = log.count("File size exceeded maximum one, reopening new one");
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 3; ++i) {
      clocks.Advance(kSecond);  // names of files that follow each other differ
      Push(Yv12(320, 240, BYTE(60 + 40 * i), 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();

    const std::vector<Recording> files = ReadRecordings(folder.path());
    EXPECT_EQ(row.records, RecordsPerFile(files));
    for (size_t f = 0; f < files.size(); ++f) {
      SCOPED_TRACE(files[f].path.filename().string());
      EXPECT_LE(fs::file_size(files[f].path), 65536u);
      for (const Bytes& frame : files[f].frames) EXPECT_EQ(row.frameSize, frame.size());
      DecodeLuma(files[f]);
      if (f > 0) {
        EXPECT_EQ(files[f - 1].header.endTime, files[f].header.startTime);
      }
    }
    if (row.records.size() == 2) {
      EXPECT_EQ(65536u, fs::file_size(files[0].path));
    }
    EXPECT_EQ(switches + row.records.size() - 1, log.count("File size exceeded maximum one, reopening new one"));
    Clear();
  }
}

TEST_F(CFileCapturerFilesTest, SizeSettings) {
  struct Row {
    const char* label;
    unsigned fileKB, totalMB;
    size_t payload;
    int frames;
    std::vector<size_t> records;
    const char* line;
  };
  const Row rows[] = {
      // The file limit is clamped to the store: 3 records of 3 MiB fit into 10 MiB, a 4th not;
      // the second file's cleaner then keeps room for a whole file and removes the first.
      {"file limit above the store", 16384, 10, 3u << 20, 4, {1},
       "Storage maximum size: 10240kb (10240kb per file)"},
      {"no store limit: no file limit", 64, 0, 40000, 3, {3},
       "Storage maximum size and maximum file size are unlimited"},
      {"no file limit", 0, 200, 40000, 3, {3},
       "Storage maximum size and maximum file size are unlimited"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().padTo = row.payload;
    Options options;
    options.maxFileSizeKB = row.fileKB;
    options.maxTotalSizeMB = row.totalMB;
    const size_t linesBefore = log.count(row.line);
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    EXPECT_EQ(linesBefore + 1, log.count(row.line));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < row.frames; ++i) {
      clocks.Advance(kSecond);
      Push(Yv12(320, 240, 100, 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    const std::vector<Recording> files = ReadRecordings(folder.path());
    EXPECT_EQ(row.records, RecordsPerFile(files));
    for (const Recording& r : files) DecodeLuma(r);
    Clear();
  }
}

// Pause closes the file and Run opens the next one, which starts where the first ended; its
// header waits for the first sample after Run.
TEST_F(CFileCapturerFilesTest, PauseAndRunGiveFilesThatTouch) {
  Make(Options{}, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  ASSERT_EQ(S_OK, harness->Run());
  for (int i = 0; i < 3; ++i) {
    clocks.Advance(kSecond);
    Push(Yv12(320, 240, 80, 128, 128));
  }
  clocks.Advance(2 * kSecond);
  ASSERT_EQ(S_OK, harness->Pause());
  // Paused: samples are dropped.
  Push(Yv12(320, 240, 80, 128, 128));
  clocks.Advance(3 * kSecond);
  ASSERT_EQ(S_OK, harness->Run());
  EXPECT_EQ(1u, log.count("writeHeader( width"));
  clocks.Advance(kSecond);
  Push(Yv12(320, 240, 160, 128, 128));
  EXPECT_EQ(2u, log.count("writeHeader( width"));
  Push(Yv12(320, 240, 160, 128, 128));
  clocks.Advance(kSecond);
  ASSERT_EQ(S_OK, harness->Stop());
  Drop();

  const std::vector<Recording> files = ReadRecordings(folder.path());
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ("capture 2023.06.01 12-00-00 - 2023.06.01 12-00-05.cpt", files[0].path.filename().string());
  EXPECT_EQ("capture 2023.06.01 12-00-05 - 2023.06.01 12-00-10.cpt", files[1].path.filename().string());
  EXPECT_EQ(kT0, files[0].header.startTime);
  EXPECT_EQ(kT0 + 5 * kSecond, files[0].header.endTime);
  EXPECT_EQ(files[0].header.endTime, files[1].header.startTime) << "the pause belongs to the second file";
  EXPECT_EQ(kT0 + 10 * kSecond, files[1].header.endTime);
  EXPECT_EQ(3u, files[0].frames.size());
  EXPECT_EQ(2u, files[1].frames.size());
  EXPECT_EQ(1666666u, files[0].header.frameTime);
  EXPECT_EQ(2500000u, files[1].header.frameTime);
  // The end times as the header holds them, whole.
  EXPECT_EQ(1u, log.count("  - writing end time(" + std::to_string(kT0 + 5 * kSecond) + ")\n")) << log.text();
  EXPECT_EQ(1u, log.count("  - writing end time(" + std::to_string(kT0 + 10 * kSecond) + ")\n"));
  const std::vector<Bytes> second = DecodeLuma(files[1]);
  DecodeLuma(files[0]);
  if (!second.empty() && !second[0].empty()) {
    EXPECT_NEAR(JpegLuma(160), second[0][120 * 320 + 160], 4);
  }
}

// Another program on the same storage folder starts while this one records: its start-up repair
// leaves the file being written alone, so the writer keeps every record and names its file. On a
// file system without locks the writer says so and records all the same.
TEST_F(CFileCapturerFilesTest, TheFileBeingWrittenIsLeftToItsWriter) {
  struct Row {
    const char* label;
    bool locksUnsupported;
  };
  const Row rows[] = {{"locks kept by the file system", false}, {"a file system without locks", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ce::SetFileLocksUnsupported(row.locksUnsupported);
    Spy().Reset();
    Spy().padTo = 20000;  // larger than a buffer: each record goes straight to the file
    Options options;
    options.bufferSizeKB = 16;
    options.helperThread = false;
    const size_t warnings = log.count("!!! Failed to lock file: '");
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 6; ++i) {
      clocks.Advance(kSecond);
      Push(Yv12(320, 240, 100, 128, 128));
      if (i == 2) {
        const std::vector<Recording> live = ReadRecordings(folder.path());
        ASSERT_EQ(1u, live.size());
        const Bytes before = capture_test::ReadAll(live[0].path);
        EXPECT_EQ(0, CaptureFile::RepairPendingFiles(folder.wide(""), CaptureFile::kDefaultOutputMask));
        EXPECT_EQ(before, capture_test::ReadAll(live[0].path)) << "left as it is";
      }
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    ce::SetFileLocksUnsupported(false);

    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("capture 2023.06.01 12-00-00 - 2023.06.01 12-00-06.cpt", files[0].path.filename().string());
    EXPECT_EQ(6u, files[0].frames.size());
    EXPECT_FALSE(files[0].cutShort);
    EXPECT_EQ(kT0 + 6 * kSecond, files[0].header.endTime);
    EXPECT_EQ(0u, log.count("Failed to rename file"));
    // The test file of the mask and the recording's file.
    EXPECT_EQ(warnings + (row.locksUnsupported ? 2 : 0), log.count("!!! Failed to lock file: '")) << log.text();
    Clear();
  }
}

// Two recorders on one storage folder: a name the other one takes between the look for a free
// name and the create (or the closing move) gets the next number, since the create is exclusive
// and the move never replaces a file. A dangling link stands for the other one's file: the look
// finds no file there, the create and the move find the name taken.
TEST_F(CFileCapturerFilesTest, ANameTakenJustBeforeTheCreateOrTheMoveGetsTheNextNumber) {
  struct Row {
    const char* label;
    std::string taken;
    std::string named;
  };
  const Row rows[] = {
      {"the name it is written under", "capture 2023.06.01 12-00-00 - 7777.77.77 77-77-77.cpt",
       "capture 2023.06.01 12-00-00 - 2023.06.01 12-00-03.cpt"},
      {"its final name", "capture 2023.06.01 12-00-00 - 2023.06.01 12-00-03.cpt",
       "capture 2023.06.01 12-00-00 - 2023.06.01 12-00-03_002.cpt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    fs::create_symlink(folder.path() / "elsewhere", folder.path() / row.taken);
    Make(Options{}, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 3; ++i) {
      clocks.Advance(kSecond);
      Push(Yv12(320, 240, 100, 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    EXPECT_TRUE(fs::is_symlink(folder.path() / row.taken)) << "the other one's file stays";
    fs::remove(folder.path() / row.taken);

    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(row.named, files[0].path.filename().string());
    EXPECT_EQ(3u, files[0].frames.size());
    EXPECT_EQ(0u, log.count("Failed to open file")) << log.text();
    EXPECT_EQ(0u, log.count("Failed to rename file")) << log.text();
    Clear();
  }
}

// A file that receives no frame is deleted, whether it ran or not.
TEST_F(CFileCapturerFilesTest, FilesWithoutFramesAreDeleted) {
  Make(Options{}, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  ASSERT_EQ(S_OK, harness->Run());
  clocks.Advance(kSecond);
  ASSERT_EQ(S_OK, harness->Pause());
  ASSERT_EQ(S_OK, harness->Run());
  ASSERT_EQ(S_OK, harness->Stop());
  Drop();
  EXPECT_TRUE(ReadRecordings(folder.path()).empty());
  // The test file and the two files of the runs.
  EXPECT_EQ(3u, log.count("Deleting empty file: '"));
  EXPECT_EQ(0u, log.count("Renaming file"));
}

}  // namespace
}  // namespace rec_test
