// Seeking on the playback reader's time line: the recording that covers a point, and the walk
// over the size words to the record of the frame that ends there.
#include "CFileReaderStream.h"
#include "Log.h"

namespace {

DWORD Offset32(long offset) { return static_cast<DWORD>(offset); }

}  // namespace

HRESULT CFileReaderStream::Seek(DWORD milliseconds) {
  CAutoLock guard(&lock);
  const DWORD duration = GetDuration();
  const DWORD p = duration < milliseconds ? duration : milliseconds;
  if (files.empty() || currentFile >= files.size()) return E_FAIL;

  const ULONGLONG target = static_cast<ULONGLONG>(p) * 10000 + fileTimes[0].first;
  auto covers = [&](size_t i) { return fileTimes[i].first <= target && target <= fileTimes[i].second; };

  bool fileChanged = false;
  if (!covers(currentFile)) {
    size_t found = 0;
    while (found < files.size() && !covers(found)) ++found;
    const bool fileFound = found < files.size();
    if (!CHECK(fileFound)) return E_FAIL;
    CloseInputFile();
    firstFrame.store(true);
    fileChanged = true;
    if (!OpenFile(static_cast<DWORD>(found))) return E_FAIL;
  }

  // Frames to move, rounded to the nearest, halves away from zero; 64-bit, so that a target more
  // than 2^31 microseconds away keeps its sign.
  const LONGLONG frame = FrameTime();
  const LONGLONG current = StreamTime() / 10;
  const LONGLONG delta = static_cast<LONGLONG>(p) * 1000 - current;
  const LONGLONG half = frame / 2;
  const LONGLONG n = delta >= 0 ? (delta + half) / frame : (delta - half) / frame;

  // A new file always shows its frame; otherwise only a move does.
  firstFrame.store(n != 0 || fileChanged);
  if (n < 0) return WalkBack(-n + 1);
  if (n > 1) return WalkForward(n - 1);
  return S_OK;
}

// Each step reads the trailing size word of the record before the position and moves to that
// record's start; at the end of a file that a power cut ended inside a record, that record has
// no trailing word and its start is known. The walk ends at the first record of the file: in
// front of it lies the header.
HRESULT CFileReaderStream::WalkBack(LONGLONG records) {
  if (!inputFile) return S_OK;
  for (LONGLONG step = 0; step < records; ++step) {
    const long position = ftell(inputFile);
    if (position <= static_cast<long>(FrameRecord::kHeaderOffset)) break;
    if (cutRecord >= 0 && position == fileSize) {
      fseek(inputFile, cutRecord, SEEK_SET);
      streamTime.fetch_sub(FrameUnits(), std::memory_order_relaxed);
      continue;
    }
    DWORD frameSize = 0;
    if (fseek(inputFile, -static_cast<long>(sizeof frameSize), SEEK_CUR) != 0 ||
        !CaptureFile::ReadFrameSize(inputFile, frameSize) || frameSize == 0) {
      fseek(inputFile, position, SEEK_SET);
      break;
    }
    const long wordOffset = position - static_cast<long>(sizeof frameSize);
    if (!CHECK_MSG(frameSize <= m_iImageWidth * m_iImageHeight * 4,
                   "Wrong frame size: %u bytes at 0x%08X", frameSize, Offset32(wordOffset)))
      return E_FAIL;
    // A word that does not match its record would lead into the header.
    const long recordStart = position - static_cast<long>(FrameRecord::kOverhead) - static_cast<long>(frameSize);
    if (!CHECK_MSG(recordStart >= static_cast<long>(FrameRecord::kHeaderOffset),
                   "Wrong frame size: %u bytes at 0x%08X", frameSize, Offset32(wordOffset)))
      return E_FAIL;
    fseek(inputFile, recordStart, SEEK_SET);
    streamTime.fetch_sub(FrameUnits(), std::memory_order_relaxed);
  }
  return S_OK;
}

// Each step reads the leading size word at the position and skips the record; the end of the
// file ends the walk, in front of a record or a size word that the file's end cuts (the next
// delivery reads such a record). A damaged record stops it in front of that record.
HRESULT CFileReaderStream::WalkForward(LONGLONG records) {
  if (!inputFile) return S_OK;
  for (LONGLONG step = 0; step < records; ++step) {
    const long wordOffset = ftell(inputFile);
    DWORD frameSize = 0;
    if (!CaptureFile::ReadFrameSize(inputFile, frameSize)) {
      fseek(inputFile, wordOffset, SEEK_SET);
      break;
    }
    if (!CHECK_MSG(frameSize, "Empty frame at 0x%08X", Offset32(wordOffset)) ||
        !CHECK_MSG(frameSize <= m_iImageWidth * m_iImageHeight * 4,
                   "Wrong frame size: %u bytes at 0x%08X", frameSize, Offset32(wordOffset))) {
      fseek(inputFile, wordOffset, SEEK_SET);
      return E_FAIL;
    }
    if (static_cast<long long>(wordOffset) + FrameRecord::kOverhead + frameSize > fileSize) {
      fseek(inputFile, wordOffset, SEEK_SET);
      break;
    }
    streamTime.fetch_add(FrameUnits(), std::memory_order_relaxed);
    if (!CaptureFile::SkipFrame(inputFile, frameSize)) break;
  }
  return S_OK;
}
