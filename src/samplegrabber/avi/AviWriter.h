// Writer of one RIFF AVI file with a single stream of frames that are already compressed ("MJPG",
// "H263"): 2048 bytes of header room, one "00dc" chunk per frame, the "idx1" index at closing.
#pragma once

#include <ce/files.h>
#include <ce/types.h>

#include <cstdio>
#include <string>
#include <vector>

class AviWriter {
 public:
  // Values of lastError.
  enum Error {
    AVI_ERR_SIZELIMIT = 1,  // the frame would take the file past kMaxFileSize
    AVI_ERR_OPEN = 2,       // the output file could not be opened
    AVI_ERR_WRITE = 4,      // a write failed (the header room at opening, or a frame chunk)
    AVI_ERR_WRITE_INDEX = 5,
    AVI_ERR_WRITE_HEADER = 6,  // seeking to the start or writing the header block at closing
    AVI_ERR_NOT_PERM = 7,      // frames or video settings on a handle in read mode
    AVI_ERR_NO_MEM = 8,        // the handle or the index buffer
  };

  static constexpr DWORD kHeaderSize = 2048;
  static constexpr LONGLONG kMaxFileSize = 2000000000;
  // The index grows by this many 16-byte entries at a time.
  static constexpr DWORD kIndexStep = 4096;
  static constexpr DWORD kIndexEntrySize = 16;
  static constexpr DWORD kKeyFrameFlag = 0x10;
  // Chunks are gathered up to about this many bytes before they go to the file in one write: more
  // than the conversion reads at once (RecordInput::kSpanSize), so that the frames of a span go
  // out in one write when the conversion is done with it.
  static constexpr size_t kBlockSize = 2 * 1024 * 1024;

  // The code of the most recent failure of any writer; success never resets it. Used on the UI
  // thread only (the conversion runs there).
  static int lastError;

  // A writer on the file (created or truncated) with the header room written, or null. With
  // `lock` the file is made anew (a file of that name fails the open with AVI_ERR_OPEN) and its
  // lock is taken into *lock before anything is written (a file system without locks leaves it not
  // held); the lock outlasts Close, so that the caller can rename the file before letting go.
  [[nodiscard]] static AviWriter* Open(const std::wstring& fileName, ce::FileLock* lock = nullptr);
  // Picture size, frame rate and compressor code (4 characters); once, before the first frame.
  static void SetVideo(AviWriter* handle, int width, int height, double fps, const char* compressor);
  // The headers' microseconds per frame, in place of what SetVideo's fps gives: exact at any rate,
  // also below one frame in 1000 s, which fps gives as 0. After SetVideo, before Close.
  static void SetFrameTime(AviWriter* handle, DWORD microSecPerFrame);
  // Appends one frame chunk. Chunks go to the file in blocks of about kBlockSize bytes, sent when
  // the next chunk would not fit and at closing. 0, or -1 with lastError set. A block that cannot
  // be written takes the writer back to where the block began: its frames leave neither bytes nor
  // index entries, and the next frame goes there. So a -1 may stand for frames accepted before.
  [[nodiscard]] static int WriteFrame(AviWriter* handle, const void* data, DWORD length);
  // As WriteFrame, but the frame's bytes are taken where they lie instead of being copied into the
  // block: the caller leaves them unchanged until SendFramesIn has been given their memory or the
  // writer is closed. Spares a copy to a caller that reads frames into buffers of its own.
  [[nodiscard]] static int WriteFrameInPlace(AviWriter* handle, const void* data, DWORD length);
  // Sends the block to the file when it holds a frame taken in place from [begin, end), so that
  // the caller may reuse that memory. A send that fails is reported by the next WriteFrame,
  // WriteFrameInPlace or Close (-1, lastError 4), its frames gone as with any failed block.
  static void SendFramesIn(AviWriter* handle, const void* begin, const void* end);
  // Sends the last block, writes the index and the header block, closes the file and frees the
  // handle, whatever the result. 0, or -1 with lastError set (4 when the last block or a send of
  // SendFramesIn not reported yet failed, 5 when the index did).
  [[nodiscard]] static int Close(AviWriter* handle);

  // Microseconds per frame as the headers hold it: 0 when fps < 0.001.
  static DWORD MicroSecPerFrame(double fps);

  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Tests: called with the name between the create of a locked writer's file and its lock (null:
  // none). Set while no file is being made.
  static void SetAfterCreateHook(void (*hook)(const std::wstring& name)) { afterCreate = hook; }

 private:
  static inline void (*afterCreate)(const std::wstring& name) = nullptr;
  static FILE* CreateLocked(const std::wstring& fileName, ce::FileLock& lock);
  enum Mode { AVI_MODE_WRITE = 0, AVI_MODE_READ = 1 };

  // A chunk of the block: its header and where its bytes are (the caller's memory, `copies` or
  // the index).
  struct Chunk {
    BYTE header[8];
    const BYTE* data;
    DWORD length;
    DWORD padded;
  };

  AviWriter() = default;
  ~AviWriter();

  static int AppendFrame(AviWriter* handle, const void* data, DWORD length, bool copy);
  int WriteHeaderAndIndex();
  int AddIndexEntry(const char* tag, DWORD flags, DWORD offset, DWORD length);
  // Appends the chunk (tag, size, bytes, pad byte) to the block, its bytes copied when `copy`;
  // pos counts it from here on. A chunk larger than a block goes to the file at once.
  int AddChunk(const char* tag, const void* data, DWORD length, bool copy);
  // Writes the block. On failure goes back to the block's start (pos, index, frame count).
  bool FlushBlock();
  // True once after a failed send of SendFramesIn, with lastError set.
  bool ReportSendFailure();
  // Writes the chunks one after the other at the offset, in one gathered write.
  bool WriteChunks(const Chunk* chunks, size_t count, DWORD at);
  DWORD EntryOffset(DWORD entry) const;
  DWORD EntryLength(DWORD entry) const;

  FILE* file = nullptr;  // owned; closed in the destructor; written only at offsets (pos)
  Mode mode = AVI_MODE_WRITE;
  int width = 0;
  int height = 0;
  double fps = 0;
  DWORD frameTime = 0;  // from SetFrameTime; 0: from fps
  char compressor[5] = {};
  DWORD videoFrames = 0;
  DWORD pos = 0;  // where the next chunk goes, counting the chunks in the block
  DWORD indexCount = 0;
  DWORD indexCapacity = 0;
  std::vector<BYTE> index;  // indexCapacity entries of 16 bytes, indexCount of them used
  DWORD lastFrameOffset = 0;
  DWORD lastFrameLength = 0;
  std::vector<Chunk> block;  // chunks not yet in the file; they begin at pos - blockBytes
  DWORD blockBytes = 0;
  // Bytes of the block's copied frames. Reserved at kBlockSize when opened and never grown: the
  // chunks of a block stay within that, so the pointers into it hold until the block is sent.
  std::vector<BYTE> copies;
  std::vector<ce::FilePiece> pieces;  // what one gathered write takes (kept for the next)
  bool sendFailed = false;  // a block sent by SendFramesIn could not be written; not reported yet
};
