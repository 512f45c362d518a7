// Fixtures of the playback reader tests: capture files written with the capture-file writer (JPEG
// pictures from TurboJPEG, H.263 frames from the codec library) or byte by byte when damaged, the
// reader in the filter harness, and samples filled on the test's thread.
#pragma once

#include <ce/dshow_base.h>
#include <ce/files.h>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BufferedFile.h"
#include "BuiltinSettings.h"
#include "CFileReader.h"
#include "CFileReaderStream.h"
#include "CaptureFile.h"
#include "CaptureTestSupport.h"
#include "Config.h"
#include "FilterHarness.h"
#include "Rgb16Conversion.h"
#include "videolib.h"

namespace reader_test {

using Bytes = std::vector<BYTE>;
using capture_test::kSecond;

// 12:00:00 on 1 June 2023, UTC: the first recording's start in most tests.
inline const ULONGLONG kStart = capture_test::FileTimeOf(2023, 6, 1, 12, 0, 0);
constexpr DWORD k40ms = 40000;
// 100 ns units of one 40 ms frame.
constexpr LONGLONG kFrame = 400000;

// ---- Pictures ----------------------------------------------------------------------------------

// A picture whose pixels all differ from frame to frame: x, y and seed mixed into each channel.
inline Bytes RgbPattern(int width, int height, int seed) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<BYTE>(x * 8 + seed * 37);
      p[1] = static_cast<BYTE>(y * 8 + seed * 11);
      p[2] = static_cast<BYTE>((x + y) * 4 + seed * 73);
    }
  return rgb;
}

// A baseline JPEG from TurboJPEG; pixelFormat TJPF_RGB, TJPF_GRAY or TJPF_CMYK with the matching
// input (3, 1 or 4 bytes per pixel).
inline Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int pixelFormat = TJPF_RGB,
                        int subsampling = TJSAMP_420) {
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, pixels.data(), width, 0, height, pixelFormat, &jpeg, &size,
                             subsampling, 80, 0);
  Bytes out;
  if (rc == 0) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  EXPECT_EQ(rc, 0) << "TurboJPEG could not make a test frame";
  return out;
}

inline Bytes Jpeg(int width, int height, int seed) {
  return EncodeJpeg(RgbPattern(width, height, seed), width, height);
}

// The RGB picture the JPEG library makes of a JPEG (its default decoding settings).
inline Bytes DecodeJpegRgb(const Bytes& jpeg, int width, int height) {
  tjhandle tj = tjInitDecompress();
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  const int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0);
  tjDestroy(tj);
  EXPECT_EQ(rc, 0);
  return rgb;
}

// The 16-bit sample bytes a picture of RGB bytes becomes.
inline Bytes Packed(const Bytes& rgb, const Rgb16Conversion::Layout& layout) {
  Bytes out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const WORD w = Rgb16Conversion::Pack(layout, rgb[i], rgb[i + 1], rgb[i + 2]);
    out.push_back(static_cast<BYTE>(w));
    out.push_back(static_cast<BYTE>(w >> 8));
  }
  return out;
}

// H.263 frames of flat planar 4:2:0 pictures from the codec library.
class H263Frames {
 public:
  H263Frames(int width, int height) : m_width(width), m_height(height) {
    EXPECT_TRUE(GetVideoAPI(&m_api, &m_module));
    if (m_module) m_encoder = m_api.Encoder.New(width, height, k40ms, 1, 2000000, 0, "AUTO", "AUTO");
    EXPECT_TRUE(m_encoder && !*m_api.Encoder.GetState(m_encoder));
  }
  ~H263Frames() {
    if (m_encoder) m_api.Encoder.Release(m_encoder);
    if (m_module) FreeLibrary(m_module);
  }
  H263Frames(const H263Frames&) = delete;
  H263Frames& operator=(const H263Frames&) = delete;

  Bytes Flat(BYTE y, BYTE cb, BYTE cr) {
    const size_t luma = static_cast<size_t>(m_width) * m_height;
    std::vector<unsigned char> Y(luma, y), Cb(luma / 4, cb), Cr(luma / 4, cr);
    const int n = m_encoder ? m_api.Encoder.Encode(m_encoder, Y.data(), Cb.data(), Cr.data()) : 0;
    EXPECT_GT(n, 0) << "the codec library could not encode a test frame";
    const unsigned char* data = n > 0 ? m_api.Encoder.GetData(m_encoder) : nullptr;
    return data ? Bytes(data, data + n) : Bytes();
  }

 private:
  int m_width, m_height;
  VideoAPI m_api{};
  HMODULE m_module = nullptr;
  VideoAPI::Handle m_encoder = nullptr;
};

// ---- Capture files -----------------------------------------------------------------------------

// One recording: its header and the payloads of its frames.
struct Recording {
  CptHeader header;
  std::vector<Bytes> frames;
};

// A recording of count JPEG frames; its end is its start plus the frames' span.
inline Recording JpegRecording(int width, int height, int count, ULONGLONG start,
                               DWORD frameTime = k40ms, int seed = 0) {
  Recording rec{CptHeader::Make(false, width, height, frameTime, start), {}};
  rec.header.endTime = start + ULONGLONG{frameTime} * 10 * count;
  for (int i = 0; i < count; ++i) rec.frames.push_back(Jpeg(width, height, seed + i));
  return rec;
}

// Writes the recording through the capture-file writer, as the recorder does, in place of a file
// of that name (the writer itself never opens over one).
inline void WriteCapture(const std::wstring& name, const Recording& rec) {
  DeleteFile(name.c_str());
  BufferedFile file(name, 256, 0, 0, 0);
  ASSERT_TRUE(file.isOpened());
  CaptureFile::WriteHeader(file, rec.header);
  for (const Bytes& frame : rec.frames)
    ASSERT_NE(CaptureFile::WriteFrameRecord(file, frame.data(), static_cast<DWORD>(frame.size())), 0u);
  file.flushAll();
  EXPECT_TRUE(file.healthy());
  file.close();
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void AppendWord(Bytes& to, DWORD word) {
  for (int i = 0; i < 4; ++i) to.push_back(static_cast<BYTE>(word >> (8 * i)));
}
inline Bytes HeaderBytes(const CptHeader& header) {
  Bytes b(sizeof header);
  std::memcpy(b.data(), &header, sizeof header);
  return b;
}
// A well-formed record: size word, payload, zero padding to 4, size word.
inline Bytes RecordBytes(const Bytes& payload) {
  const DWORD frameSize = static_cast<DWORD>(FrameRecord::PaddedSize(payload.size()));
  Bytes r;
  AppendWord(r, frameSize);
  Append(r, payload);
  r.resize(r.size() + FrameRecord::PaddingSize(static_cast<DWORD>(payload.size())), 0);
  AppendWord(r, frameSize);
  return r;
}
// The bytes the writer would put into a file for the recording.
inline Bytes FileBytes(const Recording& rec) {
  Bytes all = HeaderBytes(rec.header);
  for (const Bytes& f : rec.frames) Append(all, RecordBytes(f));
  return all;
}
inline void WriteBytes(const std::wstring& name, const Bytes& bytes) {
  FILE* f = _wfopen(name.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    EXPECT_EQ(fwrite(bytes.data(), bytes.size(), 1, f), 1u);
  }
  fclose(f);
}

// ---- The reader --------------------------------------------------------------------------------

// One sample as FillBuffer left it.
struct Filled {
  HRESULT hr = E_UNEXPECTED;
  Bytes data;
  REFERENCE_TIME start = 0, stop = 0;
  bool hasTime = false;
};

// A reader on a list of files in a scratch folder, connected into the filter harness with the
// graph stopped: the test asks for samples on its own thread. COM is started for each test.
class ReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The decoders' settings come from the built-in branch, as in the program.
    ASSERT_TRUE(config.MountXml("SYS", BuiltinSettings));
  }
  void TearDown() override {
    harness.reset();
    if (reader) reader->Release();
    reader = nullptr;
    CoUninitialize();
  }

  std::wstring Path(const std::string& name) const { return folder.wide(name); }
  std::wstring Write(const std::string& name, const Recording& rec) {
    const std::wstring path = Path(name);
    WriteCapture(path, rec);
    return path;
  }
  std::wstring WriteRaw(const std::string& name, const Bytes& bytes) {
    const std::wstring path = Path(name);
    WriteBytes(path, bytes);
    return path;
  }

  // A new reader on the list; the result of SetFileName.
  HRESULT Open(const std::wstring& list) {
    reader = CreateFileReader();
    return reader ? reader->SetFileName(list.c_str(), nullptr) : E_OUTOFMEMORY;
  }
  // Open, then connect the pin to the harness sink that takes only the given subtype.
  void OpenAndConnect(const std::wstring& list, const GUID& subtype = MEDIASUBTYPE_RGB565) {
    ASSERT_EQ(Open(list), S_OK);
    harness = std::make_unique<harness::FilterHarness>(static_cast<IBaseFilter*>(reader));
    CMediaType pattern(&MEDIATYPE_Video);
    pattern.SetSubtype(&subtype);
    ASSERT_EQ(harness->ConnectOutput({pattern}), S_OK);
  }

  CFileReaderStream* Stream() const { return static_cast<CFileReaderStream*>(reader->GetPin(0)); }
  ce::ComPtr<IMediaPosition> Position() const {
    ce::ComPtr<IMediaPosition> position;
    EXPECT_EQ(reader->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position.Receive())), S_OK);
    return position;
  }

  // One FillBuffer on a sample of the given size (the picture's by default).
  Filled Fill(size_t size = 0) {
    if (size == 0) size = static_cast<size_t>(harness::ImageSize(harness->OutputType()));
    Filled f;
    f.data.assign(size, 0xA5);
    HRESULT hr = S_OK;
    CMediaSample sample(L"test sample", nullptr, &hr, f.data.data(), static_cast<LONG>(size));
    f.hr = Stream()->FillBuffer(&sample);
    f.hasTime = sample.GetTime(&f.start, &f.stop) == S_OK;
    return f;
  }
  // Seeks through IMediaPosition to seconds on the time line.
  HRESULT SeekTo(double seconds) { return Position()->put_CurrentPosition(seconds); }
  double CurrentPosition() {
    double at = -1;
    EXPECT_EQ(Position()->get_CurrentPosition(&at), S_OK);
    return at;
  }

  capture_test::TempFolder folder;
  capture_test::LogCapture log{folder};
  Config config{"", "USR"};
  CFileReader* reader = nullptr;
  std::unique_ptr<harness::FilterHarness> harness;
};

// The sample bytes every frame of a JPEG recording becomes with RGB565.
inline std::vector<Bytes> ExpectedFrames(const Recording& rec,
                                         const Rgb16Conversion::Layout& layout = Rgb16Conversion::kRgb565) {
  std::vector<Bytes> out;
  for (const Bytes& f : rec.frames)
    out.push_back(Packed(DecodeJpegRgb(f, rec.header.imageWidth, rec.header.imageHeight), layout));
  return out;
}

// Occurrences of a fragment in a text (a slice of the log).
inline size_t Count(const std::string& text, const std::string& fragment) {
  size_t n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

inline Bytes White(size_t size) { return Bytes(size, 0xFF); }

}  // namespace reader_test
