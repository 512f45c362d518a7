// The conversion's second pass over a capture file: its bytes from an offset on, read a span at a
// time, so that the frames can go to the AVI writer where they lie.
#pragma once

#include <ce/types.h>

#include <cstdio>
#include <memory>

class AviWriter;

// Spans are read with positional reads into one buffer, from which the writer takes the frames in
// place. Before the buffer is filled again the writer sends the frames it holds in it
// (AviWriter::SendFramesIn) and the unread rest of the span moves to the buffer's start, so each
// span costs one read and about one write of the file, and its bytes are still in the processor's
// cache when they are written.
class RecordInput {
 public:
  // Bytes read at once (more for a record that needs more): about the processor's second-level
  // cache, where larger reads stop paying.
  static constexpr size_t kSpanSize = 1024 * 1024;

  RecordInput() = default;

  // Reading `file` from `offset` on, for `avi`, which takes frames from the buffer in place: it
  // must be closed before this goes.
  void Start(AviWriter* avi, FILE* file, ULONGLONG offset);
  // Done with the file. Before the file is closed.
  void Finish();
  // The next `bytes` bytes, without moving past them; null when the file ends (or cannot be read)
  // first. Valid until the next call.
  const BYTE* Peek(size_t bytes);
  // Moves on; past the end of the file too (the next Peek finds nothing).
  void Skip(ULONGLONG bytes) { m_at += bytes; }
  // Whether `bytes` bytes follow (read into the span, for the Peek that takes them).
  bool Has(ULONGLONG bytes) { return Peek(static_cast<size_t>(bytes)) != nullptr; }
  ULONGLONG Offset() const { return m_at; }

  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

 private:
  // Makes the span start at m_at and hold `bytes` bytes, or all that is left of the file.
  void Fill(size_t bytes);

  AviWriter* m_avi = nullptr;
  FILE* m_file = nullptr;
  ULONGLONG m_at = 0;  // file offset of the next byte
  std::unique_ptr<BYTE[]> m_buffer;  // left uninitialised: every byte looked at was read first
  size_t m_size = 0;
  ULONGLONG m_spanAt = 0;  // file offset of m_buffer[0]
  size_t m_spanBytes = 0;
  bool m_spanAtEnd = false;  // the span reaches the end of the file
};
