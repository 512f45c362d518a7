// Record walk by positional reads.
#include "RecordWalk.h"

#include <ce/files.h>

#include <algorithm>

namespace {
// Past a large record: its last payload byte, the trailing size word and the next leading one.
constexpr size_t kBetweenPayloads = 1 + 2 * sizeof(DWORD);
}  // namespace

RecordWalk::RecordWalk(FILE* file, ULONGLONG offset) : m_file(file), m_at(offset) {}

const BYTE* RecordWalk::Peek(size_t bytes) {
  if (bytes > kWindowSize) return nullptr;
  if (!InWindow(m_at, bytes) && !Read(m_at, m_smallRecords ? kWindowSize : bytes, bytes)) return nullptr;
  return m_window.get() + (m_at - m_windowAt);
}

bool RecordWalk::Has(ULONGLONG bytes) {
  if (bytes == 0) return true;
  const ULONGLONG last = m_at + bytes - 1;
  // The next leading size word is read with the payload's last byte, in a window or in nine bytes.
  m_smallRecords = bytes <= kSmallRecord;
  return InWindow(last, 1) || Read(last, m_smallRecords ? kWindowSize : kBetweenPayloads, 1);
}

bool RecordWalk::Read(ULONGLONG at, size_t bytes, size_t needed) {
  if (!m_window) m_window.reset(new BYTE[kWindowSize]);
  m_windowAt = at;
  m_windowBytes = ce::ReadFileAt(m_file, at, m_window.get(), std::min(bytes, kWindowSize));
  return m_windowBytes >= needed;
}
