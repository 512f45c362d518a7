// RIFF AVI writer: frame chunks after a reserved header block, index and headers at closing.
#include "AviWriter.h"

#include <ce/files.h>
#include <ce/kernel.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

int AviWriter::lastError = 0;

namespace {

// Offsets of the header block this writer lays out (one video stream, no audio).
constexpr DWORD kHdrlEnd = 220;       // end of the "hdrl" list
constexpr DWORD kMoviListAt = 2036;   // "LIST" size "movi" closes the block
constexpr DWORD kAvihSize = 56;
constexpr DWORD kStrhSize = 64;
constexpr DWORD kStrfSize = 40;
constexpr DWORD kAviWasCaptureFile = 0x10000;
constexpr DWORD kAviHasIndex = 0x10;
constexpr DWORD kMicroSecPerSecond = 1000000;
// Creates of a locked writer's file, and the pause before a create that finds the name still
// there while another program removes the file made before.
constexpr int kCreateAttempts = 8;
constexpr DWORD kCreatePauseMs = 5;

void Put32(BYTE* at, DWORD value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
  at[2] = static_cast<BYTE>(value >> 16);
  at[3] = static_cast<BYTE>(value >> 24);
}

void Put16(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}

void PutTag(BYTE* at, const char* tag) { std::memcpy(at, tag, 4); }

bool WriteAllAt(FILE* file, DWORD at, const void* data, size_t length) {
  const ce::FilePiece piece{data, length};
  return ce::WriteFileAt(file, at, &piece, 1) == length;
}

// The pad byte after an odd-length frame comes from here, never from past the end of its bytes.
const BYTE kPad[1] = {0};

}  // namespace

AviWriter::~AviWriter() {
  if (file) fclose(file);
}

DWORD AviWriter::MicroSecPerFrame(double fps) {
  if (fps < 0.001) return 0;
  return static_cast<DWORD>(static_cast<int>(kMicroSecPerSecond / fps + 0.5));
}

AviWriter* AviWriter::Open(const std::wstring& fileName, ce::FileLock* lock) {
  AviWriter* avi = new (std::nothrow) AviWriter();
  if (!avi) {
    lastError = AVI_ERR_NO_MEM;
    return nullptr;
  }
  try {
    avi->copies.reserve(kBlockSize);
  } catch (const std::bad_alloc&) {
    lastError = AVI_ERR_NO_MEM;
    delete avi;
    return nullptr;
  }
  avi->file = lock ? CreateLocked(fileName, *lock) : _wfopen(fileName.c_str(), L"wb");
  if (!avi->file) {
    lastError = AVI_ERR_OPEN;
    delete avi;
    return nullptr;
  }
  // Every write goes to an offset of its own (pos for the chunks, 0 for the header), past the
  // stream's buffer: a short write shows at the call that made it, and a block is undone by
  // taking pos back.
  setvbuf(avi->file, nullptr, _IONBF, 0);
  static const BYTE room[kHeaderSize] = {};
  if (!WriteAllAt(avi->file, 0, room, sizeof room)) {
    lastError = AVI_ERR_WRITE;
    delete avi;
    return nullptr;
  }
  avi->pos = kHeaderSize;
  avi->mode = AVI_MODE_WRITE;
  return avi;
}

FILE* AviWriter::CreateLocked(const std::wstring& fileName, ce::FileLock& lock) {
  for (int attempt = 1;; ++attempt) {
    FILE* file = _wfopen(fileName.c_str(), L"wbx");
    if (!file) {
      // The first create never takes a file that is there; a later one waits for the remover.
      if (attempt == 1 || attempt >= kCreateAttempts || GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
      Sleep(kCreatePauseMs);
      continue;
    }
    if (afterCreate) afterCreate(fileName);
    // Until the lock is taken the new file is empty and unlocked: another program's export may
    // take it for a left-over temporary and remove it, holding its lock while it does. So the
    // file is ours only once it is locked and its name still leads to it. A file system without
    // locks leaves it not held.
    const bool locked = lock.Take(file);
    if (locked ? ce::NamesStream(fileName, file) : GetLastError() != ERROR_LOCK_VIOLATION) return file;
    lock.Release();
    fclose(file);
    if (attempt >= kCreateAttempts) return nullptr;
  }
}

void AviWriter::SetVideo(AviWriter* avi, int width, int height, double fps, const char* compressor) {
  if (!avi || avi->mode == AVI_MODE_READ) return;
  avi->width = width;
  avi->height = height;
  avi->fps = fps;
  std::memset(avi->compressor, 0, sizeof avi->compressor);
  if (compressor) std::strncpy(avi->compressor, compressor, 4);
}

void AviWriter::SetFrameTime(AviWriter* avi, DWORD microSecPerFrame) {
  if (!avi || avi->mode == AVI_MODE_READ) return;
  avi->frameTime = microSecPerFrame;
}

int AviWriter::WriteFrame(AviWriter* avi, const void* data, DWORD length) {
  return AppendFrame(avi, data, length, true);
}

int AviWriter::WriteFrameInPlace(AviWriter* avi, const void* data, DWORD length) {
  return AppendFrame(avi, data, length, false);
}

int AviWriter::AppendFrame(AviWriter* avi, const void* data, DWORD length, bool copy) {
  if (!avi) return -1;
  if (avi->mode == AVI_MODE_READ) {
    lastError = AVI_ERR_NOT_PERM;
    return -1;
  }
  if (avi->ReportSendFailure()) return -1;
  // Room for the chunk and for the index entries at closing (one more than this frame's).
  const LONGLONG needed = static_cast<LONGLONG>(avi->pos) + length +
                          LONGLONG{kIndexEntrySize} * (LONGLONG{avi->indexCount} + 2);
  if (needed > kMaxFileSize) {
    lastError = AVI_ERR_SIZELIMIT;
    return -1;
  }
  const DWORD padded = (length + 1) & ~DWORD{1};
  // A chunk that does not fit into the block sends the block to the file first.
  if (!avi->block.empty() && avi->blockBytes + 8 + size_t{padded} > kBlockSize && !avi->FlushBlock())
    return -1;
  const DWORD at = avi->pos;
  if (avi->AddIndexEntry("00dc", kKeyFrameFlag, at, length) != 0) return -1;
  if (avi->AddChunk("00dc", data, length, copy) != 0) {
    --avi->indexCount;
    return -1;
  }
  avi->lastFrameOffset = at;
  avi->lastFrameLength = length;
  ++avi->videoFrames;
  return 0;
}

void AviWriter::SendFramesIn(AviWriter* avi, const void* begin, const void* end) {
  if (!avi) return;
  const auto from = reinterpret_cast<uintptr_t>(begin);
  const auto to = reinterpret_cast<uintptr_t>(end);
  const bool holds = std::any_of(avi->block.begin(), avi->block.end(), [from, to](const Chunk& c) {
    const auto at = reinterpret_cast<uintptr_t>(c.data);
    return c.length != 0 && at >= from && at < to;
  });
  if (holds && !avi->FlushBlock()) avi->sendFailed = true;
}

int AviWriter::Close(AviWriter* avi) {
  if (!avi) return -1;
  int result = 0;
  if (avi->mode == AVI_MODE_WRITE) result = avi->WriteHeaderAndIndex();
  // The export takes its name right after this: its bytes reach the medium first, so that a power
  // cut never leaves a named file with holes. A device (no sync) is not asked.
  if (avi->mode == AVI_MODE_WRITE && avi->file && result == 0 &&
      (fflush(avi->file) != 0 || (fsync(fileno(avi->file)) != 0 && errno != EINVAL && errno != EROFS))) {
    lastError = AVI_ERR_WRITE_HEADER;
    result = -1;
  }
  if (avi->file && fclose(avi->file) != 0 && result == 0) {
    lastError = AVI_ERR_WRITE_HEADER;
    result = -1;
  }
  avi->file = nullptr;
  delete avi;
  return result;
}

int AviWriter::AddIndexEntry(const char* tag, DWORD flags, DWORD offset, DWORD length) {
  if (indexCount == indexCapacity) {
    try {
      index.resize(static_cast<size_t>(indexCapacity + kIndexStep) * kIndexEntrySize);
    } catch (const std::bad_alloc&) {
      lastError = AVI_ERR_NO_MEM;
      return -1;
    }
    indexCapacity += kIndexStep;
  }
  BYTE* entry = &index[static_cast<size_t>(indexCount) * kIndexEntrySize];
  PutTag(entry, tag);
  Put32(entry + 4, flags);
  Put32(entry + 8, offset);
  Put32(entry + 12, length);
  ++indexCount;
  return 0;
}

int AviWriter::AddChunk(const char* tag, const void* data, DWORD length, bool copy) {
  Chunk chunk;
  chunk.padded = (length + 1) & ~DWORD{1};
  PutTag(chunk.header, tag);
  Put32(chunk.header + 4, chunk.padded);
  chunk.data = static_cast<const BYTE*>(data);
  chunk.length = length;
  if (block.empty() && 8 + size_t{chunk.padded} > kBlockSize) {
    // Larger than a block: straight to the file, undone by keeping pos when the write is short.
    if (!WriteChunks(&chunk, 1, pos)) {
      lastError = AVI_ERR_WRITE;
      return -1;
    }
    pos += 8 + chunk.padded;
    return 0;
  }
  try {
    block.push_back(chunk);
  } catch (const std::bad_alloc&) {
    lastError = AVI_ERR_NO_MEM;
    return -1;
  }
  if (copy && length) {
    // Within the reserved room (see copies), so no pointer into it moves.
    block.back().data = copies.data() + copies.size();
    copies.insert(copies.end(), chunk.data, chunk.data + length);
  }
  blockBytes += 8 + chunk.padded;
  pos += 8 + chunk.padded;
  return 0;
}

bool AviWriter::WriteChunks(const Chunk* chunks, size_t count, DWORD at) {
  pieces.clear();
  try {
    pieces.reserve(3 * count);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    const Chunk& c = chunks[i];
    pieces.push_back({c.header, sizeof c.header});
    if (c.length) pieces.push_back({c.data, c.length});
    if (c.padded != c.length) pieces.push_back({kPad, 1});
    bytes += sizeof c.header + c.padded;
  }
  return ce::WriteFileAt(file, at, pieces.data(), pieces.size()) == bytes;
}

bool AviWriter::FlushBlock() {
  if (block.empty()) return true;
  const DWORD blockStart = pos - blockBytes;
  const bool written = WriteChunks(block.data(), block.size(), blockStart);
  block.clear();
  blockBytes = 0;
  copies.clear();
  if (written) return true;
  // Back to the block's start: its frames leave neither bytes nor index entries behind.
  pos = blockStart;
  while (indexCount > 0 && EntryOffset(indexCount - 1) >= blockStart) {
    --indexCount;
    if (videoFrames > 0) --videoFrames;
  }
  lastFrameOffset = indexCount ? EntryOffset(indexCount - 1) : 0;
  lastFrameLength = indexCount ? EntryLength(indexCount - 1) : 0;
  lastError = AVI_ERR_WRITE;
  return false;
}

DWORD AviWriter::EntryOffset(DWORD entry) const {
  const BYTE* e = &index[static_cast<size_t>(entry) * kIndexEntrySize + 8];
  return DWORD{e[0]} | DWORD{e[1]} << 8 | DWORD{e[2]} << 16 | DWORD{e[3]} << 24;
}

DWORD AviWriter::EntryLength(DWORD entry) const {
  const BYTE* e = &index[static_cast<size_t>(entry) * kIndexEntrySize + 12];
  return DWORD{e[0]} | DWORD{e[1]} << 8 | DWORD{e[2]} << 16 | DWORD{e[3]} << 24;
}

bool AviWriter::ReportSendFailure() {
  if (!sendFailed) return false;
  sendFailed = false;
  lastError = AVI_ERR_WRITE;
  return true;
}

int AviWriter::WriteHeaderAndIndex() {
  // Frames still in the block first: the index describes only what reached the file.
  const bool sendFailure = ReportSendFailure();
  const bool framesWritten = FlushBlock() && !sendFailure;
  const DWORD moviSize = pos - kHeaderSize + 4;
  bool indexWritten = AddChunk("idx1", index.data(), kIndexEntrySize * indexCount, false) == 0;
  if (indexWritten) indexWritten = FlushBlock();
  if (!indexWritten) lastError = AVI_ERR_WRITE_INDEX;
  const DWORD usPerFrame = frameTime ? frameTime : MicroSecPerFrame(fps);

  BYTE h[kHeaderSize] = {};
  PutTag(h + 0, "RIFF");
  Put32(h + 4, pos - 8);
  PutTag(h + 8, "AVI ");
  PutTag(h + 12, "LIST");
  Put32(h + 16, kHdrlEnd - 20);
  PutTag(h + 20, "hdrl");

  PutTag(h + 24, "avih");
  Put32(h + 28, kAvihSize);
  Put32(h + 32, usPerFrame);
  Put32(h + 36, kMicroSecPerSecond);  // maximum bytes per second
  Put32(h + 40, 0);                   // padding granularity
  Put32(h + 44, kAviWasCaptureFile | (indexWritten ? kAviHasIndex : 0));
  Put32(h + 48, videoFrames);
  Put32(h + 52, 0);  // initial frames
  Put32(h + 56, 1);  // streams
  Put32(h + 60, 0);  // suggested buffer size
  Put32(h + 64, static_cast<DWORD>(width));
  Put32(h + 68, static_cast<DWORD>(height));
  // 72..87: reserved

  PutTag(h + 88, "LIST");
  Put32(h + 92, kHdrlEnd - 96);
  PutTag(h + 96, "strl");

  PutTag(h + 100, "strh");
  Put32(h + 104, kStrhSize);
  PutTag(h + 108, "vids");
  std::memcpy(h + 112, compressor, 4);
  // 116..127: flags, priority and language, initial frames
  Put32(h + 128, usPerFrame);          // scale
  Put32(h + 132, kMicroSecPerSecond);  // rate
  Put32(h + 136, 0);                   // start
  Put32(h + 140, videoFrames);         // length
  // 144..171: suggested buffer size, quality, sample size, frame rectangle

  PutTag(h + 172, "strf");
  Put32(h + 176, kStrfSize);
  Put32(h + 180, kStrfSize);  // bitmap header size
  Put32(h + 184, static_cast<DWORD>(width));
  Put32(h + 188, static_cast<DWORD>(height));
  Put16(h + 192, 1);   // planes
  Put16(h + 194, 24);  // bits per pixel
  std::memcpy(h + 196, compressor, 4);
  Put32(h + 200, static_cast<DWORD>(width) * static_cast<DWORD>(height) * 3);
  // 204..219: pixels per metre, colours used and important

  PutTag(h + kHdrlEnd, "JUNK");
  Put32(h + kHdrlEnd + 4, kHeaderSize - kHdrlEnd - 20);
  PutTag(h + kMoviListAt, "LIST");
  Put32(h + kMoviListAt + 4, moviSize);
  PutTag(h + kMoviListAt + 8, "movi");

  if (!WriteAllAt(file, 0, h, sizeof h)) {
    lastError = AVI_ERR_WRITE_HEADER;
    return -1;
  }
  return framesWritten && indexWritten ? 0 : -1;
}
