// Seeking through the reader's IMediaPosition: clamping, gaps, which recording owns a boundary,
// rounding to the nearest frame, steps back, long distances, a zero-length time line and damaged
// records met on the way.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

// Recordings of 5 frames of 40 ms: a [0, 200] ms, c touching it [200, 400], d [1000, 1200], and
// e [2000.001, 2200.001] (one microsecond off the millisecond grid).
class ReaderSeekTest : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    a = JpegRecording(32, 24, 5, kStart, k40ms, 0);
    c = JpegRecording(32, 24, 5, kStart + 5 * kFrame, k40ms, 10);
    d = JpegRecording(32, 24, 5, kStart + kSecond, k40ms, 20);
    e = JpegRecording(32, 24, 5, kStart + 2 * kSecond + 10, k40ms, 30);
    list = Write("a.cpt", a) + L"\t" + Write("c.cpt", c) + L"\t" + Write("d.cpt", d) + L"\t" +
           Write("e.cpt", e);
    pictures = {ExpectedFrames(a), ExpectedFrames(c), ExpectedFrames(d), ExpectedFrames(e)};
  }

  // The next sample while paused is this frame of this recording (0 a, 1 c, 2 d, 3 e) with the
  // given stop time.
  void ExpectNext(int recording, int frame, LONGLONG stop) {
    SCOPED_TRACE(testing::Message() << "expected recording " << recording << " frame " << frame);
    const Filled f = Fill();
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_TRUE(f.data == pictures[recording][frame]);
    EXPECT_EQ(f.stop, stop);
    EXPECT_EQ(f.start, stop - kFrame);
  }

  Recording a, c, d, e;
  std::wstring list;
  std::vector<std::vector<Bytes>> pictures;
};

constexpr LONGLONG kMs = 10000;

TEST_F(ReaderSeekTest, DurationAndPositionInSeconds) {
  OpenAndConnect(list);
  double duration = 0;
  ASSERT_EQ(Position()->get_Duration(&duration), S_OK);
  EXPECT_DOUBLE_EQ(duration, 2.2);
  ExpectNext(0, 0, 40 * kMs);
  EXPECT_DOUBLE_EQ(CurrentPosition(), 0.04);
  // Whole milliseconds of the position: e's frames end 1 us past the grid.
  ASSERT_EQ(SeekTo(2.04), S_OK);
  ExpectNext(3, 0, 2040 * kMs + 10);
  EXPECT_DOUBLE_EQ(CurrentPosition(), 2.04);

  EXPECT_EQ(Position()->get_CurrentPosition(nullptr), E_POINTER);
  EXPECT_EQ(log.count("Assert failed. Condition: pllTime"), 1u);
  // A stop time or a rate is kept and changes nothing.
  EXPECT_EQ(Position()->put_StopTime(0.1), S_OK);
  EXPECT_EQ(Position()->put_Rate(2.0), S_OK);
  double rate = 0;
  EXPECT_EQ(Position()->get_Rate(&rate), S_OK);
  EXPECT_DOUBLE_EQ(rate, 2.0);
  reader->SetPlaying(true);
  ExpectNext(3, 1, 2080 * kMs + 10);
}

// Each row: where the reader stands (a seek and one sample, or the start), then the seek tried and
// the sample that follows it.
TEST_F(ReaderSeekTest, TargetsMapOntoRecordingsAndFrames) {
  struct Row {
    const char* label;
    double before;  // < 0: only the first frame of a was shown
    double target;
    HRESULT hr;
    int recording, frame;
    LONGLONG stop;
  } rows[] = {
      {"beyond the duration clamps to the end", -1, 50.0, S_OK, 3, 4, 2200 * kMs + 10},
      {"the end of a belongs to a while a is open", -1, 0.2, S_OK, 0, 4, 200 * kMs},
      {"the start of c belongs to c while c is open", 0.24, 0.2, S_OK, 1, 0, 240 * kMs},
      {"else the first recording in the list wins", 1.04, 0.2, S_OK, 0, 4, 200 * kMs},
      {"the start of a later recording", -1, 1.0, S_OK, 2, 0, 1040 * kMs},
      {"forward within the open recording", -1, 0.16, S_OK, 0, 3, 160 * kMs},
      // Position 40 ms: 20 ms (half a frame) on rounds up, 19 ms does not.
      {"half a frame on is one frame", -1, 0.06, S_OK, 0, 1, 80 * kMs},
      {"less than half a frame on stays", -1, 0.059, S_OK, 0, 0, 40 * kMs},
      // Position 80 ms: half a frame back is one frame back.
      {"half a frame back is one frame back", 0.08, 0.06, S_OK, 0, 0, 40 * kMs},
      {"less than half a frame back stays", 0.08, 0.061, S_OK, 0, 1, 80 * kMs},
      // In e the position is 1 us past the grid: 19,999 us on stays, 20,999 us on moves.
      {"19,999 us on stays", 2.04, 2.06, S_OK, 3, 0, 2040 * kMs + 10},
      {"20,999 us on moves", 2.04, 2.061, S_OK, 3, 1, 2080 * kMs + 10},
      {"the step back from the second frame shows the first", 0.08, 0.04, S_OK, 0, 0, 40 * kMs},
      // From d's first frame one frame back is d's start: the walk stops at d's first record.
      {"the step back from a later recording's first frame", 1.04, 1.0, S_OK, 2, 0, 1040 * kMs},
      {"the start of the time line", 0.16, 0.0, S_OK, 0, 0, 40 * kMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const size_t mark = log.text().size();
    OpenAndConnect(list);
    if (row.before >= 0) {
      ASSERT_EQ(SeekTo(row.before), S_OK);
    }
    ASSERT_EQ(Fill().hr, S_OK);
    EXPECT_EQ(SeekTo(row.target), row.hr);
    ExpectNext(row.recording, row.frame, row.stop);
    EXPECT_FALSE(reader->IsPlaying());
    const std::string rowLog = log.text().substr(mark);
    EXPECT_EQ(Count(rowLog, "Wrong frame size"), 0u) << rowLog;
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

TEST_F(ReaderSeekTest, TargetInAGapChangesNothing) {
  OpenAndConnect(list);
  reader->SetPlaying(true);
  ExpectNext(0, 0, 40 * kMs);
  ExpectNext(0, 1, 80 * kMs);
  reader->SetPlaying(false);
  EXPECT_EQ(SeekTo(0.7), E_FAIL);
  EXPECT_EQ(log.count("Assert failed. Condition: fileFound"), 1u);
  EXPECT_DOUBLE_EQ(CurrentPosition(), 0.08);
  ExpectNext(0, 1, 80 * kMs);
  // Playing on goes on from where it was.
  reader->SetPlaying(true);
  ExpectNext(0, 2, 120 * kMs);
}

TEST_F(ReaderSeekTest, SeekWhilePlayingGoesOnFromThere) {
  OpenAndConnect(list);
  reader->SetPlaying(true);
  ExpectNext(0, 0, 40 * kMs);
  ASSERT_EQ(SeekTo(1.08), S_OK);
  ExpectNext(2, 1, 1080 * kMs);
  ExpectNext(2, 2, 1120 * kMs);
  EXPECT_TRUE(reader->IsPlaying());
  // A seek to the position itself moves nothing.
  ASSERT_EQ(SeekTo(1.12), S_OK);
  ExpectNext(2, 3, 1160 * kMs);
}

// Long distances inside one recording: 250 frames of 10 s. The 2,400 s target lies more than
// 2^31 us away, in both directions.
TEST_F(ReaderSeekTest, DistancesBeyond32BitsKeepTheirSign) {
  constexpr DWORD k10s = 10000000;
  const Recording longOne = JpegRecording(16, 16, 250, kStart, k10s);
  OpenAndConnect(Write("long.cpt", longOne));
  const std::vector<Bytes> frames = ExpectedFrames(longOne);
  ASSERT_EQ(Fill().hr, S_OK);
  ASSERT_EQ(SeekTo(2400.0), S_OK);
  Filled f = Fill();
  EXPECT_EQ(f.stop, 2400 * kSecond);
  EXPECT_TRUE(f.data == frames[239]);
  ASSERT_EQ(SeekTo(10.0), S_OK);
  f = Fill();
  EXPECT_EQ(f.stop, 10 * kSecond);
  EXPECT_TRUE(f.data == frames[0]);
  EXPECT_DOUBLE_EQ(CurrentPosition(), 10.0);
}

// A power loss leaves a recording whose end equals its start: every target is its start.
TEST_F(ReaderSeekTest, ZeroLengthTimeLineSeeksToItsStart) {
  Recording cut = JpegRecording(32, 24, 3, kStart);
  cut.header.endTime = cut.header.startTime;
  OpenAndConnect(Write("cut.cpt", cut));
  double duration = -1;
  ASSERT_EQ(Position()->get_Duration(&duration), S_OK);
  EXPECT_EQ(duration, 0.0);
  reader->SetPlaying(true);
  ASSERT_EQ(Fill().hr, S_OK);
  ASSERT_EQ(Fill().hr, S_OK);
  reader->SetPlaying(false);
  for (double target : {0.0, 0.5, 30.0}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(SeekTo(target), S_OK);
    const Filled f = Fill();
    EXPECT_TRUE(f.data == ExpectedFrames(cut)[0]);
    EXPECT_EQ(f.stop, kFrame);
  }
}

// The last file after a power cut ends anywhere: inside a record, inside its trailing size word,
// inside the next leading one. Played to its end, it still seeks back and forth, and plays again.
TEST_F(ReaderSeekTest, CutFilesStaySeekableAfterPlayingToTheEnd) {
  const Recording good = JpegRecording(32, 24, 5, kStart);
  const std::vector<Bytes> frames = ExpectedFrames(good);
  const Bytes whole = FileBytes(good);
  const size_t last = whole.size() - RecordBytes(good.frames[4]).size();
  // A playback delivers five frames: a record the cut leaves short is still shown as far as it goes.
  struct Row {
    const char* label;
    size_t size;  // of the file
  } rows[] = {
      {"inside the last record's payload", last + 4 + good.frames[4].size() / 2},
      {"right after the last leading size word", last + 4},
      {"inside the last trailing size word", whole.size() - 2},
      {"inside the next leading size word", whole.size() + 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const size_t mark = log.text().size();
    Bytes bytes = whole;
    bytes.resize(row.size, 0x77);
    OpenAndConnect(WriteRaw("cut.cpt", bytes));
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first playback" : "played again");
      if (pass == 1) {
        ASSERT_EQ(SeekTo(0.0), S_OK);
      }
      reader->SetPlaying(true);
      int played = 0;
      for (int fills = 0; reader->IsPlaying() && fills < 10; ++fills) {
        const Filled f = Fill();
        ASSERT_EQ(f.hr, S_OK);
        // At the end the picture delivered last comes again with its own times.
        if (f.stop == (played + 1) * kFrame) ++played;
      }
      EXPECT_EQ(played, 5);
      EXPECT_DOUBLE_EQ(CurrentPosition(), 0.2);
      struct Step {
        double target;
        int frame;
      } steps[] = {{0.04, 0}, {0.12, 2}, {0.08, 1}, {0.16, 3}, {0.04, 0}};
      for (const Step& step : steps) {
        SCOPED_TRACE(step.target);
        EXPECT_EQ(SeekTo(step.target), S_OK);
        const Filled f = Fill();
        ASSERT_EQ(f.hr, S_OK);
        EXPECT_TRUE(f.data == frames[step.frame]);
        EXPECT_EQ(f.stop, (step.frame + 1) * kFrame);
      }
    }
    const std::string rowLog = log.text().substr(mark);
    EXPECT_EQ(Count(rowLog, "Wrong frame size"), 0u) << rowLog;
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

// Damaged records met by the walk end the seek where the walk stopped.
TEST_F(ReaderSeekTest, DamagedRecordsStopTheWalk) {
  const Recording good = JpegRecording(32, 24, 3, kStart);
  Bytes bytes = FileBytes(good);
  const DWORD third = static_cast<DWORD>(bytes.size());
  AppendWord(bytes, 0);  // an empty record after three good ones
  bytes.resize(bytes.size() + 64, 0x11);
  Recording header = good;
  header.header.endTime = kStart + 10 * kFrame;
  std::memcpy(bytes.data(), &header.header, sizeof header.header);
  OpenAndConnect(WriteRaw("damaged.cpt", bytes));
  const std::vector<Bytes> frames = ExpectedFrames(good);
  ASSERT_EQ(Fill().hr, S_OK);
  EXPECT_EQ(SeekTo(0.32), E_FAIL);
  EXPECT_EQ(log.count(Util::StringUtil::format("Empty frame at 0x%08X. Condition: frameSize", third)), 1u);
  // Stopped in front of the damaged record, past the good ones.
  EXPECT_DOUBLE_EQ(CurrentPosition(), 0.12);

  // A trailing size word that does not fit its record stops the walk back.
  Bytes wrongTrailer = FileBytes(good);
  const size_t lastWord = wrongTrailer.size() - 4;
  const DWORD bigger = 5000;
  std::memcpy(&wrongTrailer[lastWord], &bigger, 4);
  harness.reset();
  reader->Release();
  OpenAndConnect(WriteRaw("trailer.cpt", wrongTrailer));
  reader->SetPlaying(true);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Fill().hr, S_OK);
  reader->SetPlaying(false);
  EXPECT_EQ(SeekTo(0.04), E_FAIL);
  EXPECT_EQ(log.count(Util::StringUtil::format("Wrong frame size: 5000 bytes at 0x%08X", static_cast<DWORD>(lastWord))),
            1u);
  EXPECT_DOUBLE_EQ(CurrentPosition(), 0.12);
}

}  // namespace
