// Record walk by positional reads of the size words.
#include "RecordWalk.h"

#include <ce/files.h>

#include <cstring>

#include "CaptureFile.h"

RecordWalk::RecordWalk(FILE* file, ULONGLONG offset) : m_file(file), m_at(offset) {}

bool RecordWalk::Next(DWORD& frameSize) {
  DWORD size = 0;
  if (!Word(m_at, size)) return false;
  // The trailing word is read with the next leading one, in a window or in eight bytes.
  m_smallRecords = size <= kSmallRecord;
  DWORD trailing = 0;
  if (!Word(m_at + sizeof size + size, trailing)) return false;
  m_at += FrameRecord::kOverhead + size;
  frameSize = size;
  return true;
}

bool RecordWalk::Word(ULONGLONG at, DWORD& word) {
  if (at < m_windowAt || at + sizeof word > m_windowAt + m_windowBytes) {
    const size_t wanted = m_smallRecords ? kWindowSize : 2 * sizeof word;
    if (!m_window) m_window.reset(new BYTE[kWindowSize]);
    m_windowAt = at;
    m_windowBytes = ce::ReadFileAt(m_file, at, m_window.get(), wanted);
    if (m_windowBytes < sizeof word) return false;
  }
  std::memcpy(&word, m_window.get() + (at - m_windowAt), sizeof word);
  return true;
}
