// The conversion's first pass over a capture file's frame records: the records that
// CaptureFile::NextFrame steps over, found by reading the size words at their offsets.
#pragma once

#include <ce/types.h>

#include <cstdio>
#include <memory>

// Seeking a stream past each record costs two calls to the system per record (the seek and the
// refill of the stream's buffer behind it). This walk reads the size words with positional reads:
// while records are small it reads a window of the file and walks it in memory; past a larger record
// it reads just the eight bytes between two payloads (the trailing size word and the next leading
// one). A record counts as CaptureFile::NextFrame counts it: when its trailing size word is there.
class RecordWalk {
 public:
  // Bytes read at once while records are small.
  static constexpr size_t kWindowSize = 256 * 1024;
  // Records up to this size are walked through the window: it holds 64 of them or more. Past
  // larger ones, a call to the system per record costs less than copying every byte out of the
  // file's pages (16 KiB records: about 1.8 us a call against 3 us a copy).
  static constexpr DWORD kSmallRecord = kWindowSize / 64;

  // The records from `offset` on (the end of the header); the stream's position is neither used
  // nor moved. The stream stays the caller's.
  RecordWalk(FILE* file, ULONGLONG offset);

  // The size word of the next whole record. False at the end of the file, at a record cut short
  // and on a read error.
  bool Next(DWORD& frameSize);

  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

 private:
  // The 32-bit word at the offset: from the bytes read last or from a new read there.
  bool Word(ULONGLONG at, DWORD& word);

  FILE* const m_file;
  ULONGLONG m_at;  // offset of the next record's leading size word
  bool m_smallRecords = true;
  std::unique_ptr<BYTE[]> m_window;  // kWindowSize bytes once needed, left uninitialised
  ULONGLONG m_windowAt = 0;  // the file offset of m_window[0]
  size_t m_windowBytes = 0;  // bytes of m_window read from there
};
