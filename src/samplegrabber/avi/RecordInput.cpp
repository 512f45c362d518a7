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
  m_spanAtEnd = false;
}

void RecordInput::Finish() {
  m_file = nullptr;
  m_spanBytes = 0;
  m_spanAtEnd = true;
}

const BYTE* RecordInput::Peek(size_t bytes) {
  if (m_at < m_spanAt || m_at + bytes > m_spanAt + m_spanBytes) {
    Fill(bytes);
    if (m_at + bytes > m_spanAt + m_spanBytes) return nullptr;
  }
  return m_buffer.get() + (m_at - m_spanAt);
}

void RecordInput::Fill(size_t bytes) {
  // The span reaches the end of the file: there is no more.
  if (!m_file || m_spanAtEnd) return;
  const ULONGLONG spanEnd = m_spanAt + m_spanBytes;
  const bool inSpan = m_at >= m_spanAt && m_at < spanEnd;
  const size_t carried = inSpan ? static_cast<size_t>(spanEnd - m_at) : 0;
  const size_t size = std::max(kSpanSize, bytes);
  // Whatever the writer still holds in the buffer goes to the file before the buffer changes.
  if (m_buffer) AviWriter::SendFramesIn(m_avi, m_buffer.get(), m_buffer.get() + m_size);
  if (m_size < size) {
    std::unique_ptr<BYTE[]> larger(new BYTE[size]);
    if (carried) std::memcpy(larger.get(), m_buffer.get() + (m_at - m_spanAt), carried);
    m_buffer = std::move(larger);
    m_size = size;
  } else if (carried) {
    std::memmove(m_buffer.get(), m_buffer.get() + (m_at - m_spanAt), carried);
  }
  const size_t wanted = m_size - carried;
  const size_t read = ce::ReadFileAt(m_file, m_at + carried, m_buffer.get() + carried, wanted);
  m_spanAt = m_at;
  m_spanBytes = carried + read;
  m_spanAtEnd = read < wanted;
}
