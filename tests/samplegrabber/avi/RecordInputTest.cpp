// RecordInput: what Peek gives is the file's bytes at the offset, or nothing past its end, for any
// mix of small and large looks and steps; frames handed to a writer in place on the way reach the
// AVI file intact while the input's buffers are reused.
#include "RecordInput.h"

#include <ce/files.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "AviWriter.h"

namespace {

using namespace avi_test;
using capture_test::TempFolder;

TEST(RecordInput, PeeksAreTheFilesBytes) {
  TempFolder dir;
  const size_t span = RecordInput::kSpanSize;
  struct Case {
    const char* label;
    unsigned seed;
    size_t fileSize;
    bool withWindowSteps;  // now and then a step far ahead, as a selection window makes
  } cases[] = {
      {"a few spans, small steps", 1, 3 * span + 1234, false},
      {"steps past spans", 2, 5 * span + 17, true},
      {"a file shorter than a span", 3, span / 3, false},
      {"an empty file", 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::mt19937 random(c.seed);
    Bytes file(c.fileSize);
    for (BYTE& b : file) b = static_cast<BYTE>(random());
    const std::string path = dir.prefix() + "in.cpt";
    WriteBytes(path, file);
    const std::string aviPath = dir.prefix() + "out.avi";
    AviWriter* avi = AviWriter::Open(Util::Utf8ToApiString(aviPath));
    ASSERT_NE(avi, nullptr);
    std::vector<Bytes> handed;

    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
      RecordInput input;
      input.Start(avi, f, 32);
      size_t at = 32;
      for (int step = 0; step < 3000 && at <= file.size() + 10; ++step) {
        // Mostly small looks (size words, small frames), some as large as a span or more.
        const int kind = static_cast<int>(random() % 20);
        const size_t n = kind < 12 ? 1 + random() % 16
                         : kind < 18 ? random() % 40000
                         : kind < 19 ? span / 2 + random() % span
                                     : span + random() % span;
        ASSERT_EQ(input.Offset(), at);
        const BYTE* p = input.Peek(n);
        if (at + n > file.size()) {
          EXPECT_EQ(p, nullptr) << "at " << at << " for " << n;
        } else {
          ASSERT_NE(p, nullptr) << "at " << at << " for " << n;
          if (!std::equal(p, p + n, file.begin() + static_cast<std::ptrdiff_t>(at))) {
            ADD_FAILURE() << "wrong bytes at " << at << " for " << n;
            break;
          }
          if (kind >= 12 && kind < 18 && n > 0) {
            // A frame for the writer, taken where it lies.
            ASSERT_EQ(AviWriter::WriteFrameInPlace(avi, p, static_cast<DWORD>(n)), 0);
            handed.emplace_back(p, p + n);
          }
        }
        const size_t skip = c.withWindowSteps && random() % 50 == 0 ? 2 * span + random() % span
                                                                     : random() % (n + 9);
        input.Skip(skip);
        at += skip;
      }
      // Before the input goes: the writer sends what it still holds in the input's buffers.
      ASSERT_EQ(AviWriter::Close(avi), 0);
    }
    fclose(f);
    const AviContents contents = ReadAvi(ReadAll(aviPath));
    ASSERT_EQ(contents.chunks.size(), handed.size());
    for (size_t i = 0; i < handed.size(); ++i) {
      if (contents.chunks[i].data != handed[i]) {
        ADD_FAILURE() << "frame " << i << " did not reach the file intact";
        break;
      }
    }
  }
}

}  // namespace
