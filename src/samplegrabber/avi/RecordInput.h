// The conversion's second pass over a capture file: its bytes from an offset on, read a span at a
// time, so that the frames can go to the AVI writer where they lie.
#pragma once

#include <ce/kernel.h>
#include <ce/types.h>

#include <cstdio>
#include <memory>

class AviWriter;

// Spans are read with positional reads into three buffers in turn. While the caller works through
// one span, a reading thread of this object reads the next one into the next buffer, behind room
// for the unread rest of the current span, which is carried there when the caller gets to it; so
// the copying out of the file's pages goes on beside the writing of the AVI file. The third buffer
// holds the span before, whose frames the writer may not have sent yet. Frames handed to the
// writer in place stay where they are until their buffer is to be filled again: the writer then
// keeps a copy of those it still holds (AviWriter::KeepFrames), with spans twice the writer's
// blocks seldom more than nothing. A read that cannot go ahead (a jump past the span read ahead, a
// rest too large for the room, a record larger than a span, no reading thread) is made at once.
class RecordInput {
 public:
  // Bytes read at once (more for a record that needs more).
  static constexpr size_t kSpanSize = 512 * 1024;
  // Room before a span read ahead for the unread rest of the span before it.
  static constexpr size_t kCarryRoom = 256 * 1024;

  RecordInput() = default;
  // Stops the reading thread.
  ~RecordInput();

  // Reading `file` from `offset` on, for `avi`, which takes frames from these buffers in place:
  // it must be closed before this goes.
  void Start(AviWriter* avi, FILE* file, ULONGLONG offset);
  // Done with the file: waits for a read ahead in it. Before the file is closed.
  void Finish();
  // The next `bytes` bytes, without moving past them; null when the file ends (or cannot be read)
  // first. Valid until the next call.
  const BYTE* Peek(size_t bytes);
  // Moves on; past the end of the file too (the next Peek finds nothing).
  void Skip(ULONGLONG bytes) { m_at += bytes; }
  ULONGLONG Offset() const { return m_at; }

  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;

 private:
  struct Buffer {
    std::unique_ptr<BYTE[]> bytes;  // left uninitialised: every byte looked at was read first
    size_t size = 0;
  };

  // Makes the span start at m_at and hold `bytes` bytes, or all that is left of the file.
  void Fill(size_t bytes);
  // Buffer i, of at least `size` bytes, with none of the writer's frames in it.
  BYTE* Reuse(int i, size_t size);
  // Hands the read of the span after the current one to the reading thread.
  void ReadAhead();
  // Waits until the read handed over is done.
  void WaitForRead();
  static DWORD WINAPI ReadingThread(LPVOID self);

  AviWriter* m_avi = nullptr;
  FILE* m_file = nullptr;
  ULONGLONG m_at = 0;  // file offset of the next byte
  Buffer m_buffers[3];
  int m_current = 0;                // the buffer holding the span
  const BYTE* m_span = nullptr;     // the span's first byte, in m_buffers[m_current]
  ULONGLONG m_spanAt = 0;           // its file offset
  size_t m_spanBytes = 0;
  bool m_spanAtEnd = false;         // the span reaches the end of the file

  // The read ahead: kSpanSize bytes at m_aheadAt into m_buffers[m_ahead] after kCarryRoom. Its
  // fields are set by this side before readEvent and read back after doneEvent.
  bool m_aheadPending = false;      // handed over, and doneEvent not waited for yet
  int m_ahead = 0;
  ULONGLONG m_aheadAt = 0;
  size_t m_aheadBytes = 0;          // written by the reading thread before it sets doneEvent
  bool m_stopping = false;          // set by the destructor before readEvent
  HANDLE m_thread = NULL;           // made at the first read ahead; none: every read at once
  HANDLE m_readEvent = NULL;        // auto reset; set by this side to hand over a read or the stop
  HANDLE m_doneEvent = NULL;        // auto reset; set by the reading thread when a read is done
};
