// The reader's samples: pictures and their exact 16-bit words, the clock across files, pausing,
// the end of the list, damaged records and the decoders' failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

class ReaderFramesTest : public ReaderFixture {};

// The offset of record i's size word in a file of the recording.
DWORD RecordOffset(const Recording& rec, size_t i) {
  DWORD at = FrameRecord::kHeaderOffset;
  for (size_t k = 0; k < i; ++k)
    at += FrameRecord::kOverhead + static_cast<DWORD>(FrameRecord::PaddedSize(rec.frames[k].size()));
  return at;
}

std::string Hex(DWORD value) { return Util::StringUtil::format("0x%08X", value); }

TEST_F(ReaderFramesTest, JpegPicturesArePackedExactlyWithTheirFrameTimes) {
  // Rows are packed in bands of 16 while decoding: 50 rows end with a part band; 40 pixels a row
  // end with a part of the wide packing.
  const Recording rec = JpegRecording(40, 50, 3, kStart);
  const std::wstring file = Write("a.cpt", rec);
  struct Row {
    const char* label;
    GUID subtype;
    Rgb16Conversion::Layout layout;
  } rows[] = {{"RGB565", MEDIASUBTYPE_RGB565, Rgb16Conversion::kRgb565},
              {"RGB555", MEDIASUBTYPE_RGB555, Rgb16Conversion::kRgb555}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    OpenAndConnect(file, row.subtype);
    const std::vector<Bytes> expected = ExpectedFrames(rec, row.layout);
    // The first frame comes while paused; playing brings the others.
    for (size_t i = 0; i < rec.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Filled f = Fill();
      ASSERT_EQ(f.hr, S_OK);
      EXPECT_TRUE(f.data == expected[i]);
      ASSERT_TRUE(f.hasTime);
      EXPECT_EQ(f.start, static_cast<LONGLONG>(i) * kFrame);
      EXPECT_EQ(f.stop, static_cast<LONGLONG>(i + 1) * kFrame);
      reader->SetPlaying(true);
    }
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

// A JPEG the library codes in RGB rather than YCbCr (its colour space set by hand).
Bytes RgbCodedJpeg(const Bytes& rgb, int width, int height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_RGB);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<BYTE*>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes jpeg(out, out + size);
  free(out);
  return jpeg;
}

// Every chroma sampling, at a size that ends inside a block both ways, and a picture coded in RGB:
// new pictures and a re-delivered one (the library converts each sampling's rows its own way
// before they are packed) are the library's RGB decoding, packed. The rows are packed, width x 2
// bytes (an odd width leaves the sample's last bytes).
TEST_F(ReaderFramesTest, EverySamplingAndColourSpaceIsTheLibrarysPicture) {
  constexpr int kWidth = 37, kHeight = 29;
  const auto tj = [](int sampling) {
    return [sampling](int seed) { return EncodeJpeg(RgbPattern(kWidth, kHeight, seed), kWidth, kHeight, TJPF_RGB, sampling); };
  };
  struct Row {
    const char* label;
    std::function<Bytes(int)> make;
  } rows[] = {
      {"4:2:0", tj(TJSAMP_420)}, {"4:2:2", tj(TJSAMP_422)}, {"4:4:4", tj(TJSAMP_444)},
      {"4:4:0", tj(TJSAMP_440)}, {"4:1:1", tj(TJSAMP_411)},
      {"RGB", [](int seed) { return RgbCodedJpeg(RgbPattern(kWidth, kHeight, seed), kWidth, kHeight); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Recording rec = JpegRecording(kWidth, kHeight, 0, kStart);
    rec.frames = {row.make(1), row.make(2)};
    rec.header.endTime = kStart + 2 * kFrame;
    OpenAndConnect(Write(std::string(row.label).replace(1, 1, "_") + ".cpt", rec));
    const std::vector<Bytes> expected = ExpectedFrames(rec);
    ASSERT_NE(expected[0], expected[1]);
    const auto picture = [](const Filled& f) { return Bytes(f.data.begin(), f.data.begin() + kWidth * kHeight * 2); };
    reader->SetPlaying(true);
    EXPECT_TRUE(picture(Fill()) == expected[0]);
    EXPECT_TRUE(picture(Fill()) == expected[1]);
    reader->SetPlaying(false);
    const Filled again = Fill();
    EXPECT_TRUE(picture(again) == expected[1]);
    EXPECT_EQ(again.stop, 2 * kFrame);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

TEST_F(ReaderFramesTest, ClockJumpsToEachRecordingsStart) {
  const Recording a = JpegRecording(32, 24, 2, kStart);
  const Recording b = JpegRecording(32, 24, 2, kStart + 10 * kSecond, k40ms, 5);
  OpenAndConnect(Write("a.cpt", a) + L"\t" + Write("b.cpt", b));
  reader->SetPlaying(true);
  const std::vector<Bytes> pictures[] = {ExpectedFrames(a), ExpectedFrames(b)};
  struct Step {
    int file, frame;
    LONGLONG start, stop;
  } steps[] = {{0, 0, 0, kFrame},
               {0, 1, kFrame, 2 * kFrame},
               // The gap is skipped: the first frame of b starts where a ended.
               {1, 0, 2 * kFrame, 10 * kSecond + kFrame},
               {1, 1, 10 * kSecond + kFrame, 10 * kSecond + 2 * kFrame}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "file " << s.file << " frame " << s.frame);
    const Filled f = Fill();
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_TRUE(f.data == pictures[s.file][s.frame]);
    EXPECT_EQ(f.start, s.start);
    EXPECT_EQ(f.stop, s.stop);
  }
}

TEST_F(ReaderFramesTest, PausedStreamRedeliversThePictureWithItsTimes) {
  const Recording rec = JpegRecording(32, 24, 4, kStart);
  OpenAndConnect(Write("a.cpt", rec));
  const std::vector<Bytes> expected = ExpectedFrames(rec);
  reader->SetPlaying(true);
  ASSERT_EQ(Fill().hr, S_OK);
  ASSERT_EQ(Fill().hr, S_OK);
  reader->SetPlaying(false);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Filled f = Fill();
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_TRUE(f.data == expected[1]);
    EXPECT_EQ(f.start, kFrame);
    EXPECT_EQ(f.stop, 2 * kFrame);
  }
  EXPECT_DOUBLE_EQ(CurrentPosition(), 0.08);
  reader->SetPlaying(true);
  const Filled next = Fill();
  EXPECT_TRUE(next.data == expected[2]);
  EXPECT_EQ(next.stop, 3 * kFrame);
}

TEST_F(ReaderFramesTest, EndOfTheListHoldsTheLastPicture) {
  const Recording a = JpegRecording(32, 24, 1, kStart);
  const Recording b = JpegRecording(32, 24, 2, kStart + kSecond, k40ms, 3);
  OpenAndConnect(Write("a.cpt", a) + L"\t" + Write("b.cpt", b));
  reader->SetPlaying(true);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Fill().hr, S_OK);
  const Bytes last = ExpectedFrames(b)[1];
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Filled f = Fill();
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_FALSE(reader->IsPlaying());
    EXPECT_TRUE(f.data == last);
    EXPECT_EQ(f.start, kSecond + kFrame);
    EXPECT_EQ(f.stop, kSecond + 2 * kFrame);
  }
  EXPECT_DOUBLE_EQ(CurrentPosition(), 1.08);
  // Resuming past the end changes nothing.
  reader->SetPlaying(true);
  EXPECT_EQ(Fill().stop, kSecond + 2 * kFrame);
  EXPECT_FALSE(reader->IsPlaying());
}

TEST_F(ReaderFramesTest, BrokenJpegIsWhiteWithItsTimesAndTheNextRecordDecodes) {
  const Bytes good = Jpeg(32, 24, 0);
  Bytes grey(32 * 24, 0x80), cmyk(32 * 24 * 4, 0x40);
  struct Row {
    const char* label;
    Bytes payload;
    std::string logged;
  } rows[] = {
      {"not a JPEG", Bytes(600, 0x5A), "Jpeg: Not a JPEG file"},
      {"grey picture", EncodeJpeg(grey, 32, 24, TJPF_GRAY, TJSAMP_GRAY), "Video frame has 1 colour components"},
      {"CMYK picture", EncodeJpeg(cmyk, 32, 24, TJPF_CMYK, TJSAMP_444), "Video frame has 4 colour components"},
      {"other size", Jpeg(48, 32, 1),
       "Video frame dimensions differ from specified in header. Condition: cinfo.image_height == "
       "m_iImageHeight && cinfo.image_width == m_iImageWidth"},
      {"12-bit samples", [&] {
         Bytes b = Jpeg(32, 24, 2);
         for (size_t i = 0; i + 4 < b.size(); ++i)
           if (b[i] == 0xFF && b[i + 1] == 0xC0) {
             b[i + 4] = 12;  // the frame header's sample precision
             break;
           }
         return b;
       }(), "Jpeg: Unsupported JPEG data precision 12"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Recording rec = JpegRecording(32, 24, 0, kStart);
    rec.frames = {good, row.payload, Jpeg(32, 24, 7)};
    rec.header.endTime = kStart + 3 * kFrame;
    const size_t mark = log.text().size();
    OpenAndConnect(Write(std::string(row.label) + ".cpt", rec));
    const std::vector<Bytes> expected = ExpectedFrames({rec.header, {good, good, rec.frames[2]}});
    reader->SetPlaying(true);
    EXPECT_TRUE(Fill().data == expected[0]);
    const Filled broken = Fill();
    ASSERT_EQ(broken.hr, S_OK);
    EXPECT_TRUE(broken.data == White(broken.data.size()));
    EXPECT_EQ(broken.start, kFrame);
    EXPECT_EQ(broken.stop, 2 * kFrame);
    const Filled next = Fill();
    ASSERT_EQ(next.hr, S_OK);
    EXPECT_TRUE(next.data == expected[2]);
    EXPECT_EQ(next.stop, 3 * kFrame);
    const std::string rowLog = log.text().substr(mark);
    EXPECT_NE(rowLog.find(row.logged), std::string::npos) << rowLog;
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
  // A library error names the record it skipped.
  EXPECT_NE(log.text().find("Jpeg decompression error, skipping frame at " + Hex(RecordOffset(
                                {CptHeader{}, {good}}, 1))),
            std::string::npos);
}

TEST_F(ReaderFramesTest, RepeatedBrokenPictureStaysWhite) {
  Recording rec = JpegRecording(32, 24, 1, kStart);
  rec.frames.push_back(Bytes(100, 0x33));
  rec.header.endTime = kStart + 2 * kFrame;
  OpenAndConnect(Write("a.cpt", rec));
  reader->SetPlaying(true);
  ASSERT_EQ(Fill().hr, S_OK);
  reader->SetPlaying(false);
  ASSERT_EQ(SeekTo(0.08), S_OK);
  const Filled broken = Fill();
  EXPECT_TRUE(broken.data == White(broken.data.size()));
  const Filled again = Fill();
  EXPECT_TRUE(again.data == White(again.data.size()));
  EXPECT_EQ(again.stop, 2 * kFrame);
}

// Size words at and above the ceiling, empty and too large records: what the stream does with the
// record after a good first frame of a 32 x 24 picture (at most 3072 bytes a record).
TEST_F(ReaderFramesTest, SizeWordsAtTheCeilingEmptyAndTooLarge) {
  const Bytes good = Jpeg(32, 24, 0);
  const Recording first{CptHeader::Make(false, 32, 24, k40ms, kStart), {good}};
  const DWORD at = RecordOffset(first, 1);
  struct Row {
    const char* label;
    DWORD word;
    std::string logged;
  } rows[] = {
      {"empty record", 0, "Empty frame at " + Hex(at) + ". Condition: frameSize"},
      {"larger than w x h x 4", 3073,
       "Wrong frame size: 3073 bytes at " + Hex(at) +
           ". Condition: frameSize <= m_iImageWidth * m_iImageHeight * 4"},
      {"the ceiling itself is a frame size", 0x780000, "Wrong frame size: 7864320 bytes at " + Hex(at)},
      {"above the ceiling, no record to find", 0x780001, "FillBuffer: frameSize to big 7864321"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Bytes bytes = FileBytes(first);
    AppendWord(bytes, row.word);
    bytes.resize(bytes.size() + 2000, 0x11);  // no three zero bytes anywhere
    const size_t mark = log.text().size();
    OpenAndConnect(WriteRaw(std::string(row.label) + ".cpt", bytes));
    reader->SetPlaying(true);
    ASSERT_EQ(Fill().hr, S_OK);
    EXPECT_EQ(Fill().hr, E_FAIL);
    const std::string rowLog = log.text().substr(mark);
    EXPECT_NE(rowLog.find(row.logged), std::string::npos) << rowLog;
    EXPECT_EQ(Count(rowLog, "FillBuffer: frameSize to big"), row.word > 0x780000 ? 1u : 0u);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

// After an oversized size word the stream looks for three zero bytes and reads on 7 bytes after
// the first of them; the clock counts the lost record.
TEST_F(ReaderFramesTest, ResynchronisesAfterAnOversizedWord) {
  const Bytes good = Jpeg(32, 24, 0);
  const Bytes found = Jpeg(32, 24, 4);
  const Recording first{CptHeader::Make(false, 32, 24, k40ms, kStart), {good}};
  struct Row {
    const char* label;
    size_t zerosAt;  // from the byte after the oversized word
  } rows[] = {{"first block", 5}, {"last place in the first block", 1021}, {"second block", 1022},
              {"third block", 2100}};
  const Bytes expected = ExpectedFrames({first.header, {found}})[0];
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Bytes bytes = FileBytes(first);
    AppendWord(bytes, 0xFFFFFFFF);
    bytes.resize(bytes.size() + row.zerosAt, 0x11);
    bytes.resize(bytes.size() + 3, 0x00);
    bytes.resize(bytes.size() + 4, 0x22);
    Append(bytes, RecordBytes(found));
    OpenAndConnect(WriteRaw(std::string(row.label) + ".cpt", bytes));
    reader->SetPlaying(true);
    ASSERT_EQ(Fill().hr, S_OK);
    const Filled f = Fill();
    ASSERT_EQ(f.hr, S_OK);
    EXPECT_TRUE(f.data == expected);
    EXPECT_EQ(f.start, kFrame);
    EXPECT_EQ(f.stop, 3 * kFrame);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
  EXPECT_EQ(log.count("FillBuffer: frameSize to big 4294967295"), 4u);
}

TEST_F(ReaderFramesTest, StopRequestEndsTheStreamBeforeReading) {
  const std::wstring file = Write("a.cpt", JpegRecording(32, 24, 3, kStart));
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    OpenAndConnect(file);
    ASSERT_EQ(Fill().hr, S_OK);
    reader->SetPlaying(playing);
    EXPECT_EQ(reader->RequestStop(), S_OK);
    EXPECT_EQ(Fill().hr, E_FAIL);
    EXPECT_EQ(Fill().hr, E_FAIL);
    EXPECT_DOUBLE_EQ(CurrentPosition(), 0.04);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

// A step while paused (a seek one frame on) that runs past the end of the open file reads the
// next file's first frame and stays paused there.
TEST_F(ReaderFramesTest, SingleStepIntoTheNextFileStaysPaused) {
  Recording a = JpegRecording(32, 24, 2, kStart);
  // The measured end lies past the last record, as the writer's truncated frame time leaves it.
  a.header.endTime += kFrame;
  const Recording b = JpegRecording(32, 24, 3, kStart + kSecond, k40ms, 5);
  OpenAndConnect(Write("a.cpt", a) + L"\t" + Write("b.cpt", b));
  reader->SetPlaying(true);
  ASSERT_EQ(Fill().hr, S_OK);
  ASSERT_EQ(Fill().hr, S_OK);
  reader->SetPlaying(false);
  ASSERT_EQ(SeekTo(0.12), S_OK);
  const std::vector<Bytes> expected = ExpectedFrames(b);
  const Filled step = Fill();
  EXPECT_TRUE(step.data == expected[0]);
  EXPECT_EQ(step.stop, kSecond + kFrame);
  EXPECT_FALSE(reader->IsPlaying());
  const Filled held = Fill();
  EXPECT_TRUE(held.data == expected[0]);
  EXPECT_EQ(held.stop, kSecond + kFrame);
}

// ---- H.263 -------------------------------------------------------------------------------------

// Flat pictures survive the codec exactly (the DC steps hold these values), so the words are
// known without decoding: black, white (clamped) and a red of R 253.
TEST_F(ReaderFramesTest, H263PicturesConvertWithTheIntegerFormulas) {
  H263Frames encoder(176, 144);
  Recording rec{CptHeader::Make(true, 176, 144, k40ms, kStart), {}};
  rec.frames = {encoder.Flat(16, 128, 128), encoder.Flat(240, 128, 128), encoder.Flat(80, 88, 240)};
  rec.header.endTime = kStart + 3 * kFrame;
  const std::wstring file = Write("h263.cpt", rec);
  struct Row {
    const char* label;
    GUID subtype;
    WORD words[3];
  } rows[] = {{"RGB565", MEDIASUBTYPE_RGB565, {0x0000, 0xFFFF, 0xF800}},
              {"RGB555", MEDIASUBTYPE_RGB555, {0x0000, 0x7FFF, 0x7C00}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    OpenAndConnect(file, row.subtype);
    reader->SetPlaying(true);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const Filled f = Fill();
      ASSERT_EQ(f.hr, S_OK);
      ASSERT_EQ(f.data.size(), 176u * 144 * 2);
      size_t wrong = 0;
      for (size_t p = 0; p < f.data.size(); p += 2)
        wrong += static_cast<WORD>(f.data[p] | f.data[p + 1] << 8) != row.words[i];
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(f.stop, (i + 1) * kFrame);
    }
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

TEST_F(ReaderFramesTest, BrokenH263RecordsAreWhiteAndPlaybackGoesOn) {
  H263Frames encoder(176, 144);
  const Bytes black = encoder.Flat(16, 128, 128);
  Recording rec{CptHeader::Make(true, 176, 144, k40ms, kStart), {black, Bytes(400, 0x00), black}};
  rec.header.endTime = kStart + 4 * kFrame;
  Bytes bytes = FileBytes(rec);
  // A last record cut off by a power loss: its size word promises more than the file holds.
  AppendWord(bytes, 4000);
  bytes.resize(bytes.size() + 100, 0x21);
  OpenAndConnect(WriteRaw("h263.cpt", bytes));
  reader->SetPlaying(true);
  const Bytes blackWords(176 * 144 * 2, 0x00);
  EXPECT_TRUE(Fill().data == blackWords);
  const Filled garbage = Fill();
  EXPECT_TRUE(garbage.data == White(garbage.data.size()));
  EXPECT_EQ(garbage.stop, 2 * kFrame);
  EXPECT_TRUE(Fill().data == blackWords);
  const Filled cut = Fill();
  EXPECT_TRUE(cut.data == White(cut.data.size()));
  EXPECT_EQ(cut.stop, 4 * kFrame);
  EXPECT_EQ(log.count("Decompressor failed to decode frame at " + Hex(RecordOffset(rec, 1))), 1u);
  EXPECT_EQ(log.count("Broken frame at "), 1u);
  // Then the end of the list.
  EXPECT_EQ(Fill().hr, S_OK);
  EXPECT_FALSE(reader->IsPlaying());
}

TEST_F(ReaderFramesTest, MixedListDecodesEachFileByItsKind) {
  H263Frames encoder(176, 144);
  Recording h263{CptHeader::Make(true, 176, 144, k40ms, kStart + kSecond), {encoder.Flat(16, 128, 128)}};
  h263.header.endTime = kStart + kSecond + kFrame;
  const Recording jpeg = JpegRecording(176, 144, 1, kStart);
  const Recording jpegAgain = JpegRecording(176, 144, 1, kStart + 2 * kSecond, k40ms, 9);
  OpenAndConnect(Write("a.cpt", jpeg) + L"\t" + Write("b.cpt", h263) + L"\t" + Write("c.cpt", jpegAgain));
  reader->SetPlaying(true);
  EXPECT_TRUE(Fill().data == ExpectedFrames(jpeg)[0]);
  EXPECT_TRUE(Fill().data == Bytes(176 * 144 * 2, 0x00));
  EXPECT_TRUE(Fill().data == ExpectedFrames(jpegAgain)[0]);
  EXPECT_EQ(log.count("Decompressor failed"), 0u);
  EXPECT_EQ(log.count("Video decompression mode: AUTO/ARM H263"), 1u);
}

}  // namespace
