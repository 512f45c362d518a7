// A randomized run over damaged capture files: truncated, wrong magic, absurd sizes and frame
// times, zero, huge and mismatched size words, junk between records and a cut-off last record.
// Each file is played, paused, stepped and sought at random; the reader must answer every call
// (run it under the sanitizers to see reads past a buffer).
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <random>

#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

class ReaderFuzzTest : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    av_log_set_level(AV_LOG_QUIET);  // the codec's complaints about damaged frames
  }
};

// Offsets of the leading size words of the records in a well-formed file.
std::vector<size_t> RecordOffsets(const Recording& rec) {
  std::vector<size_t> at;
  size_t offset = FrameRecord::kHeaderOffset;
  for (const Bytes& f : rec.frames) {
    at.push_back(offset);
    offset += FrameRecord::kOverhead + FrameRecord::PaddedSize(f.size());
  }
  return at;
}

void PutWord(Bytes& bytes, size_t at, DWORD word) {
  if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &word, 4);
}

Bytes Damage(const Recording& rec, std::mt19937& random) {
  Bytes bytes = FileBytes(rec);
  const std::vector<size_t> records = RecordOffsets(rec);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const DWORD words[] = {0, 1, 3, 4, 0x780000, 0x780001, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                         static_cast<DWORD>(random())};
  const DWORD sides[] = {0, 1, 2, 1920, 1921, 0xFFFF, 0xFFFFFFFF};
  const int damages = 1 + static_cast<int>(pick(3));
  for (int d = 0; d < damages; ++d) {
    const size_t index = pick(records.size());
    const size_t record = records[index];
    switch (pick(10)) {
      case 0:  // cut anywhere, the header included
        bytes.resize(pick(bytes.size() + 1));
        break;
      case 1:  // another magic
        PutWord(bytes, 0, static_cast<DWORD>(random()));
        break;
      case 2:  // absurd picture size
        PutWord(bytes, 4 + 4 * pick(2), sides[pick(std::size(sides))]);
        break;
      case 3:  // frame time of 0, 1 us or more than an hour
        PutWord(bytes, 12, std::vector<DWORD>{0, 1, 0xFFFFFFFF}[pick(3)]);
        break;
      case 4:  // end before start, or far away
        PutWord(bytes, 24 + 4 * pick(2), static_cast<DWORD>(random()));
        break;
      case 5:  // a leading size word
        PutWord(bytes, record, words[pick(std::size(words))]);
        break;
      case 6: {  // a trailing size word that does not match its record
        const size_t next = record + 4 + FrameRecord::PaddedSize(rec.frames[index].size());
        PutWord(bytes, next, words[pick(std::size(words))]);
        break;
      }
      case 7:  // bytes of a payload
        for (int i = 0; i < 16 && !bytes.empty(); ++i) bytes[pick(bytes.size())] = static_cast<BYTE>(random());
        break;
      case 8: {  // junk between records
        Bytes junk(pick(3000));
        for (BYTE& b : junk) b = pick(4) ? static_cast<BYTE>(random()) : 0;
        if (record <= bytes.size()) bytes.insert(bytes.begin() + static_cast<long>(record), junk.begin(), junk.end());
        break;
      }
      default: {  // a last record cut off
        AppendWord(bytes, 16 + static_cast<DWORD>(pick(5000)));
        bytes.resize(bytes.size() + pick(40), 0x5A);
        break;
      }
    }
  }
  return bytes;
}

TEST_F(ReaderFuzzTest, DamagedFilesAreAnsweredWithoutCrashOrHang) {
  H263Frames encoder(176, 144);
  Recording h263{CptHeader::Make(true, 176, 144, k40ms, kStart), {}};
  for (int i = 0; i < 6; ++i) h263.frames.push_back(encoder.Flat(static_cast<BYTE>(16 + 30 * i), 128, 100));
  h263.header.endTime = kStart + 6 * kFrame;
  const Recording bases[] = {JpegRecording(16, 16, 6, kStart), h263};
  const Recording goodAfter[] = {JpegRecording(16, 16, 3, kStart + kSecond, k40ms, 3),
                                 Recording{h263.header, {h263.frames[0], h263.frames[1]}}};
  Recording later = goodAfter[1];
  later.header.startTime = kStart + kSecond;
  later.header.endTime = later.header.startTime + 2 * kFrame;
  const std::wstring good[] = {Write("good-jpeg.cpt", goodAfter[0]), Write("good-h263.cpt", later)};

  std::mt19937 random(20230601);
  int played = 0;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    SCOPED_TRACE(iteration);
    const int kind = iteration % 2;
    const std::wstring damaged = WriteRaw("damaged-" + std::to_string(iteration) + ".cpt", Damage(bases[kind], random));
    std::wstring list = damaged;
    if (random() % 2) list = list + L"\t" + good[kind];
    reader = CreateFileReader();
    ASSERT_NE(reader, nullptr);
    if (reader->SetFileName(list.c_str(), nullptr) == S_OK) {
      harness = std::make_unique<harness::FilterHarness>(static_cast<IBaseFilter*>(reader));
      if (harness->ConnectOutput() == S_OK) {
        ++played;
        double duration = 0;
        Position()->get_Duration(&duration);
        for (int op = 0; op < 40; ++op) {
          switch (random() % 8) {
            case 0:
              reader->SetPlaying(random() % 2);
              break;
            case 1:
              SeekTo(std::uniform_real_distribution<double>(-1.0, duration + 1.0)(random));
              break;
            case 2:
              CurrentPosition();
              break;
            default: {
              const Filled f = Fill();
              ASSERT_TRUE(f.hr == S_OK || f.hr == E_FAIL) << std::hex << f.hr;
              if (f.hr == S_OK) {
                ASSERT_TRUE(f.hasTime);
              }
            }
          }
        }
        if (random() % 4 == 0) {
          reader->RequestStop();
          EXPECT_EQ(Fill().hr, E_FAIL);
        }
      }
      harness.reset();
    }
    reader->Release();
    reader = nullptr;
    DeleteFileW(damaged.c_str());
  }
  // Most damage leaves something to play.
  EXPECT_GT(played, 300);
}

}  // namespace
