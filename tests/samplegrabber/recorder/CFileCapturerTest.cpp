// The capture writer as an object: its faces and their shared lifetime, the missing codec
// library, the file-name mask and the media types it accepts.
#include "RecorderTestSupport.h"

namespace rec_test {
namespace {

class CFileCapturerTest : public RecorderTest {
 protected:
  // Resets the old settings before building the new tree from the options, then creates a capturer
  // with no harness and no mask. hr starts at E_UNEXPECTED, so the second assertion proves that
  // CreateFileCapturer wrote S_OK.
  void MakeBare(const Options& options = {}) {
    settings.reset();
    settings = std::make_unique<Settings>(options);
    HRESULT hr = E_UNEXPECTED;
    capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
    ASSERT_TRUE(capturer);
    ASSERT_EQ(S_OK, hr);
  }
  // Counts the entries of the capture folder with the .cpt extension: each comparison adds 1 for a
  // match and 0 otherwise.
  size_t CaptureFiles() const {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) n += entry.path().extension() == ".cpt";
    return n;
  }
};

// By COM's identity rule, two interfaces of one object give the same IUnknown pointer. The
// comparisons below rest on that; `template` is needed because As is a member template of a
// dependent type.
template <class T>
ce::ComPtr<IUnknown> Identity(const ce::ComPtr<T>& p) {
  return p.template As<IUnknown>(IID_IUnknown);
}

TEST_F(CFileCapturerTest, OneObjectAnswersForTheFilterThePinAndTheFileSink) {
  MakeBare();
  // Each face the capturer must answer for; the assertion below stops the test if any query comes
  // back empty.
  auto sink = capturer.As<IFileSinkFilter>(IID_IFileSinkFilter);
  auto filter = capturer.As<IBaseFilter>(IID_IBaseFilter);
  auto media = capturer.As<IMediaFilter>(IID_IMediaFilter);
  auto persist = capturer.As<IPersist>(IID_IPersist);
  auto seeking = capturer.As<IMediaSeeking>(IID_IMediaSeeking);
  auto position = capturer.As<IMediaPosition>(IID_IMediaPosition);
  ASSERT_TRUE(sink && filter && media && persist && seeking && position);
  // Reached from any face, every other face is the same object.
  EXPECT_TRUE(Identity(sink).Get() == Identity(filter).Get());
  EXPECT_TRUE(Identity(seeking).Get() == Identity(filter).Get());
  // Going from the filter face back to the file sink must give the very same interface pointer,
  // not only the same identity.
  EXPECT_TRUE(filter.As<IFileSinkFilter>(IID_IFileSinkFilter).Get() == sink.Get());
  EXPECT_TRUE(capturer.As<IMediaSeeking>(IID_IMediaSeeking).Get() == seeking.Get())
      << "the position object is made once";
  // The capturer is a filter, not a graph, so a query for IMediaControl gives an empty pointer.
  EXPECT_FALSE(capturer.As<IMediaControl>(IID_IMediaControl));

  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_TRUE(classId == CLSID_FileCapturer);

  ce::ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, filter->EnumPins(pins.Receive()));
  IPin* got[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  // Two pins are asked for but only one exists, so Next returns S_FALSE with fetched at 1, and the
  // filter has exactly one pin.
  EXPECT_EQ(S_FALSE, pins->Next(2, got, &fetched));
  ASSERT_EQ(1u, fetched);
  PIN_INFO info{};
  EXPECT_EQ(S_OK, got[0]->QueryPinInfo(&info));
  EXPECT_EQ(PINDIR_INPUT, info.dir);
  EXPECT_STREQ(L"Input", info.achName);
  EXPECT_TRUE(Identity(ce::ComPtr<IBaseFilter>(info.pFilter)).Get() == Identity(filter).Get());
  // QueryPinInfo returns pFilter with a reference added, and Next does the same for the pin, so
  // both are released here.
  info.pFilter->Release();
  got[0]->Release();
  // Releasing every reference (the sanitizer build checks) destroys the whole object.
}

TEST_F(CFileCapturerTest, WithoutTheCodecLibraryThereIsNoFilter) {
  // The loader that reports a missing library replaces the spy loader set in SetUp, so the
  // settings are built here rather than through MakeBare.
  SetFileCapturerVideoLibLoader(&MissingLoader);
  settings = std::make_unique<Settings>(Options{});
  // hr starts at S_OK so that the E_FAIL check proves creation overwrote it; an object is still
  // returned.
  HRESULT hr = S_OK;
  capturer = ce::ComPtr<CFileCapturer>::Adopt(CreateFileCapturer(&hr));
  ASSERT_TRUE(capturer);
  EXPECT_EQ(E_FAIL, hr);
  EXPECT_EQ(1u, log.count("VideoLIB API retrieving failed (0x8007007E "));
  EXPECT_EQ(1u, log.count("Condition: GetVideoAPI(&videoLib, &videoLibHandle)"));
  // The out pointer is preset to a non-null value to show that the failed query sets it to null.
  IBaseFilter* filter = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(E_NOINTERFACE, capturer->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  EXPECT_EQ(nullptr, filter);
  // The file sink face is still served although the filter face is refused.
  EXPECT_TRUE(capturer.As<IFileSinkFilter>(IID_IFileSinkFilter));
}

// SetFileName tests the mask by making and removing a file; a mask that cannot name a file fails
// with an error the graph code stops at.
TEST_F(CFileCapturerTest, SetFileNameTestsTheMask) {
  MakeBare();
  const std::wstring good = Mask();
  // SetFileName makes a test file from the mask and then deletes it, so no .cpt is left. The
  // logged name starts at the clock's time, 12:00:00 on 1 June 2023.
  ASSERT_EQ(S_OK, capturer->SetFileName(good.c_str(), nullptr));
  EXPECT_EQ(0u, CaptureFiles()) << "the test file is deleted again";
  EXPECT_EQ(1u, log.count("Deleting empty file: '" + folder.prefix() + "capture 2023.06.01 12-00-00 - "
                          "7777.77.77 77-77-77.cpt'"));

  // 260 characters still name a file (no fields: every file of this mask has that name).
  std::wstring longest = folder.wide("");
  // The folder prefix, then x characters, then ".cpt", so the total is exactly 260: the count of x
  // is 260 minus the prefix length minus 4 for the extension.
  longest += std::wstring(260 - longest.size() - 4, L'x') + L".cpt";
  ASSERT_EQ(260u, longest.size());
  struct Row {
    const char* label;
    const wchar_t* mask;
    HRESULT expected;
    std::wstring curFile;
  };
  // The first 256 characters plus "y.cpt" make 261 characters in the same folder, so only the
  // length differs from the 260-character row.
  const std::wstring tooLong = longest.substr(0, 256) + L"y.cpt";
  const std::wstring noFolder = L"/no such folder/capture %04d.cpt";
  // Rows run in order, and each starts from the state the previous row left. A refused null or
  // over-long mask keeps the earlier mask (good). The 260-character mask replaces it, and the
  // missing-folder mask is kept even though its call fails.
  const Row rows[] = {
      {"no name", nullptr, E_POINTER, good},
      {"261 characters", tooLong.c_str(), HRESULT(0x800700CE), good},
      {"260 characters", longest.c_str(), S_OK, longest},
      {"missing folder", noFolder.c_str(), HRESULT(0x80070003), noFolder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.expected, capturer->SetFileName(row.mask, nullptr));
    LPOLESTR cur = nullptr;
    EXPECT_EQ(S_OK, capturer->GetCurFile(&cur, nullptr));
    // GetCurFile may give back null, which is shown as "(none)"; CoTaskMemFree accepts null.
    EXPECT_EQ(Text(row.curFile), cur ? Text(cur) : "(none)");
    CoTaskMemFree(cur);
    EXPECT_EQ(0u, CaptureFiles());
  }
  EXPECT_EQ(1u, log.count("m_file->isOpened() failed: 0x80070003 "));
}

TEST_F(CFileCapturerTest, GetCurFileHandsOutACopyAndFreesTheType) {
  MakeBare();
  EXPECT_EQ(E_POINTER, capturer->GetCurFile(nullptr, nullptr));
  // Preset to a non-null value: before any mask is set, the call succeeds and writes null.
  LPOLESTR cur = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(S_OK, capturer->GetCurFile(&cur, nullptr));
  EXPECT_EQ(nullptr, cur) << "no mask yet";

  ASSERT_EQ(S_OK, capturer->SetFileName(Mask().c_str(), nullptr));
  CMediaType given = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12);
  AM_MEDIA_TYPE type;
  // The type handed in carries a copied YV12 format block. The checks below expect GetCurFile to
  // free that block and zero the type.
  ASSERT_EQ(S_OK, CopyMediaType(&type, &given));
  EXPECT_EQ(S_OK, capturer->GetCurFile(&cur, &type));
  ASSERT_NE(nullptr, cur);
  EXPECT_EQ(Text(Mask()), Text(cur));
  CoTaskMemFree(cur);
  EXPECT_EQ(nullptr, type.pbFormat);
  EXPECT_EQ(0u, type.cbFormat);
  EXPECT_TRUE(type.majortype == GUID_NULL);
}

// Installed late in MediaTypes so that frames count as transposed: a 320x240 type is then logged
// as 240x320.
bool Transposed() { return true; }

TEST_F(CFileCapturerTest, MediaTypes) {
  struct Row {
    const char* label;
    CMediaType type;
    bool yuy2Allowed;
    bool accepted;
  };
  // Three YV12 variants that differ in one field each: the major type becomes audio, the format
  // type becomes FORMAT_VideoInfo2, or the format block is removed.
  CMediaType audio = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12);
  audio.SetType(&MEDIATYPE_Audio);
  CMediaType info2 = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12);
  info2.SetFormatType(&FORMAT_VideoInfo2);
  CMediaType noFormat = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12);
  noFormat.ResetFormatBuffer();
  // A negative height marks a top-down RGB picture. Evenness goes by the magnitude, so -241 is
  // refused just as 321 is.
  const Row rows[] = {
      {"YV12", harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12), false, true},
      {"RGB565 top-down", harness::VideoType(MEDIASUBTYPE_RGB565, 320, -240, 16), false, true},
      {"RGB555", harness::VideoType(MEDIASUBTYPE_RGB555, 176, 144, 16), false, true},
      {"YUY2 by default", harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16), false, false},
      {"YUY2 allowed", harness::VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16), true, true},
      {"YVYU", harness::VideoType(MEDIASUBTYPE_YVYU, 320, 240, 16), true, false},
      {"UYVY", harness::VideoType(MEDIASUBTYPE_UYVY, 320, 240, 16), true, false},
      {"RGB24", harness::VideoType(MEDIASUBTYPE_RGB24, 320, 240, 24), true, false},
      {"MJPG", harness::VideoType(MEDIASUBTYPE_MJPG, 320, 240, 16), true, false},
      {"audio", audio, false, false},
      {"FORMAT_VideoInfo2", info2, false, false},
      {"no format block", noFormat, false, false},
      {"odd width", harness::VideoType(MEDIASUBTYPE_YV12, 321, 240, 12), false, false},
      {"odd height", harness::VideoType(MEDIASUBTYPE_RGB565, 320, -241, 16), false, false},
  };
  // One capturer serves every row; before each check only the settings are swapped through Apply,
  // which is how the YUY2 rows differ.
  MakeBare();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Options options;
    options.yuy2Allowed = row.yuy2Allowed;
    settings->Apply(options);
    EXPECT_EQ(row.accepted ? S_OK : HRESULT(0x80040248), capturer->Pin()->CheckMediaType(&row.type));
  }
  EXPECT_EQ(E_POINTER, capturer->Pin()->CheckMediaType(nullptr));
  // Each fragment must appear exactly once over all rows. For example, the 320x240 YV12 selection
  // comes only from the YV12 row, and 176x144 only from the RGB555 row.
  EXPECT_EQ(1u, log.count("Capturer media check: type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_RGB24, "
                          "format - FORMAT_VideoInfo"));
  EXPECT_EQ(1u, log.count("+++ Selected capturer media type - MEDIATYPE_Video, subtype - MEDIASUBTYPE_YV12, "
                          "format - FORMAT_VideoInfo, video - 320x240, 25 fps"));
  EXPECT_EQ(1u, log.count("video - 176x144, 25 fps"));
  EXPECT_EQ(1u, log.count("Capturer media type refused: picture size 321x240 is not even"));

  // Frames that arrive transposed show their own size.
  SetFileCapturerTransposedQuery(&Transposed);
  // The last argument gives a frame time of 0, which is logged as 0 fps.
  const CMediaType slow = harness::VideoType(MEDIASUBTYPE_YV12, 320, 240, 12, 0);
  EXPECT_EQ(S_OK, capturer->Pin()->CheckMediaType(&slow));
  EXPECT_EQ(1u, log.count("video - 240x320, 0 fps"));
}

}  // namespace
}  // namespace rec_test
