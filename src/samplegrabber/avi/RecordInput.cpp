// Span reading of a capture file for the second pass, one span read ahead.
#include "RecordInput.h"

#include <ce/files.h>

#include <algorithm>
#include <cstring>

#include "AviWriter.h"

RecordInput::~RecordInput() {
  if (!m_thread) return;
  WaitForRead();
  m_stopping = true;
  SetEvent(m_readEvent);
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  CloseHandle(m_readEvent);
  CloseHandle(m_doneEvent);
}

void RecordInput::Start(AviWriter* avi, FILE* file, ULONGLONG offset) {
  Finish();
  m_avi = avi;
  m_file = file;
  m_at = offset;
  m_spanAt = offset;
  m_spanBytes = 0;
  m_spanAtEnd = false;
}

void RecordInput::Finish() {
  WaitForRead();
  m_file = nullptr;
  m_spanBytes = 0;
  m_spanAtEnd = true;
}

const BYTE* RecordInput::Peek(size_t bytes) {
  if (m_at < m_spanAt || m_at + bytes > m_spanAt + m_spanBytes) {
    Fill(bytes);
    if (m_at + bytes > m_spanAt + m_spanBytes) return nullptr;
  }
  return m_span + (m_at - m_spanAt);
}

void RecordInput::Fill(size_t bytes) {
  const ULONGLONG spanEnd = m_spanAt + m_spanBytes;
  const bool inSpan = m_at >= m_spanAt && m_at < spanEnd;
  const size_t carried = inSpan ? static_cast<size_t>(spanEnd - m_at) : 0;
  const BYTE* rest = inSpan ? m_span + (m_at - m_spanAt) : nullptr;
  // The span reaches the end of the file: there is no more.
  if (!m_file || m_spanAtEnd) return;

  const bool aheadFits = m_aheadPending && m_aheadAt == (inSpan ? spanEnd : m_at) &&
                         carried <= kCarryRoom;
  WaitForRead();
  if (aheadFits && (carried + m_aheadBytes >= bytes || m_aheadBytes < kSpanSize)) {
    // The rest goes in front of the span read ahead.
    BYTE* start = m_buffers[m_ahead].bytes.get() + kCarryRoom - carried;
    if (carried) std::memcpy(start, rest, carried);
    m_current = m_ahead;
    m_span = start;
    m_spanAt = m_at;
    m_spanBytes = carried + m_aheadBytes;
    m_spanAtEnd = m_aheadBytes < kSpanSize;
  } else {
    // At once, into the buffer the read ahead would have used.
    const int next = (m_current + 1) % 3;
    const size_t size = std::max(kCarryRoom + kSpanSize, bytes + 2 * sizeof(DWORD));
    BYTE* buffer = Reuse(next, size);
    if (carried) std::memcpy(buffer, rest, carried);
    const size_t wanted = m_buffers[next].size - carried;
    const size_t read =
        m_file ? ce::ReadFileAt(m_file, m_at + carried, buffer + carried, wanted) : 0;
    m_current = next;
    m_span = buffer;
    m_spanAt = m_at;
    m_spanBytes = carried + read;
    m_spanAtEnd = read < wanted;
  }
  if (!m_spanAtEnd) ReadAhead();
}

BYTE* RecordInput::Reuse(int i, size_t size) {
  Buffer& b = m_buffers[i];
  // Whatever the writer still holds in there is copied before the buffer changes.
  if (b.bytes) AviWriter::KeepFrames(m_avi, b.bytes.get(), b.bytes.get() + b.size);
  if (b.size < size) {
    b.bytes.reset(new BYTE[size]);
    b.size = size;
  }
  return b.bytes.get();
}

void RecordInput::ReadAhead() {
  if (!m_file) return;
  if (!m_thread) {
    m_readEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
    m_doneEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
    if (m_readEvent && m_doneEvent)
      m_thread = CreateThread(NULL, 0, &RecordInput::ReadingThread, this, 0, NULL);
    if (!m_thread) {
      // Every read at once from here on.
      if (m_readEvent) CloseHandle(m_readEvent);
      if (m_doneEvent) CloseHandle(m_doneEvent);
      m_readEvent = m_doneEvent = NULL;
      return;
    }
  }
  m_ahead = (m_current + 1) % 3;
  Reuse(m_ahead, kCarryRoom + kSpanSize);
  m_aheadAt = m_spanAt + m_spanBytes;
  m_aheadBytes = 0;
  m_aheadPending = true;
  SetEvent(m_readEvent);
}

void RecordInput::WaitForRead() {
  if (!m_aheadPending) return;
  WaitForSingleObject(m_doneEvent, INFINITE);
  m_aheadPending = false;
}

DWORD WINAPI RecordInput::ReadingThread(LPVOID param) {
  RecordInput* self = static_cast<RecordInput*>(param);
  for (;;) {
    WaitForSingleObject(self->m_readEvent, INFINITE);
    if (self->m_stopping) return 0;
    BYTE* into = self->m_buffers[self->m_ahead].bytes.get() + kCarryRoom;
    self->m_aheadBytes = ce::ReadFileAt(self->m_file, self->m_aheadAt, into, kSpanSize);
    SetEvent(self->m_doneEvent);
  }
}
