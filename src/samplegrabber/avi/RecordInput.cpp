// Span reading of a capture file for the second pass.
#include "RecordInput.h"

#include <ce/files.h>

#include <algorithm>
#include <cstring>

#include "AviWriter.h"

void RecordInput::Start(AviWriter* avi, FILE* file, ULONGLONG offset) {
  m_avi = avi;
  m_file = file;
  m_at = offset;
  m_spanAt = offset;
  m_spanBytes = 0;
}

const BYTE* RecordInput::Peek(size_t bytes) {
  if (m_at < m_spanAt || m_at + bytes > m_spanAt + m_spanBytes) {
    Fill(bytes);
    if (m_at + bytes > m_spanAt + m_spanBytes) return nullptr;
  }
  return m_buffers[m_current].get() + (m_at - m_spanAt);
}

void RecordInput::Fill(size_t bytes) {
  const int next = 1 - m_current;
  // Whatever the writer still holds in there is copied before the buffer changes.
  if (m_buffers[next])
    AviWriter::KeepFrames(m_avi, m_buffers[next].get(), m_buffers[next].get() + m_sizes[next]);
  // Room for the record asked for and the two size words after it, or a whole span.
  const size_t room = std::max(kSpanSize, bytes + 2 * sizeof(DWORD));
  if (m_sizes[next] < room) {
    m_buffers[next].reset(new BYTE[room]);
    m_sizes[next] = room;
  }
  BYTE* buffer = m_buffers[next].get();
  size_t carried = 0;
  const ULONGLONG spanEnd = m_spanAt + m_spanBytes;
  if (m_at >= m_spanAt && m_at < spanEnd) {
    carried = static_cast<size_t>(spanEnd - m_at);
    std::memcpy(buffer, m_buffers[m_current].get() + (m_at - m_spanAt), carried);
  }
  const size_t read =
      m_file ? ce::ReadFileAt(m_file, m_at + carried, buffer + carried, m_sizes[next] - carried) : 0;
  m_current = next;
  m_spanAt = m_at;
  m_spanBytes = carried + read;
}
