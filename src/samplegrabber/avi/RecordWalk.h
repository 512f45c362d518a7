// The conversion's first pass over a capture file's frame records: the bytes the record rules
// (ConversionRecords) look at, found by positional reads, so that the first pass counts what the
// second one writes without reading the payloads.
#pragma once

#include <ce/types.h>

#include <cstdio>
#include <memory>

// Seeking a stream past each record costs two calls to the system per record (the seek and the
// refill of the stream's buffer behind it). This walk reads with positional reads: while records
// are small it reads a window of the file and walks it in memory; past a larger record it reads
// just the nine bytes from the payload's last one to the next leading size word. An input of the
// record rules (Peek, Skip, Has, Offset; see ConversionRecords.h).
class RecordWalk {
 public:
  // Bytes read at once while records are small.
  static constexpr size_t kWindowSize = 256 * 1024;
  // Records up to this size are walked through the window: it holds 64 of them or more. Past
  // larger ones, a call to the system per record costs less than copying every byte out of the
  // file's pages (16 KiB records: about 1.8 us a call against 3 us a copy).
  static constexpr DWORD kSmallRecord = kWindowSize / 64;

  // The bytes from `offset` on (the end of the header); the stream's position is neither used nor
  // moved. The stream stays the caller's.
  RecordWalk(FILE* file, ULONGLONG offset);

  // The next `bytes` bytes (at most kWindowSize), null when the file ends (or cannot be read)
  // first. Valid until the next call.
  const BYTE* Peek(size_t bytes);
  void Skip(ULONGLONG bytes) { m_at += bytes; }
  // Whether `bytes` bytes follow (1 or more): the last of them can be read.
  bool Has(ULONGLONG bytes);
  ULONGLONG Offset() const { return m_at; }

  RecordWalk(const RecordWalk&) = delete;
  RecordWalk& operator=(const RecordWalk&) = delete;

 private:
  // Reads `bytes` at the offset into the window; false when fewer than `needed` came.
  bool Read(ULONGLONG at, size_t bytes, size_t needed);
  bool InWindow(ULONGLONG at, size_t bytes) const {
    return at >= m_windowAt && at + bytes <= m_windowAt + m_windowBytes;
  }

  FILE* const m_file;
  ULONGLONG m_at;  // offset of the next byte
  bool m_smallRecords = true;
  std::unique_ptr<BYTE[]> m_window;  // kWindowSize bytes once needed, left uninitialised
  ULONGLONG m_windowAt = 0;  // the file offset of m_window[0]
  size_t m_windowBytes = 0;  // bytes of m_window read from there
};
