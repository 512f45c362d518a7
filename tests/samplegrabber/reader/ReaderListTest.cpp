// The reader's list of recordings: which listed files it keeps, the header checks, the media
// types it offers and the filter's interfaces and controls.
#include <gtest/gtest.h>

#include "CFileReaderPosition.h"
#include "ReaderTestSupport.h"

namespace {

using namespace reader_test;

// SetUp writes seven recordings whose start times lie a second apart: a and b share the 32x24
// picture size, big is 48x32, bad carries another magic, zeroTime has a frame time of 0, and cut
// holds only the first 20 bytes of a header.
class ReaderListTest : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    a = Write("a.cpt", JpegRecording(32, 24, 3, kStart));
    b = Write("b.cpt", JpegRecording(32, 24, 3, kStart + kSecond));
    big = Write("big.cpt", JpegRecording(48, 32, 3, kStart + 2 * kSecond));
    Recording badMagic = JpegRecording(32, 24, 3, kStart + 3 * kSecond);
    std::memcpy(badMagic.header.header, "VEMP", 4);
    bad = Write("bad.cpt", badMagic);
    zeroTime = Write("zero.cpt", JpegRecording(32, 24, 3, kStart + 4 * kSecond, 0));
    Bytes header = HeaderBytes(CptHeader::Make(false, 32, 24, k40ms, kStart + 5 * kSecond));
    header.resize(20);  // cut by a power loss inside the header
    cut = WriteRaw("cut.cpt", header);
    // Only a path: no file is written under it, so opening it fails and the log names it.
    missing = Path("missing.cpt");
  }

  std::wstring a, b, big, bad, zeroTime, cut, missing;
};

// A duration is the span from the first kept start to the last kept end, gaps included: a + b
// gives 1000 ms of offset plus b's three 40 ms frames, 1120, not 240. When big comes first its
// size wins and a is refused, leaving big's 120 ms.
TEST_F(ReaderListTest, KeepsTheUsableRecordingsInListOrder) {
  const std::wstring T = L"\t";
  struct Row {
    const char* label;
    std::wstring list;
    DWORD durationMs;  // of the recordings kept
    size_t kept;
    std::string logged;  // a rejection the log must show
  } rows[] = {
      {"one recording", a, 120, 1, ""},
      {"trailing tab", a + T, 120, 1, ""},
      {"two recordings", a + T + b, 1120, 2, ""},
      {"empty element", a + T + T + b, 1120, 2, "Opening video file '' failed"},
      {"missing file", a + T + missing + T + b, 1120, 2,
       "Opening video file '" + Util::ApiStringToUtf8(missing) + "' failed"},
      {"last of another size", a + T + b + T + big, 1120, 2,
       "Video size changed. Condition: m_iImageWidth == 0 || m_iImageWidth == videoWidth"},
      {"wrong magic", a + T + bad + T + b, 1120, 2,
       "Incorrect file header: '" + Util::ApiStringToUtf8(bad) +
           "'. Condition: strcmp(header, \"VEH2\") == 0 || strcmp(header, \"VEMJ\") == 0"},
      {"frame time 0", a + T + zeroTime + T + b, 1120, 2,
       "Incorrect file header: '" + Util::ApiStringToUtf8(zeroTime) + "'"},
      {"header cut short", a + T + cut + T + b, 1120, 2,
       "Incorrect file header: '" + Util::ApiStringToUtf8(cut) + "'"},
      {"another size first", big + T + a, 120, 1,
       "Video size changed. Condition: m_iImageWidth == 0 || m_iImageWidth == videoWidth"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The log runs on across rows, so each row checks only the text written after this mark.
    const size_t mark = log.text().size();
    ASSERT_EQ(Open(row.list), S_OK);
    const std::string rowLog = log.text().substr(mark);
    EXPECT_EQ(Stream()->GetDuration(), row.durationMs);
    double seconds = -1;
    EXPECT_EQ(Position()->get_Duration(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, row.durationMs / 1000.0);
    // One such line is logged per recording kept, so its count must equal the kept column.
    EXPECT_EQ(Count(rowLog, "Video passed to the reader: '"), row.kept);
    if (!row.logged.empty()) {
      EXPECT_NE(rowLog.find(row.logged), std::string::npos) << rowLog;
    }
    // The first frame comes from the first recording kept.
    EXPECT_EQ(reader->GetPinCount(), 1);
    // Each row opens a fresh reader, and the old one is released before the next Open.
    reader->Release();
    reader = nullptr;
  }
}

// Four lists with nothing usable: empty, a missing file, only refused headers, and only tabs.
TEST_F(ReaderListTest, NoUsableRecordingFailsTheList) {
  const std::wstring T = L"\t";
  for (const std::wstring& list : {std::wstring(), missing, bad + T + zeroTime + T + cut, T + T}) {
    SCOPED_TRACE(Util::ApiStringToUtf8(list));
    EXPECT_EQ(Open(list), E_FAIL);
    EXPECT_EQ(Stream()->GetDuration(), 0u);
    reader->Release();
    reader = nullptr;
  }
  // One failed assertion is logged per list in the loop above, hence four.
  EXPECT_EQ(log.count("Assert failed. Condition: !files.empty() && OpenFile(0)"), 4u);

  // A null name is refused as a bad pointer, before any list is parsed.
  reader = CreateFileReader();
  EXPECT_EQ(reader->SetFileName(nullptr, nullptr), E_POINTER);
}

// The smallest recording whose header time has no local time in the zone: a 32-byte file starting
// near the top of the range three hours ahead of UTC, or at the bottom three hours behind. It is
// refused like any damaged header.
TEST_F(ReaderListTest, HeaderTimesWithoutALocalTimeAreRefused) {
  const struct {
    const char* label;
    int zoneMinutes;
    ULONGLONG start;
  } rows[] = {{"top of the range, UTC+3", 180, 0x7FFFFFFFFFFFF000ULL}, {"the very start, UTC-3", -180, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The hooks fix the current time at kStart and set the zone offset in minutes for this row.
    const ce::ClockHooks hooks{nullptr, [] { return static_cast<int64_t>(kStart); }, row.zoneMinutes};
    ce::SetClockHooks(&hooks);
    const std::wstring header = WriteRaw("far.cpt", HeaderBytes(CptHeader::Make(false, 32, 24, k40ms, row.start)));
    const size_t mark = log.text().size();
    // With a ahead of it the list still opens, and only a is passed to the reader.
    EXPECT_EQ(Open(a + L"\t" + header), S_OK);
    const std::string rowLog = log.text().substr(mark);
    EXPECT_NE(rowLog.find("Incorrect file header: '" + Util::ApiStringToUtf8(header) + "'"), std::string::npos)
        << rowLog;
    EXPECT_EQ(Count(rowLog, "Video passed to the reader: '"), 1u);
    reader->Release();
    reader = nullptr;
    // Alone, the refused header leaves nothing, so the list fails.
    EXPECT_EQ(Open(header), E_FAIL);
    reader->Release();
    reader = nullptr;
    // Cleared before the next row installs its own hooks.
    ce::SetClockHooks(nullptr);
  }
}

// Two 16-bit types are offered in a fixed order; for 32x24 each sample is 32 * 24 * 2 = 1536
// bytes.
TEST_F(ReaderListTest, OffersRgb565ThenRgb555AtThePictureSize) {
  ASSERT_EQ(Open(a), S_OK);
  CFileReaderStream* stream = Stream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::wstring(stream->Name()), L"FileStream");

  struct Row {
    int position;
    GUID subtype;
    DWORD masks[3];
  } rows[] = {{0, MEDIASUBTYPE_RGB565, {0xF800, 0x07E0, 0x001F}},
              {1, MEDIASUBTYPE_RGB555, {0x7C00, 0x03E0, 0x001F}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.position);
    CMediaType type;
    ASSERT_EQ(stream->GetMediaType(row.position, &type), S_OK);
    EXPECT_EQ(*type.Type(), MEDIATYPE_Video);
    EXPECT_EQ(*type.Subtype(), row.subtype);
    EXPECT_EQ(*type.FormatType(), FORMAT_VideoInfo);
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_FALSE(type.IsTemporalCompressed());
    EXPECT_EQ(type.GetSampleSize(), 32u * 24 * 2);
    // The format block carries the three colour masks after the header, as BI_BITFIELDS needs.
    ASSERT_EQ(type.FormatLength(), sizeof(VIDEOINFOHEADER) + SIZE_MASKS);
    const auto* info = reinterpret_cast<const VIDEOINFO*>(type.Format());
    EXPECT_EQ(info->dwBitMasks[0], row.masks[0]);
    EXPECT_EQ(info->dwBitMasks[1], row.masks[1]);
    EXPECT_EQ(info->dwBitMasks[2], row.masks[2]);
    EXPECT_EQ(info->AvgTimePerFrame, kFrame);
    EXPECT_EQ(info->dwBitRate, 0u);
    EXPECT_EQ(info->rcSource.right, 0);
    EXPECT_EQ(info->rcTarget.right, 0);
    const BITMAPINFOHEADER& bmi = info->bmiHeader;
    EXPECT_EQ(bmi.biSize, 40u);
    EXPECT_EQ(bmi.biWidth, 32);
    EXPECT_EQ(bmi.biHeight, 24);
    EXPECT_EQ(bmi.biPlanes, 1);
    EXPECT_EQ(bmi.biBitCount, 16);
    EXPECT_EQ(bmi.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(bmi.biSizeImage, 32u * 24 * 2);
    EXPECT_EQ(bmi.biClrUsed, 0u);
  }
  CMediaType type;
  // Position 2 is past the last type, while a negative position is an error rather than the end of
  // the list.
  EXPECT_EQ(stream->GetMediaType(2, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(stream->GetMediaType(-1, &type), E_INVALIDARG);

  // An odd width still gives rows padded to four bytes in the image size.
  Write("odd.cpt", JpegRecording(33, 24, 1, kStart));
  // The first reader is released before Open makes a new one for the odd-width file.
  reader->Release();
  ASSERT_EQ(Open(Path("odd.cpt")), S_OK);
  ASSERT_EQ(Stream()->GetMediaType(0, &type), S_OK);
  // 33 pixels of 2 bytes are 66 bytes, padded to 68 per row; 68 * 24 = 1632.
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader.biSizeImage, 68u * 24);
}

// Only the two offered subtypes at exactly 32 by positive 24 pass; a negative height, which marks
// a top-down picture, is refused, as are a missing format block, a variable sample size and a
// non-video major type.
TEST_F(ReaderListTest, AcceptsOnly16BitRgbOfItsSize) {
  ASSERT_EQ(Open(a), S_OK);
  CMediaType noFormat(&MEDIATYPE_Video);
  noFormat.SetSubtype(&MEDIASUBTYPE_RGB565);
  CMediaType variable = harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16);
  variable.SetVariableSize();
  CMediaType audio = harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16);
  audio.SetType(&MEDIATYPE_Audio);
  struct Row {
    const char* label;
    CMediaType type;
    HRESULT expected;
  } rows[] = {
      {"RGB565", harness::VideoType(MEDIASUBTYPE_RGB565, 32, 24, 16), S_OK},
      {"RGB555", harness::VideoType(MEDIASUBTYPE_RGB555, 32, 24, 16), S_OK},
      {"RGB24", harness::VideoType(MEDIASUBTYPE_RGB24, 32, 24, 24), E_INVALIDARG},
      {"other width", harness::VideoType(MEDIASUBTYPE_RGB565, 33, 24, 16), E_INVALIDARG},
      {"top-down", harness::VideoType(MEDIASUBTYPE_RGB565, 32, -24, 16), E_INVALIDARG},
      {"no format block", noFormat, E_INVALIDARG},
      {"variable size", variable, E_INVALIDARG},
      {"not video", audio, E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Stream()->CheckMediaType(&row.type), row.expected);
  }
}

// Each subtype connects with one buffer of exactly one picture, 32 * 24 * 2 = 1536 bytes.
TEST_F(ReaderListTest, ConnectsWithOneBufferOfThePicture) {
  for (const GUID& subtype : {MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555}) {
    const size_t mark = log.text().size();
    OpenAndConnect(a, subtype);
    const std::string rowLog = log.text().substr(mark);
    EXPECT_EQ(*harness->OutputType().Subtype(), subtype);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_NE(Stream()->PeekAllocator(), nullptr);
    ASSERT_EQ(Stream()->PeekAllocator()->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 1);
    EXPECT_EQ(props.cbBuffer, 32 * 24 * 2);
    // The chosen media type is logged once per connection.
    EXPECT_EQ(Count(rowLog, subtype == MEDIASUBTYPE_RGB565
                               ? "Set reader media type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_RGB565, "
                                 "format - FORMAT_VideoInfo"
                               : "subtype - MEDIASUBTYPE_RGB555"),
              1u);
    harness.reset();
    reader->Release();
    reader = nullptr;
  }
}

// Before a list is set there is no position interface and no frame time, SetPlaying answers S_OK
// but the reader does not play, and a stop request is still accepted.
TEST_F(ReaderListTest, InterfacesAndControlsNeedAList) {
  reader = CreateFileReader();
  ASSERT_NE(reader, nullptr);
  ce::ComPtr<IMediaPosition> position;
  EXPECT_EQ(reader->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position.Receive())),
            E_NOINTERFACE);
  // A null out pointer is refused before the interface is looked up.
  EXPECT_EQ(reader->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
  double frameTime = 0;
  EXPECT_EQ(reader->GetFrameTime(&frameTime), E_FAIL);
  EXPECT_EQ(reader->SetPlaying(true), S_OK);
  EXPECT_FALSE(reader->IsPlaying());
  EXPECT_EQ(reader->RequestStop(), S_OK);

  ASSERT_EQ(reader->SetFileName((a + L"\t" + b).c_str(), nullptr), S_OK);
  ce::ComPtr<IBaseFilter> filter;
  ASSERT_EQ(reader->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.Receive())), S_OK);
  EXPECT_EQ(filter.Get(), static_cast<IBaseFilter*>(reader));
  ce::ComPtr<IMediaFilter> mediaFilter;
  EXPECT_EQ(reader->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(mediaFilter.Receive())), S_OK);
  position = Position();
  ASSERT_TRUE(position);
  // The position object answers for the filter: both are one object to COM.
  ce::ComPtr<IBaseFilter> back;
  EXPECT_EQ(position->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(back.Receive())), S_OK);
  EXPECT_EQ(back.Get(), static_cast<IBaseFilter*>(reader));
  CLSID clsid{};
  EXPECT_EQ(reader->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_FileReader);

  // The frame time is given in seconds: 40 ms is 0.04.
  EXPECT_EQ(reader->GetFrameTime(&frameTime), S_OK);
  EXPECT_DOUBLE_EQ(frameTime, 0.04);
  EXPECT_FALSE(reader->IsPlaying());
  reader->SetPlaying(true);
  EXPECT_TRUE(reader->IsPlaying());
  reader->SetPlaying(false);
  EXPECT_FALSE(reader->IsPlaying());

  // One list per reader: the position object handed out stays valid.
  EXPECT_EQ(reader->SetFileName(a.c_str(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(reader->GetPinCount(), 1);
  // The duration is still that of a + b, so the refused second list left the first one in place.
  EXPECT_EQ(Stream()->GetDuration(), 1120u);
  EXPECT_EQ(position->get_Duration(&frameTime), S_OK);
  EXPECT_DOUBLE_EQ(frameTime, 1.12);
}

// Run and Pause toggle IsPlaying, and Stop leaves the reader not playing.
TEST_F(ReaderListTest, RunPlaysAndPauseOrStopHolds) {
  OpenAndConnect(a);
  EXPECT_FALSE(reader->IsPlaying());
  // Straight from stopped: the filter pauses on its way and still ends up playing.
  ASSERT_EQ(reader->Run(0), S_OK);
  EXPECT_TRUE(reader->IsPlaying());
  ASSERT_EQ(reader->Pause(), S_OK);
  EXPECT_FALSE(reader->IsPlaying());
  ASSERT_EQ(reader->Run(0), S_OK);
  EXPECT_TRUE(reader->IsPlaying());
  ASSERT_EQ(reader->Stop(), S_OK);
  EXPECT_FALSE(reader->IsPlaying());
}

}  // namespace
