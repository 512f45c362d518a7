// Shared pieces of the filter tests: video media types, samples over test bytes, and 16-bit words.
#pragma once

#include <ce/dshow_base.h>

#include <cstdint>
#include <vector>

// A MEDIATYPE_Video / FORMAT_VideoInfo type with a VIDEOINFOHEADER of the given picture.
inline CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                                REFERENCE_TIME avgTimePerFrame = 400000) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->AvgTimePerFrame = avgTimePerFrame;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = bitCount;
  info->bmiHeader.biSizeImage = DIBSIZE(info->bmiHeader);
  type.SetSampleSize(info->bmiHeader.biSizeImage);
  return type;
}

// A sample over the test's own bytes; it has no allocator, so it is never released.
class BytesSample {
 public:
  explicit BytesSample(std::vector<BYTE> bytes)
      : m_bytes(std::move(bytes)), m_sample(L"test sample", nullptr, &m_hr, m_bytes.data(), static_cast<LONG>(m_bytes.size())) {}
  IMediaSample* get() { return &m_sample; }

 private:
  HRESULT m_hr = S_OK;
  std::vector<BYTE> m_bytes;
  CMediaSample m_sample;
};

// The little-endian 16-bit words of a converted picture.
inline std::vector<uint16_t> Words(const std::vector<BYTE>& bytes) {
  std::vector<uint16_t> words(bytes.size() / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return words;
}

// Bytes of little-endian 16-bit words.
inline std::vector<BYTE> Bytes(const std::vector<uint16_t>& words) {
  std::vector<BYTE> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<BYTE>(w));
    bytes.push_back(static_cast<BYTE>(w >> 8));
  }
  return bytes;
}
