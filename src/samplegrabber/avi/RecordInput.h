// The conversion's second pass over a capture file: its bytes from an offset on, read a span at a
// time, so that the frames can go to the AVI writer where they lie.
#pragma once

#include <ce/types.h>

#include <cstdio>
#include <memory>

class AviWriter;

// Spans are read with positional reads into one of two buffers in turn; the unread rest of a span
// is carried to the start of the other. Frames handed to the writer in place stay where they are
// until the buffer that holds them is to be filled again: the writer then keeps a copy of those it
// has not sent yet (AviWriter::KeepFrames), which, with spans four times the writer's blocks, is
// seldom more than nothing.
class RecordInput {
 public:
  // Bytes read at once (more for a record that needs more).
  static constexpr size_t kSpanSize = 1024 * 1024;

  RecordInput() = default;

  // Reading `file` (the caller's, open until the next Start) from `offset` on, for `avi`, which
  // takes frames from these buffers in place: it must be closed before this goes.
  void Start(AviWriter* avi, FILE* file, ULONGLONG offset);
  // The next `bytes` bytes, without moving past them; null when the file ends (or cannot be read)
  // first. Valid until the next call.
  const BYTE* Peek(size_t bytes);
  // Moves on; past the end of the file too (the next Peek finds nothing).
  void Skip(ULONGLONG bytes) { m_at += bytes; }
  ULONGLONG Offset() const { return m_at; }

  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

 private:
  // Fills the other buffer from m_at on, with the current one's unread bytes at its start.
  void Fill(size_t bytes);

  AviWriter* m_avi = nullptr;
  FILE* m_file = nullptr;
  ULONGLONG m_at = 0;  // file offset of the next byte
  // Left uninitialised: every byte looked at was read first.
  std::unique_ptr<BYTE[]> m_buffers[2];
  size_t m_sizes[2] = {};
  int m_current = 0;  // the buffer holding [m_spanAt, m_spanAt + m_spanBytes)
  ULONGLONG m_spanAt = 0;
  size_t m_spanBytes = 0;
};
