// The frame records of a capture file as the conversion takes them: one set of rules that both
// passes walk by, so that the first pass counts exactly the records the second one writes.
#pragma once

#include <ce/types.h>

#include <cstring>

#include "CaptureFile.h"

namespace ConversionRecords {

constexpr size_t kSizeWord = sizeof(DWORD);

// An input is read from its offset on: Peek(bytes) gives the next bytes without moving past them,
// null when the file ends first; Skip(bytes) moves on (past the end too: the next Peek finds
// nothing); Has(bytes): that many bytes follow; Offset() is where the next byte is.

// What a walk finds at its next size word.
struct Step {
  enum Kind {
    Record,     // a record of frameSize bytes (0: an empty record, which cannot be read)
    Oversized,  // a size word above the format's limit: the walk has resynchronised past it
    TooLarge,   // a size word above four bytes a pixel: the file is done
    End,        // no size word left
  };
  Kind kind = End;
  DWORD frameSize = 0;  // the size word read
  ULONGLONG at = 0;     // where it was read
};

// After an oversized size word, from the position p just after it: looks at 1024-byte blocks until
// one holds three zero bytes at some offset i below 1022, and goes on at p + i + 7 (p being that
// block's position); a block without them moves on to p + 1022. A block cut off by the end of the
// file ends the search, and the file.
template <typename Input>
void Resynchronise(Input& input) {
  for (;;) {
    const BYTE* block = input.Peek(1024);
    if (!block) {
      // Fewer bytes than a block are left: past them, the walk finds its end.
      input.Skip(1024);
      return;
    }
    for (size_t i = 0; i < 1022; ++i) {
      if (block[i] == 0 && block[i + 1] == 0 && block[i + 2] == 0) {
        input.Skip(i + 7);
        return;
      }
    }
    input.Skip(1022);
  }
}

// Reads the next size word and moves past it; `largest` is four bytes a pixel of the file's
// pictures. A record's payload and trailing size word are still ahead afterwards (Take, or Skip
// them by frameSize + kSizeWord).
template <typename Input>
Step NextStep(Input& input, DWORD largest) {
  Step step;
  step.at = input.Offset();
  const BYTE* word = input.Peek(kSizeWord);
  if (!word) return step;
  std::memcpy(&step.frameSize, word, sizeof step.frameSize);
  input.Skip(kSizeWord);
  if (step.frameSize > FrameRecord::kMaxFrameSize) {
    Resynchronise(input);
    step.kind = Step::Oversized;
  } else {
    step.kind = step.frameSize > largest ? Step::TooLarge : Step::Record;
  }
  return step;
}

// Whether the record's payload can be read: it has bytes, and they are all there (its trailing
// size word may be cut off by the end of the file). Moves nothing.
template <typename Input>
bool Readable(Input& input, DWORD frameSize) {
  return frameSize != 0 && input.Has(frameSize);
}

}  // namespace ConversionRecords
