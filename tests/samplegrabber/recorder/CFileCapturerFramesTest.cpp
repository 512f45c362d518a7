// The frame path: pacing on a driven clock, the pictures the encoders are given, short samples,
// encoders that fail, and a storage that fills up.
#include <signal.h>
#include <sys/resource.h>

#include <FullRange.h>
#include <ce/files.h>

#include <optional>

#include "RecorderTestSupport.h"
#include "FileSizeLimit.h"

namespace rec_test {
namespace {

class CFileCapturerFramesTest : public RecorderTest {
 protected:
  // A test may report a largest file of its own for every medium.
  ~CFileCapturerFramesTest() override { ce::SetLargestFileSizeForTests(std::nullopt); }
  void Drop() {
    harness.reset();
    capturer.Reset();
  }
  void Clear() {
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove(entry.path());
  }
  size_t RecordsInFolder() {
    size_t n = 0;
    for (const Recording& r : ReadRecordings(folder.path())) {
      DecodeLuma(r);
      n += r.frames.size();
    }
    return n;
  }
};

// The file takes at most one record per period counted from its opening.
TEST_F(CFileCapturerFramesTest, Pacing) {
  struct Row {
    const char* label;
    unsigned maxFps;
    std::vector<int> sampleMs;  // after the file opened
    size_t records;
  };
  std::vector<int> camera15;
  for (int k = 0; k < 16; ++k) camera15.push_back(66 * k);
  const Row rows[] = {
      {"10 fps from a 15 fps camera", 10, camera15, 10},
      {"0: one per second", 0, {0, 500, 1000, 1500, 2000}, 3},
      {"1: one per second", 1, {0, 500, 1000, 1500, 2000}, 3},
      {"15: 66 ms", 15, {0, 33, 66, 99, 132, 165}, 3},
      {"catching up after a gap", 10, {0, 500, 501, 502, 503, 504, 505, 506}, 6},
      {"above 1000: no pacing", 2000, {0, 0, 0, 0, 0}, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Options options;
    options.maxFps = row.maxFps;
    // The streaming thread writes each record itself, so the count is exact.
    options.helperThread = false;
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    int at = 0;
    for (int ms : row.sampleMs) {
      clocks.AdvanceMs(ms - at);
      at = ms;
      Push(Yv12(320, 240, 100, 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    EXPECT_EQ(row.records, RecordsInFolder());
    EXPECT_EQ(row.records, size_t(Spy().encodeCalls.load())) << "dropped samples are not encoded";
    Spy().Reset();
    Clear();
  }
}

// With the writer thread the count lags the records by at most one frame.
TEST_F(CFileCapturerFramesTest, PacingWithTheWriterThreadLetsOneMoreThrough) {
  Options options;
  options.maxFps = 10;
  Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  ASSERT_EQ(S_OK, harness->Run());
  for (int k = 0; k < 16; ++k) {
    Push(Yv12(320, 240, 100, 128, 128));
    clocks.AdvanceMs(66);
  }
  ASSERT_EQ(S_OK, harness->Stop());
  Drop();
  const size_t records = RecordsInFolder();
  EXPECT_GE(records, 10u);
  EXPECT_LE(records, 11u);
}

Bytes Rgb16(const std::vector<WORD>& bandColours, int w, int h) {
  Bytes picture;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const WORD p = bandColours[size_t(x) * bandColours.size() / w];
      picture.push_back(BYTE(p));
      picture.push_back(BYTE(p >> 8));
    }
  return picture;
}

// YUY2 with Y 100 everywhere; even rows U 50 V 60, odd rows U 70 V 80.
Bytes Yuy2(int w, int h) {
  Bytes picture;
  for (int y = 0; y < h; ++y)
    for (int g = 0; g < w / 2; ++g) {
      const bool odd = y % 2 != 0;
      picture.insert(picture.end(), {100, BYTE(odd ? 70 : 50), 100, BYTE(odd ? 80 : 60)});
    }
  return picture;
}

// What the encoders are given: planar 4:2:0 with Cb and Cr where they belong, converted with the
// integer formulas; stamps burned into the top and bottom rows only. Packed and RGB frames are
// converted into full-range planes in the same pass (the JPEG encoders are made to take them so),
// which are the studio values of the formulas expanded; YV12 samples go as they are, and so does
// everything for H.263.
TEST_F(CFileCapturerFramesTest, EncodersGetConvertedAndStampedPictures) {
  struct Row {
    const char* label;
    const GUID* subtype;
    WORD bitCount;
    Bytes frame;
    const char* codec;
    bool fullRange;
    // Four probes across the middle row, in studio range: luma, then Cb and Cr of the chroma
    // under it.
    int y[4], cb[4], cr[4];
  };
  const int w = 320, h = 240;
  const Row rows[] = {
      {"RGB565 white, red, blue, black", &MEDIASUBTYPE_RGB565, 16,
       Rgb16({0xFFFF, 0xF800, 0x001F, 0x0000}, w, h), "MJPEG", true,
       {231, 79, 40, 16}, {127, 92, 236, 128}, {127, 236, 111, 128}},
      {"RGB555 white, red, blue, black", &MEDIASUBTYPE_RGB555, 16,
       Rgb16({0x7FFF, 0x7C00, 0x001F, 0x0000}, w, h), "MJPEG", true,
       {229, 79, 40, 16}, {128, 92, 236, 128}, {128, 236, 111, 128}},
      {"YUY2: odd rows give the chroma", &MEDIASUBTYPE_YUY2, 16, Yuy2(w, h), "MJPEG", true,
       {100, 100, 100, 100}, {70, 70, 70, 70}, {80, 80, 80, 80}},
      {"YV12: V plane first", &MEDIASUBTYPE_YV12, 12, Yv12(w, h, 90, 50, 200), "MJPEG", false,
       {90, 90, 90, 90}, {50, 50, 50, 50}, {200, 200, 200, 200}},
      {"RGB565 for H.263", &MEDIASUBTYPE_RGB565, 16, Rgb16({0xFFFF, 0xF800, 0x001F, 0x0000}, w, h),
       "H263", false, {231, 79, 40, 16}, {127, 92, 236, 128}, {127, 236, 111, 128}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().keepPlanes = true;
    Options options;
    options.yuy2Allowed = true;
    options.codec = row.codec;
    Make(options, harness::VideoType(*row.subtype, w, h, row.bitCount));
    ASSERT_EQ(S_OK, harness->Run());
    Push(row.frame);
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    ASSERT_EQ(2u, Spy().news.size());
    for (const EncoderNew& e : Spy().news)
      EXPECT_EQ(row.fullRange ? VideoAPI::kFullRangeInput : 0, e.options);
    const auto luma = [&](int v) { return row.fullRange ? FullRange::Luma(int16_t(v)) : v; };
    const auto chroma = [&](int v) { return row.fullRange ? FullRange::Chroma(int16_t(v)) : v; };
    ASSERT_EQ(1u, Spy().planes.size());
    const Planes& p = Spy().planes[0];
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const int x = 40 + 80 * i;
      EXPECT_EQ(luma(row.y[i]), p.y[size_t(h / 2) * w + x]);
      EXPECT_EQ(luma(row.y[i]), p.y[size_t(h / 2 + 1) * w + x]);
      EXPECT_EQ(chroma(row.cb[i]), p.cb[size_t(h / 4) * (w / 2) + x / 2]);
      EXPECT_EQ(chroma(row.cr[i]), p.cr[size_t(h / 4) * (w / 2) + x / 2]);
    }
    // The date stamp at the top and the site stamp at the bottom: white ink, neutral chroma.
    const int ink = luma(235);
    const auto inkIn = [&](int firstRow, int rows) {
      for (int r = firstRow; r < firstRow + rows; ++r)
        for (int x = 0; x < w; ++x)
          if (p.y[size_t(r) * w + x] == ink && p.cb[size_t(r / 2) * (w / 2) + x / 2] == 128) return true;
      return false;
    };
    EXPECT_TRUE(inkIn(0, 18));
    EXPECT_TRUE(inkIn(h - 18, 18));
    ASSERT_EQ(1u, ReadRecordings(folder.path()).size());
    EXPECT_EQ(1u, RecordsInFolder());
    Clear();
  }
}

// A sample that does not hold its whole frame is dropped, once reported per file.
TEST_F(CFileCapturerFramesTest, ShortSamplesAreDropped) {
  Make(Options{}, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
  ASSERT_EQ(S_OK, harness->Run());
  const Bytes whole = Yv12(320, 240, 100, 128, 128);
  const Bytes cut(whole.begin(), whole.end() - 1);
  ASSERT_EQ(S_OK, harness->Push(cut, 0, k40ms));
  ASSERT_EQ(S_OK, harness->Push(cut, 0, k40ms));
  ASSERT_EQ(S_OK, harness->Push(whole, 0, k40ms));
  ASSERT_EQ(S_OK, harness->Stop());
  Drop();
  EXPECT_EQ(1u, RecordsInFolder());
  EXPECT_EQ(1, Spy().encodeCalls.load());
  EXPECT_EQ(1u, log.count("!!! CFileCapturer::Write: sample of 115199 bytes is shorter than its 320x240 frame, dropped"));
  EXPECT_EQ(1u, log.count("  - 2 samples shorter than their frame were dropped"));
}

TEST_F(CFileCapturerFramesTest, FailingEncoders) {
  struct Row {
    const char* label;
    int brokenNew;
    int emptyEncode;
    bool helperThread;
    size_t records;
    std::vector<std::string> lines;
  };
  // A message's line breaks are blanks in the log file.
  const Row rows[] = {
      {"first encoder broken", 0, -1, true, 0,
       {"Compressor init failed: broken by the test. Condition: "
        "!strlen(videoLib.Encoder.GetState(encoders[encoderIdx]))",
        "ERROR CFileCapturer::WriteHeader: no usable encoder, the file records nothing"}},
      {"second encoder broken", 1, -1, true, 0,
       {"Compressor init failed: broken by the test.", "no usable encoder"}},
      {"one frame not compressed", -1, 1, true, 3,
       {"Assert failed. Condition: toWrite[currEncoder]", "Assert failed. Condition: toWrite[prevEncoder]"}},
      {"one frame not compressed, no writer thread", -1, 1, false, 3,
       {"Assert failed. Condition: toWrite[currEncoder]"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().brokenNew = row.brokenNew;
    Spy().emptyEncode = row.emptyEncode;
    Options options;
    options.helperThread = row.helperThread;
    std::vector<size_t> before;
    for (const std::string& line : row.lines) before.push_back(log.count(line));
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    for (int i = 0; i < 4; ++i) Push(Yv12(320, 240, 100, 128, 128));
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    EXPECT_EQ(row.records, RecordsInFolder());
    if (row.records == 0) {
      EXPECT_TRUE(ReadRecordings(folder.path()).empty()) << "the empty file is deleted";
    }
    for (size_t i = 0; i < row.lines.size(); ++i) EXPECT_EQ(before[i] + 1, log.count(row.lines[i])) << row.lines[i];
    Clear();
  }
}

// The aborts the writer reported to the graph since the last look.
std::vector<LONG_PTR> Aborts(harness::FilterHarness& h) {
  std::vector<LONG_PTR> aborts;
  for (const auto& [code, param1] : h.TakeEvents())
    if (code == EC_ERRORABORT) aborts.push_back(param1);
  return aborts;
}

// A file-size limit (the process's, as `ulimit -f` sets it, or the medium's largest file) is a
// maximum file size: the writer starts its next file before a record would pass it. So the
// recording goes on over many files, whole, every frame in one of them, and no file is refused.
TEST_F(CFileCapturerFramesTest, AFileSizeLimitSplitsTheRecordingLosingNothing) {
  struct Row {
    const char* label;
    bool helperThread;
    size_t payload;
    int frames;
    rlim_t processLimit;
    // The medium's largest file as the platform reports it; none: the real figure.
    std::optional<ULONGLONG> medium;
    unsigned maxFileSizeKB;
  };
  const Row rows[] = {
      {"the process's limit, writer thread, direct writes", true, 20000, 40, 200000, std::nullopt, 0},
      {"the process's limit, streaming thread writes", false, 20000, 40, 200000, std::nullopt, 0},
      {"the process's limit, buffered records", true, 4000, 150, 200000, std::nullopt, 0},
      // FAT's 4 GiB - 1 in small.
      {"the medium's largest file, below the maximum file size", true, 20000, 40, 200000, 200000, 1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ce::SetLargestFileSizeForTests(row.medium);
    Spy().Reset();
    Spy().padTo = row.payload;
    Options options;
    options.helperThread = row.helperThread;
    options.bufferSizeKB = 16;
    options.maxFileSizeKB = row.maxFileSizeKB;
    options.maxTotalSizeMB = row.maxFileSizeKB ? 100 : 0;
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    const size_t switchesBefore = log.count("File size exceeded maximum one, reopening new one");
    const size_t failuresBefore = log.count("Failed to write file");
    {
      // Set before the recording starts, as `ulimit -f` is.
      FileSizeLimit limit(row.medium ? RLIM_INFINITY : row.processLimit);
      ASSERT_TRUE(limit.ok());
      ASSERT_EQ(S_OK, harness->Run());
      for (int i = 0; i < row.frames; ++i) {
        clocks.Advance(kSecond);
        Push(Yv12(320, 240, BYTE(40 + i % 150), 128, 128));
      }
      ASSERT_EQ(S_OK, harness->Pause());
    }
    EXPECT_TRUE(Aborts(*harness).empty()) << "the recording goes on";
    EXPECT_EQ(failuresBefore, log.count("Failed to write file")) << "nothing is refused";
    const std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(switchesBefore + files.size() - 1, log.count("File size exceeded maximum one, reopening new one"));
    size_t records = 0;
    for (size_t k = 0; k < files.size(); ++k) {
      const Recording& r = files[k];
      SCOPED_TRACE(r.path.filename().string());
      EXPECT_EQ(r.path.filename().string().find("7777"), std::string::npos) << "closed and named";
      EXPECT_LE(fs::file_size(r.path), row.processLimit);
      EXPECT_FALSE(r.cutShort);
      size_t recordBytes = 0;
      for (const Bytes& frame : r.frames) recordBytes += frame.size() + 8;
      EXPECT_EQ(32 + recordBytes, fs::file_size(r.path));
      if (k + 1 < files.size()) {
        EXPECT_EQ(r.header.endTime, files[k + 1].header.startTime) << "the next file starts at the switch";
        EXPECT_GT(fs::file_size(r.path) + files[k + 1].frames.at(0).size() + 8, row.processLimit)
            << "full up to the limit";
      }
      records += r.frames.size();
      DecodeLuma(r);
    }
    EXPECT_EQ(size_t(row.frames), records) << "no frame lost at the switches";
    ASSERT_EQ(S_OK, harness->Stop());
    Drop();
    Clear();
  }
}

// The storage refuses a file: the writer closes it and starts a new one. A file that took records
// before it was refused is no refusal: under a file-size limit the storage does not tell (here the
// process's, kept from the writer) the recording goes on over several files, each cut there. Once
// the storage takes nothing more (it is full: here the frames grow past the limit), the writer
// stops after two files refused in a row without a record and tells the graph why (once); the
// files keep what reached them and the next Run starts afresh. A refused file ends in its last
// whole record (the one the storage cut is cut off) and its header tells the records kept: the
// frame time measured over the frames that came, the end after the last record kept; one that
// kept none is removed. Records of 20000 bytes go straight to the file (one is cut, the next one
// finds out); records of 2000 bytes or so go through the buffers (the flush thread finds out).
TEST_F(CFileCapturerFramesTest, StorageThatFillsUp) {
  struct Row {
    const char* label;
    bool helperThread;
    size_t payload;
    int frames;
  };
  const Row rows[] = {
      {"writer thread, direct writes", true, 20000, 12},
      {"streaming thread writes, direct writes", false, 20000, 12},
      {"writer thread, buffered writes", true, 2000, 80},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const bool helperThread = row.helperThread;
    Spy().Reset();
    Spy().padTo = row.payload;
    Options options;
    options.helperThread = helperThread;
    options.bufferSizeKB = 16;  // buffers of 8 KiB reach the file soon
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    const size_t stopsBefore = log.count("ERROR Recording stopped: the storage refused two capture files");
    // The writer is not told of the limit.
    ce::SetLargestFileSizeForTests(ce::kNoFileSizeLimit);
    ASSERT_EQ(S_OK, harness->Run());
    {
      FileSizeLimit limit(50000);
      ASSERT_TRUE(limit.ok());
      for (int i = 0; i < row.frames; ++i) {
        clocks.Advance(kSecond);
        Push(Yv12(320, 240, BYTE(40 + 2 * i), 128, 128));
      }
      EXPECT_TRUE(Aborts(*harness).empty()) << "files that took records are no refusals";
      Spy().padTo = 60000;
      for (int i = 0; i < 6; ++i) {
        clocks.Advance(kSecond);
        Push(Yv12(320, 240, 220, 128, 128));
      }
      ASSERT_EQ(S_OK, harness->Pause());
    }
    EXPECT_EQ(stopsBefore + 1, log.count("ERROR Recording stopped: the storage refused two capture files"));
    EXPECT_EQ(Aborts(*harness), std::vector<LONG_PTR>{HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)});
    std::vector<Recording> files = ReadRecordings(folder.path());
    ASSERT_GE(files.size(), 3u) << "the recording went on after the first refused file";
    for (const Recording& r : files) {
      SCOPED_TRACE(r.path.filename().string());
      EXPECT_GE(r.frames.size(), 1u) << "the files refused without a record are removed";
      EXPECT_LE(fs::file_size(r.path), 50000u);
      EXPECT_FALSE(r.cutShort) << "the cut record is cut off";
      size_t recordBytes = 0;
      for (const Bytes& frame : r.frames) recordBytes += frame.size() + 8;
      EXPECT_EQ(32 + recordBytes, fs::file_size(r.path)) << "nothing after the last whole record";
      EXPECT_GT(r.header.endTime, r.header.startTime) << "the header was rewritten at close";
      EXPECT_EQ(r.header.startTime + r.frames.size() * ULONGLONG{r.header.frameTime} * 10, r.header.endTime)
          << "the header tells the records kept";
      DecodeLuma(r);
    }
    for (size_t k = 0; k + 1 < files.size(); ++k) {
      // The next file starts at the close; the frames lost in between are not part of either file.
      EXPECT_LE(files[k].header.endTime, files[k + 1].header.startTime);
      if (row.payload == 20000) {
        // The frames that came: those kept and the one cut.
        EXPECT_EQ((files[k + 1].header.startTime - files[k].header.startTime) / 10 / (files[k].frames.size() + 1),
                  files[k].header.frameTime);
      }
    }
    std::vector<fs::path> kept;
    for (const Recording& r : files) kept.push_back(r.path);

    // Space again: Run records into a new file and leaves the others alone.
    clocks.Advance(kSecond);
    ASSERT_EQ(S_OK, harness->Run());
    Push(Yv12(320, 240, 200, 128, 128));
    clocks.Advance(kSecond);
    ASSERT_EQ(S_OK, harness->Stop());
    EXPECT_TRUE(Aborts(*harness).empty()) << "a sound recording reports nothing";
    Drop();
    files = ReadRecordings(folder.path());
    ASSERT_EQ(kept.size() + 1, files.size());
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], files[k].path);
    EXPECT_EQ(1u, files.back().frames.size());
    Clear();
  }
}

// The storage folder goes away while a file is written: the writer finds it at the next flush or
// at the switch to the next file, cannot open a new file there, stops writing and tells the graph
// why, once.
TEST_F(CFileCapturerFramesTest, StorageFolderRemovedStopsTheWriting) {
  struct Row {
    const char* label;
    unsigned bufferSizeKB;
    unsigned maxFileSizeKB;
  };
  const Row rows[] = {
      {"found by a flush", 16, 0},
      {"found by the switch at the maximum size", 4096, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Spy().Reset();
    Spy().padTo = 20000;
    Options options;
    options.bufferSizeKB = row.bufferSizeKB;
    options.maxFileSizeKB = row.maxFileSizeKB;
    options.maxTotalSizeMB = row.maxFileSizeKB ? 100 : 0;
    Make(options, harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12));
    ASSERT_EQ(S_OK, harness->Run());
    Push(Yv12(320, 240, 40, 128, 128));
    fs::remove_all(folder.path());
    for (int i = 0; i < 8; ++i) {
      clocks.Advance(kSecond);
      Push(Yv12(320, 240, BYTE(50 + 10 * i), 128, 128));
    }
    ASSERT_EQ(S_OK, harness->Stop());
    EXPECT_EQ(Aborts(*harness), std::vector<LONG_PTR>{HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)}) << "no new file there";
    Drop();
    fs::create_directories(folder.path());
    Clear();
  }
}

}  // namespace
}  // namespace rec_test
