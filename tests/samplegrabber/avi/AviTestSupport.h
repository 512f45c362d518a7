// Fixtures of the AVI tests: real JPEG frames, capture files written byte by byte, a reader of the
// AVI layout and the check that ffprobe and ffmpeg take a file without an error.
#pragma once

#include <ce/types.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "CaptureTestSupport.h"

namespace avi_test {

using Bytes = std::vector<BYTE>;
using capture_test::ReadAll;

// A baseline JPEG of a gradient that moves with seed, 4:2:0 as the recorder's pictures are.
inline Bytes MakeJpeg(int width, int height, int seed) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 4 + seed * 16);
      p[1] = static_cast<unsigned char>(y * 4);
      p[2] = static_cast<unsigned char>(seed * 40);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                             75, 0);
  Bytes out;
  if (rc == 0) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  EXPECT_EQ(rc, 0) << "TurboJPEG could not make a test frame";
  return out;
}

// The bytes of one frame record: size word, payload, zero padding to 4, size word.
inline Bytes Record(const Bytes& payload) {
  const DWORD frameSize = static_cast<DWORD>(FrameRecord::PaddedSize(payload.size()));
  Bytes r(sizeof frameSize);
  std::memcpy(r.data(), &frameSize, sizeof frameSize);
  r.insert(r.end(), payload.begin(), payload.end());
  r.resize(r.size() + FrameRecord::PaddingSize(static_cast<DWORD>(payload.size())), 0);
  r.insert(r.end(), r.begin(), r.begin() + sizeof frameSize);
  return r;
}

// What a recording holds: its header and the payload of each frame.
struct Recording {
  CptHeader header;
  std::vector<Bytes> frames;
  Bytes tail;  // raw bytes after the records (damage)

  // The payload of frame i as the AVI holds it: padded to 4 as the record's size word counts.
  Bytes Padded(size_t i) const {
    Bytes b = frames[i];
    b.resize(FrameRecord::PaddedSize(b.size()), 0);
    return b;
  }
};

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    EXPECT_EQ(fwrite(bytes.data(), bytes.size(), 1, f), 1u);
  }
  fclose(f);
}

inline void WriteRecording(const std::string& path, const Recording& rec) {
  Bytes all(sizeof rec.header);
  std::memcpy(all.data(), &rec.header, sizeof rec.header);
  for (const Bytes& f : rec.frames) Append(all, Record(f));
  Append(all, rec.tail);
  WriteBytes(path, all);
}

// A JPEG recording of count frames of frameTime microseconds from startUtc; its end time is the
// start plus the frames' span.
inline Recording JpegRecording(int width, int height, int count, DWORD frameTime,
                               ULONGLONG startUtc, int seed = 0) {
  Recording rec;
  rec.header = CptHeader::Make(false, width, height, frameTime, startUtc);
  rec.header.endTime = startUtc + ULONGLONG{frameTime} * 10 * count;
  for (int i = 0; i < count; ++i) rec.frames.push_back(MakeJpeg(width, height, seed + i));
  return rec;
}

// Holds the process's file size limit at a value for the life of the object; the signal that a
// write past it raises is ignored, so the write just fails (EFBIG).
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_oldHandler);
  }
  void Set(rlim_t bytes) {
    rlimit r = m_saved;
    r.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
  }
  void Lift() { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &m_saved), 0); }

 private:
  rlimit m_saved{};
  sighandler_t m_oldHandler;
};

// ---- Reading an AVI file back ----

inline DWORD U32(const Bytes& b, size_t at) {
  if (at + 4 > b.size()) {
    ADD_FAILURE() << "read past the end at " << at;
    return 0;
  }
  return DWORD{b[at]} | DWORD{b[at + 1]} << 8 | DWORD{b[at + 2]} << 16 | DWORD{b[at + 3]} << 24;
}
inline WORD U16(const Bytes& b, size_t at) { return static_cast<WORD>(b[at] | b[at + 1] << 8); }
inline std::string Tag(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(&b[at]), 4) : "";
}

struct Chunk {
  DWORD offset;  // of the "00dc" tag
  DWORD size;    // the size field (even)
  Bytes data;    // the bytes the index says the frame has
};

struct IndexEntry {
  std::string tag;
  DWORD flags;
  DWORD offset;
  DWORD length;
};

// The frame chunks from 2048 up to "idx1", and the index entries.
struct AviContents {
  std::vector<Chunk> chunks;
  std::vector<IndexEntry> index;
  DWORD indexAt = 0;
};

inline AviContents ReadAvi(const Bytes& b) {
  AviContents avi;
  size_t at = 2048;
  while (at + 8 <= b.size() && Tag(b, at) == "00dc") {
    const DWORD size = U32(b, at + 4);
    Chunk c{static_cast<DWORD>(at), size, {}};
    avi.chunks.push_back(c);
    at += 8 + size;
  }
  if (Tag(b, at) != "idx1") {
    ADD_FAILURE() << "no idx1 chunk after the frames, at " << at;
    return avi;
  }
  avi.indexAt = static_cast<DWORD>(at);
  const DWORD n = U32(b, at + 4) / 16;
  for (DWORD i = 0; i < n; ++i) {
    const size_t e = at + 8 + 16 * i;
    avi.index.push_back({Tag(b, e), U32(b, e + 4), U32(b, e + 8), U32(b, e + 12)});
  }
  for (size_t i = 0; i < avi.chunks.size() && i < avi.index.size(); ++i) {
    const size_t from = avi.index[i].offset + 8;
    if (from + avi.index[i].length <= b.size())
      avi.chunks[i].data.assign(b.begin() + from, b.begin() + from + avi.index[i].length);
  }
  return avi;
}

// ---- The tools people play AVI files with ----

// Runs a shell command; the exit status and everything it printed.
inline int Run(const std::string& command, std::string& output) {
  output.clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  return pclose(p);
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// ffprobe reads the stream as the expected codec and size with the given number of frames, and
// ffmpeg decodes all of it; neither prints a word. A file without frames gives ffmpeg nothing to
// decode (it then fails on any container), so it is only probed.
inline void ExpectPlayable(const std::string& path, const std::string& codec, int width, int height,
                           int frames) {
  SCOPED_TRACE(path);
  std::string out;
  const int probe = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,width,height,nb_read_frames -of default=nw=1 " +
                            Quoted(path),
                        out);
  EXPECT_EQ(probe, 0) << out;
  EXPECT_EQ(out, "codec_name=" + codec + "\nwidth=" + std::to_string(width) +
                     "\nheight=" + std::to_string(height) +
                     "\nnb_read_frames=" + (frames ? std::to_string(frames) : "N/A") + "\n");
  if (frames == 0) return;
  const int decode = Run("ffmpeg -nostdin -v error -xerror -i " + Quoted(path) + " -f null -", out);
  EXPECT_EQ(decode, 0) << out;
  EXPECT_EQ(out, "");
}

}  // namespace avi_test
